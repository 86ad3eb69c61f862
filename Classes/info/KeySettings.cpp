/*
 * Feeds key presses to a KeyMapDraft and redraws the panel from it. init() copies the map in force
 * into the draft, builds the nodes and calls show(). After that a key press reaches take() and
 * Skip reaches keepTheRest(). Both results go through answered(), which sets or clears the refusal
 * message, saves a completed map through finish() and redraws. The draft holds all the progress,
 * so show() works out colours, captions and visible buttons from it each time.
 */
#include "info/KeySettings.h"

#include <cstdio>

#include "engine/Keyboard.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "info/InfoFrame.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

namespace {

// The rises are offsets from the screen's centre, up being positive. Lane boxes span 24 ± 40, so
// -16 to 64, and flick boxes -50 ± 28, so -78 to -22, which leaves 6 units between the rows.
constexpr float kTitleRise = 165;
constexpr float kPromptRise = 102;
// The lanes as the play field draws them, smaller: dark lanes side by side, a judgement line
// across them near their foot, each lane's key above it.
constexpr float kLanesRise = 24;
constexpr engine::Size kLaneSize{84, 80};
constexpr float kLaneSpacing = 96;
constexpr float kLineAboveFoot = 14;
constexpr float kLineThickness = 4;
constexpr float kFlicksRise = -50;
constexpr engine::Size kFlickSize{108, 56};
constexpr float kFlickSpacing = 120;
constexpr float kMessageRise = -92;
constexpr float kNoteRise = -114;
constexpr float kButtonRise = -162;

constexpr engine::Color3B kAskedColour = PanelParts::kCaptionColour;
constexpr engine::Color3B kGivenColour{70, 92, 130};
constexpr engine::Color3B kWaitingColour{34, 48, 78};
constexpr engine::Color3B kRefusalColour{255, 170, 80};
constexpr engine::Color3B kNoteColour{150, 160, 185};
constexpr engine::Color4B kGivenKeyColour{255, 255, 255, 255};
constexpr engine::Color4B kWaitingKeyColour{150, 160, 185, 255};

constexpr const char* kDirectionsEnglish[] = {"up", "down", "left", "right"};
constexpr const char* kDirectionsJapanese[] = {"上", "下", "左", "右"};

// A text with its first "{}" replaced by `a` and its second by `b`.
std::string filled(std::string pattern, const std::string& a, const std::string& b = {}) {
    // The search for the second mark starts after the inserted text, so a key name that itself
    // holds "{}" is not filled again. With one mark in the pattern the second round finds nothing
    // and stops.
    size_t from = 0;
    for (const std::string* part : {&a, &b}) {
        const size_t at = pattern.find("{}", from);
        if (at == std::string::npos) {
            break;
        }
        pattern.replace(at, 2, *part);
        from = at + part->size();
    }
    return pattern;
}

// Where slot `index` of a row of `count` stands, from the row's centre.
float across(size_t index, size_t count, float spacing) {
    // Both sides are floats before the subtraction, as size_t would wrap for the left half. Five
    // lanes 96 apart stand at -192, -96, 0, 96 and 192; four flicks 120 apart at -180, -60, 60 and
    // 180.
    return (static_cast<float>(index) - static_cast<float>(count - 1) / 2) * spacing;
}

}  // namespace

KeySettings* KeySettings::create() {
    return engine::makeAutoreleased<KeySettings>();
}

bool KeySettings::init() {
    if (!initPanel()) {
        return false;
    }
    // The order matters: createData() picks its captions by english_, and show() needs both the
    // current map in the draft and the nodes that createData() makes.
    english_ = bridge->getLanguage() != 0;
    draft_ = KeyMapDraft(KeyLanes::inForce());
    createData();
    show();
    return true;
}

