/*
 * Shows the name popup to a player without a number and logs in one who has a number straight
 * away. In both cases the requests run in the LoginFlow, which calls back once the login is
 * confirmed; the screen then changes the music and leaves after a short delay. Two flags, never
 * reset, let OK and the departure each take effect only once.
 */
#include "online/Login.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "kit/PanelParts.h"
#include "kit/ScreenChange.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {

// Offsets from the popup's centre, except for the OK button, which is placed by a share of the
// height.
constexpr float kHeadingRise = 156;
constexpr float kNoteDrop = 11;
constexpr float kBoxRise = 81;
constexpr engine::Size kBoxSize{420, 80};
constexpr float kOkHeightShare = 0.22f;
constexpr float kOkDrop = 13;
constexpr int kOkMenuDepth = 10;

constexpr const char* kDefaultNameJapanese = "「user」で登録しました。名前は「その他」で変更できます";
constexpr const char* kDefaultNameEnglish = "Registered as \"user\"; change the name under Others.";

}  // namespace

engine::Scene* Login::scene() {
    return sceneWith<Login>();
}

Login* Login::create() {
    return engine::makeAutoreleased<Login>();
}

bool Login::init() {
    if (!XTLayer::init()) {
        return false;
    }
    listenTouchesAllAtOnce();
    flow = LoginFlow::create();
    // Set before login() is called, because the flow invokes it when the confirming reply arrives.
    flow->setOnLoggedIn([this] { leaveForMusicSelect(); });
    // Number 0 means not registered yet. A registered player gets no popup, and the music plays on
    // until the screen leaves.
    if (bridge->getPlayerNumber() != 0) {
        login();
    } else {
        criadx2le::stop(bridge->getMusicPlaybackId());
        nameEntry();
    }
    return true;
}

// Builds the popup and its controls. Positions are relative to the host that controlsHost returns,
// around the centre it fills in.
void Login::nameEntry() {
    const float w = winSize.width;
    const float h = winSize.height;
    PanelParts::picture(this, "res/background_entrance.jpg", {w / 2, h / 2});
    popup = PanelParts::picture(this, "res/popup_enterusername.png", {w / 2, h / 2}, 1);
    engine::Vec2 centre;
    engine::Node* host = PanelParts::controlsHost(this, popup, winSize, centre);
    const bool japanese = bridge->getLanguage() == 0;

    PanelParts::picture(
        host, japanese ? "res/jpn_character_enterusername.png" : "res/eng_character_enterusername.png",
        {centre.x, centre.y + kHeadingRise}, 2);
    note = engine::Label::createWithTTF(japanese ? "最大12文字" : "Maximum 12 characters", fontFile,
                                        largeFontSize);
    if (note) {
        note->setPosition(centre.x, centre.y - kNoteDrop);
        host->addChild(note, 2);
    }

    editBox = engine::EditBox::create(kBoxSize, "res/80.png");
    editBox->setFont(fontFile, largeFontSize);
    editBox->setPlaceHolder("User Name");
    editBox->setPlaceholderFont(fontFile, largeFontSize);
    editBox->setText("");
    editBox->setMaxLength(kMaxNameLength);
    editBox->setInputMode(engine::EditBox::InputMode::SingleLine);
    editBox->setReturnType(engine::EditBox::ReturnType::Done);
    editBox->setTextHorizontalAlignment(engine::TextAlign::Center);
    // Makes the return key report to editBoxReturn, which stores the name but registers nothing;
    // that takes OK.
    editBox->setDelegate(this);
    editBox->setPosition(centre.x, centre.y + kBoxRise);
    host->addChild(editBox, 3);

    okButton = PanelParts::captionButton("res/button_common.png", "OK", fontFile, largeFontSize,
                                         [this](engine::Ref* sender) { okPressed(sender); });
    if (okButton) {
        // A popup 400 high puts the button at 400 × 0.22 - 13 = 75. Without the picture the window
        // height stands in.
        const float hostHeight = popup ? popup->getContentSize().height : h;
        okButton->setPosition(centre.x, hostHeight * kOkHeightShare - kOkDrop);
        okMenu = engine::Menu::create({okButton});
        // With the menu at the origin, the button's position counts in the host's coordinates.
        okMenu->setPosition(0, 0);
        host->addChild(okMenu, kOkMenuDepth);
        // Lets Enter press OK as a finger would.
        setMainButton(okButton);
    }
}

void Login::editBoxReturn(engine::EditBox* box) {
    bridge->setUserName(box->getText());
}

void Login::okPressed(engine::Ref* sender) {
    // A second tap would send a second registration.
    if (okTapped) {
        return;
    }
    okTapped = true;
    buttonMotion(sender);
    // Text typed but not yet confirmed with the return key counts too.
    if (editBox) {
        if (editBox->isEditing()) {
            editBox->closeKeyboard();
        }
        bridge->setUserName(editBox->getText());
    }
    // Filled in here because the flow's userEntry sends the name as it stands; only its start()
    // supplies a default.
    if (bridge->getUserName().empty()) {
        bridge->setUserName(LoginFlow::kDefaultName);
        tellDefaultName();
    }
    userEntry();
}

// A player who typed nothing should not wonder where the name "user" came from, nor how to
// change it; the line stays on the popup until the screen leaves.
void Login::tellDefaultName() {
    if (!note) {
        return;
    }
    // The message is longer than the length hint it replaces, hence the smaller size.
    note->setFontSize(smallFontSize);
    note->setString(bridge->getLanguage() == 0 ? kDefaultNameJapanese : kDefaultNameEnglish);
}

// Starts the whole chain: after a successful registration the flow itself fetches the number and
// logs in.
void Login::userEntry() {
    flow->userEntry();
}

void Login::getUserEntryNo() {
    flow->getUserEntryNo();
}

void Login::login() {
    flow->login();
}

// The flow ignores a reply that comes while it is not logging in.
void Login::loginRequest(engine::HttpClient* client, engine::HttpResponse* response) {
    flow->loginRequest(client, response);
}

// Runs as the flow's callback, after the server has confirmed the player's number.
void Login::leaveForMusicSelect() {
    if (leaving) {
        return;
    }
    leaving = true;
    criadx2le::stop(bridge->getPreviewPlaybackId());
    // Stopped before the next line overwrites the id, which is needed to stop this playback.
    criadx2le::stop(bridge->getMusicPlaybackId());
    bridge->setMusicPlaybackId(criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic));
    // The delay is an action of this layer, and the callback captures nothing from it.
    runAction(engine::Sequence::create({engine::DelayTime::create(kLeaveDelay), engine::CallFunc::create([] {
                                            changeScreen(ScreenChange::MusicSelectAfterLogin);
                                        })}));
}
