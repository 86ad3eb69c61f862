/*
 * Reads and writes one on/off preference; a missing key reads as off, and storing flushes at once.
 */
#include "shared/EarlyLateMarks.h"

#include "engine/UserDefault.h"

bool EarlyLateMarks::shown() {
    return engine::UserDefault::instance().getBoolForKey(kPreferenceKey, false);
}

void EarlyLateMarks::store(bool shown) {
    engine::UserDefault& settings = engine::UserDefault::instance();
    settings.setBoolForKey(kPreferenceKey, shown);
    settings.flush();
}
