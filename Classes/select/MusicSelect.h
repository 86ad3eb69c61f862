#pragma once

#include "kit/XTLayer.h"

// The music select screen, where a logged-in player arrives. For now a plain screen that says
// who is logged in; the selection lists take its place.
class MusicSelect : public XTLayer {
  public:
    static engine::Scene* scene();
    static MusicSelect* create();
    bool init() override;
};
