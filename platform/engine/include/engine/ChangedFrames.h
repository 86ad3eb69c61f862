#pragma once

#include <cstddef>
#include <memory>

#include "engine/FrameRecord.h"

namespace engine {

// The frames of a window that rests. A frame that draws what the one on the screen drew is not
// drawn at all. Where the renderer keeps its picture between frames, a frame that differs from
// the one on the screen only above some step (a label fading over a still background, a panel
// sliding over a list) is drawn in part, over the picture kept of the steps beneath, which costs
// what the change costs instead of what the whole frame costs.
class ChangedFrames {
  public:
    explicit ChangedFrames(Renderer& real);

    // Where the frame about to be drawn is recorded; `designArea` is what the window shows.
    Renderer& record(const Rect& designArea);

    enum class Shown { Nothing, Part, Whole };
    // Shows the frame recorded. `whole` draws it whole whatever it draws (the window lost its
    // picture, or one is read back); `inPart` allows drawing in part.
    Shown show(bool whole, bool inPart);

  private:
    Renderer& real_;
    std::unique_ptr<FrameRecord> shown_, making_;
    // How many steps of the frame on the screen lie in the underlay the renderer keeps.
    size_t underlaySteps_ = FrameRecord::kNoUnderlay;
    // How many steps the frame on the screen had in common with the one before it.
    size_t lastInCommon_ = 0;
};

}  // namespace engine
