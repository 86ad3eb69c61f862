#pragma once

#include "engine/Sprite.h"
#include "kit/XTLayer.h"

// The wait indicator in the lower right corner: a base with a part that spins twice a second.
// It takes every touch while shown, so nothing beneath reacts during the wait.
class Loading : public XTLayer {
  public:
    static constexpr float kTurnSeconds = 0.5f;

    static Loading* create();
    bool init() override;

    // The spinning part; nullptr when its picture is missing.
    engine::Sprite* getSpinner() const { return spinner; }

  private:
    engine::Sprite* spinner = nullptr;
};
