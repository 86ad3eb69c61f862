/*
 * Turns a string into a texture and draws it as one tinted quad. The setters only mark the label
 * dirty; the text is rendered when its size is read or when it is drawn, so several changes in a
 * row cost one rendering. Without a fixed box the content size follows the texture, and with one
 * the text is placed inside the box by its alignment.
 */
#include "engine/Label.h"

#include <cmath>

#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/Utf8.h"

namespace engine {

namespace {

// Scaled product rounded to nearest: 255 leaves the other factor as it is, and 128 x 128 gives
// 16511 / 255 = 64.
uint8_t mul(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

}  // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            Size dimensions, TextAlign hAlign, VerticalAlign vAlign) {
    auto* label = new Label();
    label->vAlign_ = vAlign;
    label->init(text, fontFile, fontSize, hAlign);
    // Both sides must be positive to make a fixed box; otherwise the size comes from the text.
    if (dimensions.width > 0 && dimensions.height > 0) {
        label->setContentSizeFixed(dimensions);
    }
    label->autorelease();
    return label;
}

bool Label::init(const std::string& text, const std::string& fontFile, float fontSize, TextAlign hAlign) {
    setAnchorPoint({0.5f, 0.5f});
    text_ = text;
    fontFile_ = fontFile;
    style_.fontPath = Director::instance().fullPathForFilename(fontFile);
    // A NaN, infinite, zero or negative size becomes 1 here, whereas setFontSize() ignores such a
    // value.
    style_.fontSize = std::isfinite(fontSize) && fontSize > 0 ? fontSize : 1;
    style_.align = hAlign;
    invalidate();
    return true;
}

void Label::invalidate() {
    dirty_ = true;
    if (fixedSize_.width <= 0 || fixedSize_.height <= 0) {
        markContentSizeStale();  // a fixed box keeps its size whatever the text
    }
}

void Label::refreshContentSize() const {
    // The size is the rendered text's: reading it renders the text, as drawing would.
    const_cast<Label*>(this)->render();
}

void Label::render() {
    contentSizeStale_ = false;
    Renderer* renderer = Director::instance().getRenderer();
    const bool fixedBox = fixedSize_.width > 0 && fixedSize_.height > 0;
    if (!renderer) {
        texture_.reset();
        dirty_ = true;  // try again once there is a renderer
        if (!fixedBox) {
            setContentSize({});
        }
        return;
    }
    dirty_ = false;
    // Only the renderer gets the repaired text; text_ keeps the caller's bytes, which setString()
    // compares with. Empty text has no texture and so an empty size.
    texture_ = text_.empty() ? nullptr : renderer->renderText(utf8Repair(text_), style_);
    ++renders_;
    if (fixedBox) {
        setContentSize(fixedSize_);
    } else if (texture_) {
        setContentSize(
            {static_cast<float>(texture_->pixelWidth()), static_cast<float>(texture_->pixelHeight())});
    } else {
        setContentSize({});
    }
}

void Label::setContentSizeFixed(Size size) {
    const bool fixedBox = size.width > 0 && size.height > 0;
    // Rendering now also clears dirty_ when there is a renderer, so the next draw does not render
    // again and overwrite the size given here.
    if (contentSizeStale_ && !fixedBox) {
        render();  // the text's size is the one an empty box replaces, as it always was
    }
    contentSizeStale_ = false;
    fixedSize_ = size;
    setContentSize(size);
}

void Label::setString(const std::string& text) {
    // While a rendering is still due, even an equal text goes through and marks the label again.
    if (text == text_ && !dirty_) {
        return;
    }
    text_ = text;
    invalidate();
}

void Label::setFontFile(const std::string& fontFile) {
    if (fontFile == fontFile_) {
        return;
    }
    fontFile_ = fontFile;
    style_.fontPath = Director::instance().fullPathForFilename(fontFile);
    invalidate();
}

void Label::setFontSize(float size) {
    if (!std::isfinite(size) || size <= 0 || size == style_.fontSize) {
        return;
    }
    style_.fontSize = size;
    invalidate();
}

void Label::setHorizontalAlignment(TextAlign align) {
    if (align == style_.align) {
        return;
    }
    style_.align = align;
    invalidate();
}

void Label::setLineHeight(float height) {
    // Zero is accepted here, unlike in setFontSize().
    if (!std::isfinite(height) || height < 0 || height == style_.lineHeight) {
        return;
    }
    style_.lineHeight = height;
    invalidate();
}

void Label::draw(Renderer& renderer, const DrawState& state) {
    if (dirty_) {
        render();
    }
    // Still null after render() if the text is empty or there is no renderer.
    if (!texture_ || state.displayedOpacity == 0) {
        return;
    }
    const Color4B c{mul(state.displayedColor.r, textColor_.r), mul(state.displayedColor.g, textColor_.g),
                    mul(state.displayedColor.b, textColor_.b), mul(state.displayedOpacity, textColor_.a)};
    // Two opacities above zero can still multiply to nothing: 1 and 127 give 254 / 255 = 0.
    if (c.a == 0) {
        return;
    }
    const auto w = static_cast<float>(texture_->pixelWidth());
    const auto h = static_cast<float>(texture_->pixelHeight());
    const Size box = getContentSize();
    // Inside a fixed box the text sits by its alignment; otherwise the box is the text.
    float x = 0, y = 0;
    // y grows upwards. A 120 x 20 text centred in a 200 x 50 box gets x = 40, and y = 30 at the
    // top or 15 in the centre. Text larger than the box gets negative offsets and sticks out.
    if (style_.align == TextAlign::Center) {
        x = (box.width - w) / 2;
    } else if (style_.align == TextAlign::Right) {
        x = box.width - w;
    }
    if (vAlign_ == VerticalAlign::Top) {
        y = box.height - h;
    } else if (vAlign_ == VerticalAlign::Center) {
        y = (box.height - h) / 2;
    }
    QuadVertex quad[4];
    makeQuad(state.world, Rect{x, y, w, h}, 0, 0, 1, 1, c, quad);
    submitQuad(renderer, texture_.get(), quad);
}

}  // namespace engine
