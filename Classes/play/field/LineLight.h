#pragma once

#include "engine/Sprite.h"

// The glow that rises from the judgement line while a lane is pressed.
class LineLight : public engine::Sprite {
  public:
    static LineLight* create();
    bool init() override;

    bool isReleased() const { return released_; }
    void setReleased(bool released) { released_ = released; }

  private:
    bool released_ = true;
};
