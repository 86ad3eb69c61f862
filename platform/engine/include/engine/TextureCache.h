#pragma once

#include <string>
#include <unordered_map>

#include "engine/Renderer.h"

namespace engine {

// Pictures loaded through the renderer, kept by full path so each file is read once.
class TextureCache {
  public:
    // nullptr when there is no renderer or the file is not a picture (such failures are not
    // remembered, so a file that appears later loads).
    TexturePtr addImage(const std::string& fullPath);
    TexturePtr find(const std::string& fullPath) const;
    void remove(const std::string& fullPath) { textures_.erase(fullPath); }
    void clear() { textures_.clear(); }
    // Forgets the pictures nothing but the cache holds (the director does this when a scene has
    // handed over to the next, so pictures of screens gone do not pile up).
    std::size_t removeUnused();
    std::size_t size() const { return textures_.size(); }

  private:
    std::unordered_map<std::string, TexturePtr> textures_;
};

}  // namespace engine
