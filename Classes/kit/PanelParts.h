#pragma once

#include <string>

#include "engine/Geometry.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"

// Pieces that the play's panels share: the dimmer over the screen beneath, pictures that are
// left out when missing, and the captioned picture buttons.
class PanelParts {
  public:
    static constexpr engine::Color3B kCaptionColour{56, 195, 253};
    static constexpr uint8_t kShadeOpacity = 204;

    // A black rectangle of the window width and 1.4 times its height (or the height scale given)
    // at the window centre.
    static engine::Sprite* shade(engine::Size window, float heightScale = 1.4f);
    // A picture at a position added to `parent`; nullptr (and nothing added) when it is missing.
    static engine::Sprite* picture(engine::Node* parent, const std::string& path, engine::Vec2 position,
                                   int zOrder = 0);
    // A button of one picture (normal and pressed) with a caption one unit above its middle.
    static engine::MenuItemImage* captionButton(const std::string& picture, const std::string& caption,
                                                const std::string& fontFile, float fontSize,
                                                engine::MenuItem::Callback callback);
    // A button of one picture narrowed to a share of its width, for a short caption. The picture is
    // narrowed inside a face of the narrowed size, not the button itself: the press motion sets a
    // button's scale back to 1. Nullptr when the picture is missing.
    static engine::MenuItemSprite* narrowButton(const std::string& picture, float widthScale,
                                                engine::MenuItem::Callback callback);
    // A button of one picture narrowed as narrowButton does, with a caption as captionButton's.
    static engine::MenuItemSprite* narrowCaptionButton(const std::string& picture, float widthScale,
                                                       const std::string& caption,
                                                       const std::string& fontFile, float fontSize,
                                                       engine::MenuItem::Callback callback);
    // The caption of a button made by captionButton or narrowCaptionButton, or nullptr.
    static engine::Label* captionOf(engine::Node* button);
    // The parent that a panel's controls go on: the panel picture, or the layer itself when the
    // picture is missing; `centre` is the panel's centre in that parent's space.
    static engine::Node* controlsHost(engine::Node* layer, engine::Sprite* panel, engine::Size window,
                                      engine::Vec2& centre);

  private:
    static void addCaption(engine::Node* button, const std::string& caption, const std::string& fontFile,
                           float fontSize);
};
