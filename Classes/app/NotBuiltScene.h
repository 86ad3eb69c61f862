#pragma once

#include <string>
#include <vector>

#include "app/LaunchOptions.h"
#include "engine/Scene.h"

// The screen shown first while the title screen does not exist yet: it says which screens are
// not built, how to reach a play, and which of the chosen options have nothing to act on.
class NotBuiltScene : public engine::Layer {
  public:
    static engine::Scene* scene(const LaunchOptions& options);
    static NotBuiltScene* create(const LaunchOptions& options);
    bool init(const LaunchOptions& options);

    // The options given that act only in a play, when there is none.
    static std::vector<std::string> unavailableOptions(const LaunchOptions& options);

  private:
    using engine::Layer::init;
    void addLine(const std::string& text, float size, float y, engine::Color3B colour);
    std::string fontPath_;
};
