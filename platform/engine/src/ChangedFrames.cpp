#include "engine/ChangedFrames.h"

#include <algorithm>
#include <utility>

namespace engine {

ChangedFrames::ChangedFrames(Renderer& real)
    : real_(real),
      shown_(std::make_unique<FrameRecord>(real)),
      making_(std::make_unique<FrameRecord>(real)) {}

Renderer& ChangedFrames::record(const Rect& designArea) {
    making_->setVisibleArea(designArea);
    return *making_;
}

ChangedFrames::Shown ChangedFrames::show(bool whole, bool inPart) {
    if (!whole && making_->sameAs(*shown_)) {
        return Shown::Nothing;
    }
    const size_t inCommon = whole ? 0 : making_->stepsInCommon(*shown_);
    // What has stayed the same over the last two frames shown is likely to stay so a while.
    const size_t stable = std::min(inCommon, lastInCommon_);
    lastInCommon_ = inCommon;
    const bool underlayHolds =
        underlaySteps_ != FrameRecord::kNoUnderlay && inCommon >= underlaySteps_ && stable <= underlaySteps_;
    Shown shown = Shown::Whole;
    if (!whole && inPart && underlayHolds && making_->playBackAbove(underlaySteps_, *shown_)) {
        shown = Shown::Part;
    } else {
        // An underlay costs one copy of the picture, and one kept higher (once more has held
        // still) saves drawing all that lies beneath it again.
        const bool keep = !whole && inPart && real_.drawsInPart() && stable > 0;
        underlaySteps_ = keep ? stable : FrameRecord::kNoUnderlay;
        making_->playBack(underlaySteps_);
    }
    std::swap(shown_, making_);
    return shown;
}

}  // namespace engine
