#pragma once

#include <functional>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "kit/XTLayer.h"

namespace engine {
class Scene;
}

// The pause panel over a stopped play: retry the song from the start, quit to the music list,
// or resume where the play stopped.
class Pause : public XTLayer {
  public:
    using Callback = std::function<void()>;

    // `resume` is the play screen's action that starts the song and the frame loop again; without
    // `offerRetry` (a replay played back) only quit and resume are offered.
    static Pause* create(Callback resume, int songPlaybackId, bool offerRetry = true);
    using XTLayer::init;
    bool init(Callback resume, int songPlaybackId, bool offerRetry = true);

    void retryPressed(engine::Ref* sender);
    void quitPressed(engine::Ref* sender);
    void resumePressed(engine::Ref* sender);

    // Once one of the three choices has been made the others do nothing.
    bool isLeaving() const { return leaving_; }
    engine::MenuItem* getRetryButton() const { return retryButton_; }
    engine::MenuItem* getQuitButton() const { return quitButton_; }
    engine::MenuItem* getResumeButton() const { return resumeButton_; }

  private:
    bool choose();
    void clearCurrentResult();
    void cancelPendingScreenActions();

    Callback resume_;
    unsigned songPlaybackId_ = 0;
    engine::MenuItem* retryButton_ = nullptr;
    engine::MenuItem* quitButton_ = nullptr;
    engine::MenuItem* resumeButton_ = nullptr;
    bool leaving_ = false;
};
