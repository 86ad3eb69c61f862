/*
 * Builds the options panel and carries out its buttons. The speed and timing settings are not
 * stored here: a press reads the current value from bridge, moves it one step within its range,
 * writes it back and then has the labels redrawn from bridge. Only the song's tempo is kept in the
 * panel, to show the speed beside it as a number. The rows have to be built before the labels are
 * first filled, because the refresh uses all three value labels without a check.
 */
#include "play/panels/GameOption.h"

#include <cstdio>

#include "engine/Label.h"
#include "engine/UserDefault.h"
#include "kit/PanelParts.h"
#include "play/panels/HowToPlay.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {

constexpr const char* kArrowPicture = "res/button_triangle.png";
constexpr const char* kHowToOnceKey = "howToOnce";

// The factor is 1 at speed setting 0, so a tempo of 150 then reads "(150)". The result is rounded
// to a whole number.
std::string tempoText(int noteSpeed, float tempo) {
    char text[48];
    std::snprintf(text, sizeof text, "(%.0f)", (noteSpeed * settings::kSpeedPerStep + 1) * tempo);
    return text;
}

}  // namespace

GameOption* GameOption::create(Callback callback) {
    return engine::makeAutoreleased<GameOption>(std::move(callback));
}

std::string GameOption::offsetStr(int value) {
    if (value < kOffsetMin || value > kOffsetMax) {
        return "";
    }
    // std::to_string writes the minus sign itself, so only values above zero get a sign added: 3
    // gives "+3", -3 gives "-3" and 0 stays bare.
    return value > 0 ? "+" + std::to_string(value) : std::to_string(value);
}

bool GameOption::init(Callback callback) {
    if (!initPanel()) {
        return false;
    }
    callback_ = std::move(callback);

    shade_ = PanelParts::shade(winSize);
    addChild(shade_);
    // The title has a band of its own: through the shade alone, the play screen's song name and
    // artist, beneath it, would show through around the title.
    PanelParts::picture(this, "res/header_common.png", {winSize.width / 2, winSize.height - 48});
    PanelParts::picture(
        this, bridge->getLanguage() > 0 ? "res/eng_character_settings.png" : "res/jpn_character_settings.png",
        {winSize.width / 2, winSize.height - 48});
    createCloseButton();

    // One menu holds the arrows of both setting rows and the reset button. It sits at the origin,
    // so the rows can place their items in the panel's own coordinates.
    engine::Menu* menu = engine::Menu::create();
    menu->setPosition(0, 0);
    menu->setCascadeOpacityEnabled(true);
    addChild(menu, 10);
    // The rows are 108 apart, measured down from the top edge: 168, 276, 384.
    createSpeedRow(winSize.height - 168, menu);
    createTimingRow(winSize.height - 276, menu);
    createResetRow(winSize.height - 384, menu);

    updateLabels();
    // Comes last, once the panel beneath the help is complete.
    showHelpOnce();
    return true;
}

void GameOption::createCloseButton() {
    closeButton_ = engine::MenuItemImage::create("res/button_common.png", "res/button_common.png",
                                                 [this](engine::Ref* sender) {
                                                     buttonMotion(sender);
                                                     popDown();
                                                 });
    closeButton_->setPosition(winSize.width / 2, 48);
    // The close button has a menu of its own, at the same z-order that the start button's menu
    // gets when it takes over.
    engine::Menu* closeMenu = engine::Menu::create({closeButton_});
    closeMenu->setPosition(0, 0);
    addChild(closeMenu, 1);
}

void GameOption::createSpeedRow(float y, engine::Menu* menu) {
    createRow(
        y, "スクロール速度の変更", "Change Scroll Speed", [this](engine::Ref* s) { speedDownPressed(s); },
        [this](engine::Ref* s) { speedUpPressed(s); }, menu);
    speedLabel_ = engine::Label::createWithTTF("", fontFile, largeFontSize);
    // 171 is the midpoint between the arrows that createRow puts at 101 and 241. The setting
    // stands above that row's middle and the resulting tempo below it; both texts stay empty until
    // updateLabels runs.
    speedLabel_->setPosition(winSize.width / 2 + 171, y + 15);
    addChild(speedLabel_, 10);
    tempoLabel_ = engine::Label::createWithTTF("", fontFile, smallFontSize);
    tempoLabel_->setPosition(winSize.width / 2 + 171, y - 16);
    addChild(tempoLabel_, 10);
}

void GameOption::createTimingRow(float y, engine::Menu* menu) {
    createRow(
        y, "判定タイミングの調整", "Adjust Judgement Timing",
        [this](engine::Ref* s) { offsetDownPressed(s); }, [this](engine::Ref* s) { offsetUpPressed(s); },
        menu);
    offsetLabel_ = engine::Label::createWithTTF("", fontFile, largeFontSize);
    offsetLabel_->setPosition(winSize.width / 2 + 171, y + 1);
    addChild(offsetLabel_, 10);
}

