/*
 * Answers whether a note kind can be drawn, loading its picture on the first question and holding
 * the texture from then on.
 */
#include "charts/NotePictures.h"

#include "charts/Note.h"
#include "engine/Director.h"
#include "engine/TextureCache.h"

bool NotePictures::drawable(int kind) {
    const char* image = Note::imageFor(kind);
    if (image == nullptr || kind < 0 || kind >= static_cast<int>(pictures_.size())) {
        return false;
    }
    const auto k = static_cast<size_t>(kind);
    if (!looked_[k]) {
        // Marked before loading, so a picture that failed is not tried again.
        looked_[k] = true;
        engine::Director& director = engine::Director::instance();
        pictures_[k] = director.getTextureCache().addImage(director.fullPathForFilename(image));
    }
    return pictures_[k] != nullptr;
}
