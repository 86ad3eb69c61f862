#pragma once

#include "kit/ScreenChange.h"

namespace engine {
class Scene;
}

// The one table of screen changes: for each change a screen asks for (kit/ScreenChange.h), the
// screen that follows and the seconds of the fade to it. changeScreen() goes by it.
class ScreenTable {
  public:
    struct Row {
        ScreenChange change;
        float fadeSeconds;
        engine::Scene* (*next)();
    };

    // The row of a change; every change has one.
    static const Row& rowOf(ScreenChange change);
};
