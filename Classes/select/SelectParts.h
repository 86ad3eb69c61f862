#pragma once

#include <functional>
#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/Variant.h"

// What the selection lists and their entries share: reading catalogue fields, the name of an
// artist in the player's language, labels anchored the way the lists place them, picture buttons
// and the highlight that flashes when a row is pressed.
class SelectParts {
  public:
    SelectParts() = delete;

    static constexpr engine::Color3B kCaptionColour{56, 195, 253};
    static constexpr float kFlashSeconds = 0.5f;
    // The UI font and its two sizes, as the entries (which are no layers) need them.
    static constexpr const char* kFontFile = "fonts/NotoSans.ttf";
    static constexpr float kSmallFont = 19;
    static constexpr float kLargeFont = 26;

    static int intOf(const engine::VariantMap& record, const char* key);
    static std::string textOf(const engine::VariantMap& record, const char* key);
    // The "artist" text, or "artist_e" when the language is English (any value but 0) and that
    // text has at least 2 bytes.
    static std::string artistName(const engine::VariantMap& record, int language);

    // A label of the UI font added to `parent` at a point, placed by the anchor given; nullptr when
    // the font cannot be used.
    static engine::Label* label(engine::Node* parent, const std::string& text, const std::string& fontFile,
                                float size, engine::Vec2 anchor, engine::Vec2 position, int zOrder = 0);
    // A button of one picture (normal and pressed alike) at a point, in a menu of its own at (0, 0)
    // added to `parent`; nullptr (and nothing added) when the picture is missing.
    static engine::MenuItemImage* pictureButton(engine::Node* parent, const std::string& picture,
                                                engine::Vec2 position, int menuZOrder,
                                                engine::MenuItem::Callback callback);
    // The highlight of an entry: the picture at the board's centre, transparent until flashed.
    static engine::Sprite* highlight(engine::Sprite* board, const std::string& picture);
    // A texture-less sprite over the whole board, at its centre, for the labels of an entry. Its
    // opacity (0) is its own: what it holds shows at full opacity.
    static engine::Sprite* contentHolder(engine::Sprite* board);
    // Full opacity, then a fade out over 0.5 s.
    static void flash(engine::Node* highlight);

    // "res/artwork/%i_%i.png": the small artwork of a song.
    static std::string artworkPath(int group, int art);
    // The large artwork: "res/artwork/%i_%if.png" when it exists, else the ".jpg".
    static std::string largeArtworkPath(int group, int art);
};
