/*
 * Keeps one latency figure in the preferences, limited both when stored and when read, so a stored
 * 450 still comes back as 300.
 */
#include "shared/DeviceLatency.h"

#include <algorithm>

#include "engine/UserDefault.h"

int DeviceLatency::limited(int ms) {
    return std::clamp(ms, -kLimitMs, kLimitMs);
}

int DeviceLatency::stored() {
    return limited(engine::UserDefault::instance().getIntegerForKey(kPreferenceKey, 0));
}

void DeviceLatency::store(int ms) {
    engine::UserDefault& settings = engine::UserDefault::instance();
    settings.setIntegerForKey(kPreferenceKey, limited(ms));
    settings.flush();
}
