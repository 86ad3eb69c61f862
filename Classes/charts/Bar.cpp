/*
 * Moves a bar line down the field by the chart's count: init derives the count at which it sets
 * off, and barUpdate turns the current count into a share of the way.
 */
#include "charts/Bar.h"

#include "shared/BridgeData.h"

Bar* Bar::create(int barNo, int64_t endCount, float speed) {
    return engine::makeAutoreleased<Bar>(barNo, endCount, speed);
}

bool Bar::init(int barNo_, int64_t endCount_, float speed_) {
    designSize = {640, 1136};
    bridge = BridgeData::sharedData();
    if (!initWithFile("game/bar.png")) {
        return false;
    }
    barNo = barNo_;
    endCount = endCount_;
    speed = speed_;
    moveCount = terms::kCountsPerBar;
    // At speed 2 the line sets off half a bar's counts before endCount, at speed 1 a whole bar's.
    startCount = static_cast<int64_t>(static_cast<float>(endCount) - float{terms::kCountsPerBar} / speed);
    startPoint = {320, 1074};
    endPoint = {320, 241};
    travelCounts = static_cast<double>(endCount - startCount);
    // The chart's first line is where play begins, not a bar the player needs to see.
    if (barNo == 0) {
        setOpacity(0);
    }
    return true;
}

void Bar::barUpdate(int64_t now, float speedRate) {
    if (now < startCount) {
        return;
    }
    lastCount = now;
    if (speedRate != speed) {
        startCount =
            static_cast<int64_t>(static_cast<float>(endCount) - static_cast<float>(moveCount) / speedRate);
    }
    // Half way, 0.5 gives y 657.5. Past endCount the share exceeds 1 and the line runs on below
    // 241.
    const float progress = static_cast<float>(static_cast<double>(now - startCount) / travelCounts);
    setPosition(startPoint - (startPoint - endPoint) * progress);
}
