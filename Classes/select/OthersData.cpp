/*
 * Builds one row of the Others list as a board sprite, with a highlight above the board and the
 * icon and label at z 2.
 */
#include "select/OthersData.h"

#include "select/SelectParts.h"

OthersData* OthersData::create(int number, const std::string& text) {
    return engine::makeAutoreleased<OthersData>(number, text);
}

bool OthersData::init(int number, const std::string& text) {
    if (!initWithFile("res/board_common03.png")) {
        return false;
    }
    number_ = number;
    const engine::Size size = getContentSize();
    const float w = size.width;
    const float h = size.height;
    highlight_ = SelectParts::highlight(this, "res/board_common01_on.png");
    // A number without a picture only costs the row its icon; the label and the number are set all
    // the same.
    if (engine::Sprite* icon = engine::Sprite::create("res/icon_" + std::to_string(number) + ".png")) {
        icon->setPosition(w / 2 - 248, h / 2);
        addChild(icon, 2);
    }
    SelectParts::label(this, text, SelectParts::kFontFile, SelectParts::kLargeFont, {0, 0.5f},
                       {w / 2 - 180, h / 2 + 1}, 2);
    return true;
}
