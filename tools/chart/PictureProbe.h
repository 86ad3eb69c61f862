#pragma once

#include <string>

#include "engine/NullRenderer.h"

// A renderer that draws nothing and "loads" a picture when the file is a readable PNG (its size
// read from the header) or JPEG, so the chart loads with the notes the game could show, without
// a window. With acceptAll, every picture loads: the chart is then judged on its own, whatever
// content is installed.
class PictureProbe : public engine::NullRenderer {
  public:
    explicit PictureProbe(bool acceptAll) : acceptAll_(acceptAll) {}

    engine::TexturePtr loadTexture(const std::string& path) override;

  private:
    bool acceptAll_;
};
