#pragma once

#include <string>

#include "engine/Sprite.h"

// One hit effect: seven pictures shown in turn, then the effect removes itself.
class Explode : public engine::Sprite {
  public:
    static constexpr int kFrames = 7;

    // `kind` and `pairNo` are the note's; the judgement does not change the effect.
    static Explode* create(int kind, int pairNo, int judgeNo);
    using engine::Sprite::init;
    bool init(int kind, int pairNo, int judgeNo);

    int getEffect() const { return effect_; }
    int getPairNo() const { return pairNo_; }
    // Seconds each picture stays up: the flick effects run faster.
    float getStepSeconds() const;
    static std::string framePicture(int effect, int frame);

  private:
    int effect_ = 0;
    int pairNo_ = 0;
};
