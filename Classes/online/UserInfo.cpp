/*
 * Builds the popup that shows who the player is: init sets up the panel, then createData reads the
 * language and identity from the bridge once and lays out shade, pictures, two labels and a close
 * button. The texts come from static functions that work on their arguments alone, so they can be
 * made without a panel. Language 0 selects Japanese and every other value English.
 */
#include "online/UserInfo.h"

#include <cinttypes>
#include <cstdio>

#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

namespace {

constexpr engine::Color3B kWarningColour{255, 0, 192};

}  // namespace

UserInfo* UserInfo::create() {
    return engine::makeAutoreleased<UserInfo>();
}

bool UserInfo::init() {
    if (!initPanel()) {
        return false;
    }
    createData();
    return true;
}

std::string UserInfo::details(uint64_t playerNumber, const std::string& userName,
                              const std::string& inquiryId, int language) {
    char number[32];
    if (language == 0) {
        // 42 becomes "00000042" and shows as 0000-0042. The padding also keeps substr(4, 4) in
        // range, which throws on a string shorter than 4.
        std::snprintf(number, sizeof number, "%08" PRIu64, playerNumber);
        const std::string digits = number;
        return "ユーザー ID：" + digits.substr(0, 4) + "-" + digits.substr(4, 4) + "\nユーザー名：" +
               userName + "\nお問い合わせID：" + inquiryId;
    }
    std::snprintf(number, sizeof number, "%" PRIu64, playerNumber);
    return std::string("User ID：") + number + "\nUser Name：" + userName + "\nInquiry ID：" + inquiryId;
}

std::string UserInfo::warning(int language) {
    if (language == 0) {
        return std::string(
                   "お問い合わせ ID は、\nあなたがこのアカウントの所有者であることを\n"
                   "証明するための重要な情報になります。\n") +
               "他人に知られますと\n成りすましなどのトラブルに繋がりますので、\n"
               "絶対に他人に知られないようにしてください。";
    }
    return std::string(
               "The inquiry ID is critical for verifying that\nyou are the owner of this account.\n") +
           "Never share it with anyone,\nas it could compromise the security of your account.";
}

void UserInfo::createData() {
    const float w = winSize.width;
    const float h = winSize.height;
    const int language = bridge->getLanguage();
    addChild(PanelParts::shade(winSize));
    PanelParts::picture(this, "res/popup_common01.png", {w / 2, h / 2});
    PanelParts::picture(this,
                        language == 0 ? "res/jpn_character_userinfo.png" : "res/eng_character_userinfo.png",
                        {w / 2, h / 2 + 156}, 5);

    detailsLabel_ = engine::Label::createWithTTF(
        details(bridge->getPlayerNumber(), bridge->getUserName(), bridge->getInquiryId(), language), fontFile,
        largeFontSize, {}, engine::TextAlign::Center, engine::VerticalAlign::Top);
    detailsLabel_->setLineHeight(39);
    // Hung from its top edge, so the text grows downwards. Three lines of 39 take 117 and end near
    // h / 2 + 2, above the warning's top at h / 2 - 18.
    detailsLabel_->setAnchorPoint({0.5f, 1});
    detailsLabel_->setPosition(w / 2, h / 2 + 119);
    addChild(detailsLabel_);

    warningLabel_ = engine::Label::createWithTTF(warning(language), fontFile, smallFontSize, {},
                                                 engine::TextAlign::Center, engine::VerticalAlign::Top);
    warningLabel_->setLineHeight(25.3f);
    warningLabel_->setColor(kWarningColour);
    warningLabel_->setAnchorPoint({0.5f, 1});
    // Six Japanese lines of 25.3 reach about 152 below this point; the English text has four.
    warningLabel_->setPosition(w / 2, h / 2 - 18);
    addChild(warningLabel_);

    closeButton_ = engine::MenuItemImage::create("res/button_cancel.png", "res/button_cancel.png",
                                                 [this](engine::Ref* sender) {
                                                     buttonMotion(sender);
                                                     popDown();
                                                 });
    // Lets a fade of the button carry over to its images.
    closeButton_->setCascadeOpacityEnabled(true);
    closeButton_->setPosition(w / 2 - 272, 48);
    engine::Menu* menu = engine::Menu::create({closeButton_});
    // With the menu at the origin, the button's position reads as panel coordinates.
    menu->setPosition(0, 0);
    addChild(menu);
    setBackButton(closeButton_);
}
