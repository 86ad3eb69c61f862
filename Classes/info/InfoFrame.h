#pragma once

#include <string>

#include "engine/Sprite.h"

class XTLayer;

// The frame of the credits and review panels: the dimmer over the screen beneath, the panel
// picture at the centre and the close button in the lower left, which slides the panel away.
class InfoFrame {
  public:
    InfoFrame() = delete;

    // The panel picture, or nullptr when it is missing (the dimmer and close button still come).
    static engine::Sprite* build(XTLayer* panel, const std::string& picture);
};
