/*
 * Reads the stored records from the writable folder and turns scores into rank codes.
 */
#include "select/ClearRecords.h"

#include "engine/FileUtils.h"
#include "engine/PropertyList.h"

engine::VariantList ClearRecords::all() {
    return engine::PropertyList::readList(engine::FileUtils::instance().writablePath() + "save/save.plist");
}

// Tests run from the highest limit down and the first match wins: 949999 misses 950000 and gets 6.
int ClearRecords::rankOf(int64_t score) {
    if (score < 0) {
        return 0;
    }
    if (score >= 1000000) {
        return 8;
    }
    if (score >= 950000) {
        return 7;
    }
    if (score >= 900000) {
        return 6;
    }
    if (score >= 850000) {
        return 5;
    }
    if (score >= 800000) {
        return 4;
    }
    return 3;
}
