#pragma once

#include <string>

#include "engine/Sprite.h"

// The fifteen-picture burst over the field when a play is cleared; removes itself at the end.
class ClearAnime : public engine::Sprite {
  public:
    static constexpr int kFrames = 15;
    static constexpr float kStepSeconds = 0.05f;

    static ClearAnime* create();
    bool init() override;

    int getFrame() const { return frame_; }
    static std::string framePicture(int frame);

  private:
    void nextFrame();

    int frame_ = 1;
};