void KeySettings::createData() {
    InfoFrame::build(this, "res/popup_common01.png");
    // Closing by this button writes nothing, since a map is saved only when its last slot is
    // settled.
    getBackButton()->setCallback([this](engine::Ref* sender) {
        buttonMotion(sender);
        close();
    });
    const engine::Vec2 centre{winSize.width / 2, winSize.height / 2};
    label(english_ ? "Key Settings" : "キー設定", {centre.x, centre.y + kTitleRise}, largeFontSize);
    prompt_ = label("", {centre.x, centre.y + kPromptRise}, largeFontSize);
    createSlots(centre);
    message_ = label("", {centre.x, centre.y + kMessageRise}, smallFontSize);
    message_->setColor(kRefusalColour);
    note_ = label("", {centre.x, centre.y + kNoteRise}, smallFontSize);
    note_->setColor(kNoteColour);
    // Skip and OK share one spot, as show() makes at most one of them visible.
    const engine::Vec2 buttonAt{centre.x, centre.y + kButtonRise};
    skipButton_ = button(english_ ? "Skip" : "スキップ", buttonAt, &KeySettings::skip);
    okButton_ = button("OK", buttonAt, &KeySettings::close);
}

void KeySettings::createSlots(engine::Vec2 centre) {
    for (size_t slot = 0; slot < KeyMapDraft::kSlots; ++slot) {
        const bool lane = slot < KeyMapDraft::kLaneSlots;
        const size_t index = lane ? slot : slot - KeyMapDraft::kLaneSlots;
        const size_t count = lane ? KeyMapDraft::kLaneSlots : KeyMapDraft::kSlots - KeyMapDraft::kLaneSlots;
        const engine::Size size = lane ? kLaneSize : kFlickSize;
        const engine::Vec2 at{centre.x + across(index, count, lane ? kLaneSpacing : kFlickSpacing),
                              centre.y + (lane ? kLanesRise : kFlicksRise)};
        boxes_[slot] = engine::Sprite::createPlain({{0, 0}, size}, kWaitingColour);
        boxes_[slot]->setPosition(at);
        addChild(boxes_[slot], 5);
        keyLabels_[slot] = label("", at, smallFontSize);
    }
    const float footY = centre.y + kLanesRise - kLaneSize.height / 2;
    engine::Sprite* line = engine::Sprite::createPlain(
        {{0, 0}, {kLaneSpacing * static_cast<float>(KeyMapDraft::kLaneSlots), kLineThickness}},
        engine::Color3B::white());
    line->setPosition(centre.x, footY + kLineAboveFoot);
    addChild(line, 6);
}

engine::Label* KeySettings::label(const std::string& text, engine::Vec2 position, int fontSize) {
    engine::Label* l = engine::Label::createWithTTF(text, fontFile, static_cast<float>(fontSize), {},
                                                    engine::TextAlign::Center, engine::VerticalAlign::Center);
    l->setPosition(position);
    addChild(l, 7);
    return l;
}

engine::MenuItem* KeySettings::button(const std::string& caption, engine::Vec2 position,
                                      void (KeySettings::*pressed)()) {
    engine::MenuItemImage* b =
        PanelParts::captionButton("res/button_common.png", caption, fontFile,
                                  static_cast<float>(largeFontSize), [this, pressed](engine::Ref* sender) {
                                      buttonMotion(sender);
                                      (this->*pressed)();
                                  });
    b->setPosition(position);
    engine::Menu* menu = engine::Menu::create({b});
    // With the menu at the panel's origin, `position` means the same as it does for the labels and
    // boxes.
    menu->setPosition(0, 0);
    addChild(menu, 10);
    return b;
}

bool KeySettings::xtKeyPressed(const std::string& name) {
    if (closing_) {
        return true;
    }
    // Enter presses Skip or OK while one is shown.
    if (engine::isConfirmKey(name) && !draft_.asksLane()) {
        // The key is left unhandled for the main button that show() has set. While a lane is asked
        // there is no such button, and Enter goes on to take(), which refuses it as reserved.
        return false;
    }
    // Once the map is complete, further keys are swallowed without reaching the draft, so
    // answered() does not save a second time.
    if (!draft_.complete()) {
        answered(draft_.take(name));
    }
    return true;
}

void KeySettings::skip() {
    if (!closing_ && !draft_.asksLane() && !draft_.complete()) {
        answered(draft_.keepTheRest());
    }
}

void KeySettings::close() {
    if (closing_) {
        return;
    }
    // Set before the panel starts to leave, so that a second press does not call popDown() again
    // and late keys change nothing.
    closing_ = true;
    popDown();
}

