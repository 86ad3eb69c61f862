#pragma once

#include <set>
#include <string>

#include "engine/Director.h"
#include "engine/NullRenderer.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "shared/BridgeData.h"

namespace charttest {

// Every picture "loads" as a 100 x 40 texture except the ones named missing: the chart's logic
// does not depend on what the pictures look like, and the tests not on the content being built.
class FakePictures : public engine::NullRenderer {
  public:
    std::set<std::string> missing;

    engine::TexturePtr loadTexture(const std::string& path) override {
        if (missing.count(path)) {
            return nullptr;
        }
        return sizedTexture(100, 40);
    }
};

// Installs the fake pictures and a fresh hand-over state; drops every object made on the way out.
class PictureScope {
  public:
    PictureScope() {
        // A new renderer empties the picture cache, so no test sees another's pictures.
        engine::Director::instance().setRenderer(nullptr);
        engine::Director::instance().setRenderer(&pictures);
        engine::Director::instance().setPathResolver([](const std::string& name) { return name; });
        BridgeData::sharedData()->resetForTesting();
    }
    // Whether a sprite shows the picture of that file.
    static bool shows(const engine::Sprite& sprite, const std::string& path) {
        return sprite.getTexture() != nullptr &&
               sprite.getTexture() == engine::Director::instance().getTextureCache().find(path);
    }
    ~PictureScope() {
        engine::AutoreleasePool::instance().drain();
        engine::Director::instance().setRenderer(nullptr);
        engine::Director::instance().setPathResolver({});
        BridgeData::sharedData()->resetForTesting();
    }
    FakePictures pictures;
};

}  // namespace charttest
