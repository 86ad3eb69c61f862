#pragma once

#include <array>

#include "engine/Renderer.h"
#include "rules/Terms.h"

// Whether the picture of each note kind loads, each looked up once and then kept: a chart is
// played with only the notes the field can show, and one shown later never finds its picture gone.
class NotePictures {
  public:
    bool drawable(int kind);

  private:
    std::array<engine::TexturePtr, terms::kRelease + 1> pictures_{};
    std::array<bool, terms::kRelease + 1> looked_{};
};