void GameOption::createResetRow(float y, engine::Menu* menu) {
    // With no actions given, createRow adds the caption only, and the OK button takes the place
    // where the other rows show their value.
    createRow(y, "初期設定に戻す", "Restore Default Settings", nullptr, nullptr, menu);
    engine::MenuItem* reset = PanelParts::captionButton(
        "res/button_common.png", "OK", fontFile, largeFontSize, [this](engine::Ref* s) { resetPressed(s); });
    // Without a button the row keeps its caption and the rest of the panel still works.
    if (!reset) {
        return;
    }
    reset->setPosition(winSize.width / 2 + 171, y);
    menu->addChild(reset);
}

void GameOption::createRow(float y, const char* japanese, const char* english,
                           engine::MenuItem::Callback down, engine::MenuItem::Callback up,
                           engine::Menu* menu) {
    const float w = winSize.width;
    engine::Label* caption =
        engine::Label::createWithTTF(bridge->getLanguage() > 0 ? english : japanese, fontFile, largeFontSize);
    caption->setAnchorPoint({0, 0.5f});
    caption->setPosition(w / 2 - 274, y + 1);
    addChild(caption, 10);
    // The lowering action decides for both arrows: when it is empty, the raising one is not looked
    // at either.
    if (!down) {
        return;
    }
    engine::MenuItemImage* lower =
        engine::MenuItemImage::create(kArrowPicture, kArrowPicture, std::move(down));
    lower->setPosition(w / 2 + 101, y);
    menu->addChild(lower);
    engine::MenuItemImage* raise = engine::MenuItemImage::create(kArrowPicture, kArrowPicture, std::move(up));
    raise->setPosition(w / 2 + 241, y);
    // Both arrows use the same picture, so the raising one is turned half round.
    raise->setRotation(180);
    menu->addChild(raise);
}

// The first options panel ever shown on this device opens the help over itself.
void GameOption::showHelpOnce() {
    engine::UserDefault& store = *settings;
    if (store.getBoolForKey(kHowToOnceKey, false)) {
        return;
    }
    // Stored and flushed before the help is made, so the help is tried once only, even if it
    // cannot be created.
    store.setBoolForKey(kHowToOnceKey, true);
    store.flush();
    HowToPlay* help = HowToPlay::create();
    if (!help) {
        return;
    }
    // The help starts invisible and 50 below its place before the pop-up action runs. Its z-order
    // of 20 puts it over the rows and their menu at 10.
    help->setOpacity(0);
    help->setPosition(0, -50);
    addChild(help, 20);
    help->runAction(help->popUpNoSE());
}

// Returns false when no back action is set, and true once it has run one. The action runs from a
// local copy and no member is touched after it, so it may replace back_ or remove this panel.
bool GameOption::backWithoutButton() {
    if (!back_) {
        return false;
    }
    // Once: a second press while the screen fades out changes nothing.
    const std::function<void()> back = std::move(back_);
    // A moved-from std::function has no specified content, so it is emptied explicitly for the
    // test above to fail next time.
    back_ = nullptr;
    back();
    return true;
}

// A null menu leaves the panel as it was, close button included. Otherwise the close button is
// only hidden, so closeButton_ stays usable.
void GameOption::setGameStartMenu(engine::Menu* menu) {
    if (!menu) {
        return;
    }
    if (closeButton_) {
        closeButton_->setVisible(false);
    }
    menu->setPosition(0, 0);
    addChild(menu, 1);
}

// Call this after init, which makes the label. Until then the tempo counts as 0. The value is kept
// because each later change of speed has to work the number out again.
void GameOption::setBpm(float tempo) {
    tempo_ = tempo;
    tempoLabel_->setString(tempoText(bridge->getNoteSpeed(), tempo_));
}

void GameOption::endOption() {
    popDown();
}

// Rewrites all three texts whichever setting changed, so what is shown cannot drift from what
// bridge holds.
void GameOption::updateLabels() {
    speedLabel_->setString(Vornix::speedStr(bridge->getNoteSpeed()));
    tempoLabel_->setString(tempoText(bridge->getNoteSpeed(), tempo_));
    offsetLabel_->setString(offsetStr(bridge->getNoteOffset()));
}

void GameOption::speedDownPressed(engine::Ref* sender) {
    buttonMotion(sender);
    // At the end of the range the step returns the limit itself, so further presses write the same
    // value again. The other three arrows work alike.
    bridge->setNoteSpeed(speedDown(bridge->getNoteSpeed()));
    updateLabels();
}

void GameOption::speedUpPressed(engine::Ref* sender) {
    buttonMotion(sender);
    bridge->setNoteSpeed(speedUp(bridge->getNoteSpeed()));
    updateLabels();
}

void GameOption::offsetDownPressed(engine::Ref* sender) {
    buttonMotion(sender);
    bridge->setNoteOffset(offsetDown(bridge->getNoteOffset()));
    updateLabels();
}

void GameOption::offsetUpPressed(engine::Ref* sender) {
    buttonMotion(sender);
    bridge->setNoteOffset(offsetUp(bridge->getNoteOffset()));
    updateLabels();
}

void GameOption::resetPressed(engine::Ref* sender) {
    buttonMotion(sender);
    // Zero is the default of both settings. At speed 0 the tempo label shows the song's own tempo
    // again.
    bridge->setNoteSpeed(0);
    bridge->setNoteOffset(0);
    updateLabels();
}
