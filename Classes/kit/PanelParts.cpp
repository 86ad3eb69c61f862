/*
 * Builds nodes that panels share and returns them for the caller to add, apart from picture(),
 * which adds its sprite to the parent itself. Makers that load a picture return nullptr when it
 * cannot be created, so callers must check. Both kinds of caption button end in addCaption(),
 * whose tag is what captionOf() later looks up.
 */
#include "kit/PanelParts.h"

#include "engine/Label.h"

namespace {
constexpr int kCaptionTag = 7001;
}

engine::Sprite* PanelParts::shade(engine::Size window, float heightScale) {
    // Being centred, the default scale of 1.4 reaches a fifth of the window height past the top
    // and the bottom: a window 640 high gives 896, 128 over at each edge.
    engine::Sprite* shade = engine::Sprite::createPlain({{0, 0}, {window.width, window.height * heightScale}},
                                                        engine::Color3B::black());
    shade->setPosition(window.width / 2, window.height / 2);
    shade->setOpacity(kShadeOpacity);
    shade->setCascadeOpacityEnabled(true);
    return shade;
}

engine::Sprite* PanelParts::picture(engine::Node* parent, const std::string& path, engine::Vec2 position,
                                    int zOrder) {
    engine::Sprite* sprite = engine::Sprite::create(path);
    if (!sprite) {
        return nullptr;
    }
    sprite->setPosition(position);
    sprite->setCascadeOpacityEnabled(true);
    parent->addChild(sprite, zOrder);
    return sprite;
}

engine::MenuItemImage* PanelParts::captionButton(const std::string& picture, const std::string& caption,
                                                 const std::string& fontFile, float fontSize,
                                                 engine::MenuItem::Callback callback) {
    engine::MenuItemImage* button = engine::MenuItemImage::create(picture, picture, std::move(callback));
    if (!button) {
        return nullptr;
    }
    button->setCascadeOpacityEnabled(true);
    addCaption(button, caption, fontFile, fontSize);
    return button;
}

engine::MenuItemSprite* PanelParts::narrowButton(const std::string& picture, float widthScale,
                                                 engine::MenuItem::Callback callback) {
    engine::Sprite* sprite = engine::Sprite::create(picture);
    if (!sprite) {
        return nullptr;
    }
    // With a share of 0.6, a 200 by 80 picture gives a face of 120 by 80, and the scaled sprite
    // centred in it fills it exactly. The button is made from the face and so keeps a scale of its
    // own.
    const engine::Size size{sprite->getContentSize().width * widthScale, sprite->getContentSize().height};
    engine::Node* face = engine::Node::create();
    face->setContentSize(size);
    face->setCascadeOpacityEnabled(true);
    sprite->setScaleX(widthScale);
    sprite->setPosition(size.width / 2, size.height / 2);
    face->addChild(sprite);
    engine::MenuItemSprite* button = engine::MenuItemSprite::create(face, nullptr, std::move(callback));
    button->setCascadeOpacityEnabled(true);
    return button;
}

engine::MenuItemSprite* PanelParts::narrowCaptionButton(const std::string& picture, float widthScale,
                                                        const std::string& caption,
                                                        const std::string& fontFile, float fontSize,
                                                        engine::MenuItem::Callback callback) {
    engine::MenuItemSprite* button = narrowButton(picture, widthScale, std::move(callback));
    if (button) {
        addCaption(button, caption, fontFile, fontSize);
    }
    return button;
}

void PanelParts::addCaption(engine::Node* button, const std::string& caption, const std::string& fontFile,
                            float fontSize) {
    engine::Label* label = engine::Label::createWithTTF(caption, fontFile, fontSize);
    // Without a label the button is still returned, bare, and captionOf() gives nullptr for it.
    if (label) {
        const engine::Size size = button->getContentSize();
        label->setColor(kCaptionColour);
        label->setPosition(size.width / 2, size.height / 2 + 1);
        button->addChild(label, 1, kCaptionTag);
    }
}

engine::Label* PanelParts::captionOf(engine::Node* button) {
    // The cast yields nullptr both when no child has the tag and when the tagged child is not a
    // label.
    return button ? dynamic_cast<engine::Label*>(button->getChildByTag(kCaptionTag)) : nullptr;
}

engine::Node* PanelParts::controlsHost(engine::Node* layer, engine::Sprite* panel, engine::Size window,
                                       engine::Vec2& centre) {
    // Controls placed by `centre` must be added to the node returned, since the two cases measure
    // from different origins.
    if (panel) {
        const engine::Size size = panel->getContentSize();
        centre = {size.width / 2, size.height / 2};
        return panel;
    }
    centre = {window.width / 2, window.height / 2};
    return layer;
}
