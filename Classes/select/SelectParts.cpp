/*
 * Stateless helpers that turn catalogue records into text and numbers, and build the labels,
 * buttons and layers placed on list entries. The readers give 0 or an empty string for an absent
 * field, so a record with optional members left out can be used directly. The builders attach what
 * they make to the node passed in and return a pointer to it for later use, such as handing a
 * highlight to the flash.
 */
#include "select/SelectParts.h"

#include <cstdio>

#include "engine/Action.h"
#include "engine/FileUtils.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"

// An absent key and a stored 0 give the same result; a caller that must tell them apart has to
// search the record itself.
int SelectParts::intOf(const engine::VariantMap& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() ? 0 : it->second.asInt();
}

std::string SelectParts::textOf(const engine::VariantMap& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() ? std::string() : it->second.asString();
}

// A missing "artist_e" reads as empty and so falls back too: with language 1, "Abc" is returned,
// but "A" (1 byte) gives way to "artist".
std::string SelectParts::artistName(const engine::VariantMap& record, int language) {
    if (language != 0) {
        std::string english = textOf(record, "artist_e");
        if (english.size() >= 2) {
            return english;
        }
    }
    return textOf(record, "artist");
}

engine::Label* SelectParts::label(engine::Node* parent, const std::string& text, const std::string& fontFile,
                                  float size, engine::Vec2 anchor, engine::Vec2 position, int zOrder) {
    engine::Label* label = engine::Label::createWithTTF(text, fontFile, size);
    if (!label) {
        return nullptr;
    }
    label->setAnchorPoint(anchor);
    label->setPosition(position);
    parent->addChild(label, zOrder);
    return label;
}

engine::MenuItemImage* SelectParts::pictureButton(engine::Node* parent, const std::string& picture,
                                                  engine::Vec2 position, int menuZOrder,
                                                  engine::MenuItem::Callback callback) {
    if (!engine::FileUtils::instance().exists(picture)) {
        return nullptr;
    }
    engine::MenuItemImage* item = engine::MenuItemImage::create(picture, picture, std::move(callback));
    if (!item) {
        return nullptr;
    }
    item->setPosition(position);
    item->setCascadeOpacityEnabled(true);
    // With the menu at (0, 0), the item's position is also its position in the parent.
    engine::Menu* menu = engine::Menu::create({item});
    menu->setPosition(0, 0);
    menu->setCascadeOpacityEnabled(true);
    parent->addChild(menu, menuZOrder);
    return item;
}

engine::Sprite* SelectParts::highlight(engine::Sprite* board, const std::string& picture) {
    engine::Sprite* light = engine::Sprite::create(picture);
    if (!light) {
        return nullptr;
    }
    const engine::Size size = board->getContentSize();
    light->setPosition(size.width / 2, size.height / 2);
    light->setOpacity(0);
    // Order 1 keeps the light below the content holder, which is added at 2, so a flash does not
    // cover the labels.
    board->addChild(light, 1);
    return light;
}

engine::Sprite* SelectParts::contentHolder(engine::Sprite* board) {
    const engine::Size size = board->getContentSize();
    engine::Sprite* holder = engine::Sprite::create();
    holder->setContentSize(size);
    holder->setPosition(size.width / 2, size.height / 2);
    holder->setOpacity(0);
    board->addChild(holder, 2);
    return holder;
}

void SelectParts::flash(engine::Node* highlight) {
    if (!highlight) {
        return;
    }
    // A second press within the 0.5 s would otherwise leave the earlier fade running against the
    // new one.
    highlight->stopAllActions();
    highlight->setOpacity(255);
    highlight->runAction(engine::FadeOut::create(kFlashSeconds));
}

std::string SelectParts::artworkPath(int group, int art) {
    // Two ints of at most 11 characters make the longest path 12 + 11 + 1 + 11 + 4 = 39
    // characters, which fits with its terminator.
    char path[64];
    std::snprintf(path, sizeof path, "res/artwork/%i_%i.png", group, art);
    return path;
}

std::string SelectParts::largeArtworkPath(int group, int art) {
    return Vornix::largeArtworkPath(group, art);
}
