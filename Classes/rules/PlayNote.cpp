/*
 * Tells hold starts apart by whether holdEnd is set; other kinds fail both tests.
 */
#include "rules/PlayNote.h"

#include "rules/Terms.h"

bool PlayNote::isHoldStartWithEnd() const {
    return kind == terms::kHoldStart && holdEnd != kNoHoldEnd;
}

bool PlayNote::isLoneHoldStart() const {
    return kind == terms::kHoldStart && holdEnd == kNoHoldEnd;
}
