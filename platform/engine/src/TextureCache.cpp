#include "engine/TextureCache.h"

#include "engine/Director.h"

namespace engine {

TexturePtr TextureCache::addImage(const std::string& fullPath) {
    if (fullPath.empty()) {
        return nullptr;
    }
    if (auto it = textures_.find(fullPath); it != textures_.end()) {
        return it->second;
    }
    Renderer* renderer = Director::instance().getRenderer();
    if (!renderer) {
        return nullptr;
    }
    TexturePtr texture = renderer->loadTexture(fullPath);
    if (!texture || texture->pixelWidth() <= 0 || texture->pixelHeight() <= 0) {
        return nullptr;
    }
    textures_.emplace(fullPath, texture);
    return texture;
}

std::size_t TextureCache::removeUnused() {
    return std::erase_if(textures_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

TexturePtr TextureCache::find(const std::string& fullPath) const {
    const auto it = textures_.find(fullPath);
    return it == textures_.end() ? nullptr : it->second;
}

}  // namespace engine