void KeySettings::answered(const std::optional<KeyMapDraft::Refusal>& refusal) {
    // An accepted key clears the last refusal. finish() must come before show(), because
    // promptText() reads saveProblem_ to choose the closing prompt.
    message_->setString(refusal ? refusalText(*refusal) : "");
    if (draft_.complete()) {
        finish();
    }
    show();
}

void KeySettings::finish() {
    std::string why;
    // On failure the reason goes to stderr and into saveProblem_; the prompt tells the player only
    // that the map was not saved.
    if (!KeyLanes::keep(draft_.map(), &why)) {
        std::fprintf(stderr, "velnari: the key map is not saved: %s\n", why.c_str());
        saveProblem_ = why;
    }
}

void KeySettings::show() {
    for (size_t slot = 0; slot < KeyMapDraft::kSlots; ++slot) {
        const bool given = draft_.given(slot);
        // Once complete, asking() is kSlots, which matches no box, so all of them take the given
        // colour.
        boxes_[slot]->setColor(slot == draft_.asking() ? kAskedColour
                               : given                 ? kGivenColour
                                                       : kWaitingColour);
        const std::string& key = draft_.keyOf(slot);
        if (slot < KeyMapDraft::kLaneSlots) {
            keyLabels_[slot]->setString(key);
        } else {
            const size_t move = slot - KeyMapDraft::kLaneSlots;
            keyLabels_[slot]->setString(
                std::string(english_ ? kDirectionsEnglish[move] : kDirectionsJapanese[move]) + "\n" + key);
        }
        keyLabels_[slot]->setTextColor(given || slot == draft_.asking() ? kGivenKeyColour
                                                                        : kWaitingKeyColour);
    }
    prompt_->setString(promptText());
    const bool asksMove = !draft_.asksLane() && !draft_.complete();
    note_->setString(draft_.complete() ? ""
                     : asksMove        ? (english_ ? "Skip (Enter) keeps the other flicks' keys."
                                                   : "スキップ（Enter）で残りのフリックはそのまま。")
                     : english_        ? "Escape: cancel. Escape and Enter cannot be chosen."
                                       : "Escapeで取り消し。EscapeとEnterは選べません。");
    skipButton_->setVisible(asksMove);
    okButton_->setVisible(draft_.complete());
    // Enter presses the main button, so it has to follow the visible one; it is null while lanes
    // are asked.
    setMainButton(asksMove ? skipButton_ : draft_.complete() ? okButton_ : nullptr);
}

std::string KeySettings::slotName(size_t slot) const {
    if (slot < KeyMapDraft::kLaneSlots) {
        // Lanes are counted from 1 for the player: slot 0 is lane 1 and slot 4 is lane 5, while
        // slot 5 is the up flick.
        return (english_ ? "lane " : "レーン") + std::to_string(slot + 1);
    }
    const size_t move = slot - KeyMapDraft::kLaneSlots;
    return english_ ? filled("the {} flick", kDirectionsEnglish[move])
                    : filled("{}フリック", kDirectionsJapanese[move]);
}

std::string KeySettings::promptText() const {
    if (draft_.complete()) {
        if (!saveProblem_.empty()) {
            return english_ ? "In use now, but not saved." : "使いますが、保存できませんでした。";
        }
        return english_ ? "Saved: the next play uses these keys." : "保存しました。次のプレイから使います。";
    }
    // The complete case has returned above, so asking() is a real slot here, as slotName() needs
    // to index the direction names.
    return filled(english_ ? "Press the key for {}." : "{}のキーを押してください。",
                  slotName(draft_.asking()));
}

std::string KeySettings::refusalText(const KeyMapDraft::Refusal& refusal) const {
    switch (refusal.cause) {
        case KeyMapDraft::Refusal::Cause::Taken:
            return filled(english_ ? "{} is already the key of {}." : "{}はすでに{}のキーです。", refusal.key,
                          slotName(refusal.holder));
        case KeyMapDraft::Refusal::Cause::Reserved:
            return filled(english_ ? "{} stays Escape or Enter: choose another key."
                                   : "{}は選べません。EscapeとEnterはそのままです。",
                          refusal.key);
        case KeyMapDraft::Refusal::Cause::Unnamed:
            return english_ ? "That key has no name: choose another key."
                            : "このキーは選べません。別のキーを押してください。";
    }
    return {};
}
