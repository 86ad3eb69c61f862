/*
 * Keeps one shared texture for each full path, so that repeated requests for a picture do not load
 * it again. addImage fills the map, find only looks into it, and removeUnused lets go of what
 * nobody else holds.
 */
#include "engine/TextureCache.h"

#include <sys/stat.h>

#include "engine/Director.h"
#include "engine/ProblemReport.h"
#include "engine/Utf8.h"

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
    // A failed load is not stored, so the next request tries again. Stored textures have a
    // positive size, which callers can divide by.
    if (!texture || texture->pixelWidth() <= 0 || texture->pixelHeight() <= 0) {
        struct stat st {};
        // The stat only picks the wording of the report.
        const bool there = ::stat(fullPath.c_str(), &st) == 0;
        reportOnce("picture:" + fullPath, "the picture " + utf8Excerpt(fullPath, 300) +
                                              (there ? " cannot be read" : " cannot be found") +
                                              "; what needs it is left out");
        return nullptr;
    }
    textures_.emplace(fullPath, texture);
    return texture;
}

std::size_t TextureCache::removeUnused() {
    // A count of 1 is the map's own reference.
    return std::erase_if(textures_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

TexturePtr TextureCache::find(const std::string& fullPath) const {
    const auto it = textures_.find(fullPath);
    return it == textures_.end() ? nullptr : it->second;
}

}  // namespace engine
