#pragma once

#include <cstdint>

#include "engine/Geometry.h"
#include "engine/Sprite.h"
#include "shared/GameTerms.h"
#include "shared/Property.h"

class BridgeData;

// The line across the lanes where a bar begins, scrolling down with the chart like a note.
class Bar : public engine::Sprite {
  public:
    // endCount: the count at which the bar begins; nullptr when the picture cannot be loaded.
    static Bar* create(int barNo, int64_t endCount, float speed);
    using engine::Sprite::init;
    bool init(int barNo, int64_t endCount, float speed);

    void barUpdate(int64_t now, float speedRate);

    double getTravelCounts() const { return travelCounts; }

  protected:
    engine::Size designSize{640, 1136};
    BridgeData* bridge = nullptr;
    int64_t lastCount = 0;
    double travelCounts = 0;

    VELNARI_PROPERTY(bool, start, Start) = false;
    VELNARI_PROPERTY(bool, stop, Stop) = false;
    VELNARI_PROPERTY(engine::Vec2, startPoint, StartPoint) = engine::Vec2{320, 1074};
    VELNARI_PROPERTY(engine::Vec2, endPoint, EndPoint) = engine::Vec2{320, 241};
    VELNARI_PROPERTY(float, speed, Speed) = 1.0f;
    VELNARI_PROPERTY(int32_t, barNo, BarNo) = 0;
    VELNARI_PROPERTY(int64_t, startCount, StartCount) = 0;
    VELNARI_PROPERTY(int64_t, endCount, EndCount) = 0;
    VELNARI_PROPERTY(int64_t, moveCount, MoveCount) = terms::kCountsPerBar;
};
