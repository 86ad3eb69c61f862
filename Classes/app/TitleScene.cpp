/*
 * Shows the title, loads the stored player data and settings into the shared BridgeData, and leads
 * on to the login. The layer starts a catalogue update, and dataUpdate stays set until that update
 * reports back; taps are ignored until then, and tapped lets only one through. A known player gets
 * the login laid over the title, a new one a change of screen. Back opens the quit question
 * instead, as long as the title has not been tapped.
 */
#include "app/TitleScene.h"

#include <cstdio>

#include "app/QuitConfirm.h"
#include "engine/Action.h"
#include "engine/Application.h"
#include "engine/CredentialStore.h"
#include "engine/Director.h"
#include "engine/UserDefault.h"
#include "kit/PanelParts.h"
#include "kit/ScreenChange.h"
#include "online/Login.h"
#include "online/PlayerIdentity.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {

constexpr int64_t kSongAttackMs = 1000;
constexpr int64_t kSongReleaseMs = 500;
constexpr float kVersionLeftOfCentre = 300;
constexpr float kVersionBelowTop = 42;
constexpr float kTitleDrop = 43;
constexpr float kPromptDrop = 339;
constexpr float kNoticeHeight = 13;
constexpr int kDefaultVolume = 10;
constexpr const char* kInquiryKey = "inquiry";
constexpr int kQuitConfirmDepth = 30;  // over the catalogue update and its dialogs

}  // namespace

engine::Scene* TitleScene::scene() {
    return sceneWith<TitleScene>();
}

TitleScene* TitleScene::create() {
    return engine::makeAutoreleased<TitleScene>();
}

bool TitleScene::init() {
    if (!XTLayer::init()) {
        return false;
    }
    listenTouchesAllAtOnce();
    // The data comes first: dataCreate() picks the title picture by the language that dataLoad()
    // puts into the bridge.
    dataLoad();
    dataCreate();
    return true;
}

void TitleScene::dataLoad() {
    criadx2le::attackReleaseTime(terms::kSongPlayer, kSongAttackMs, kSongReleaseMs);
    criadx2le::attackReleaseTime(terms::kMusicPlayer, kSongAttackMs, kSongReleaseMs);
    criadx2le::attackReleaseTime(terms::kEffectPlayer, 0, 0);
    // The flag is cleared as the music starts, so a later title screen leaves the music alone
    // unless the flag has been set again.
    if (bridge->getTitleMusicPending()) {
        bridge->setTitleMusicPending(false);
        // The title music loops: whatever background music there was is stopped first.
        criadx2le::stop(bridge->getMusicPlaybackId());
        bridge->setMusicPlaybackId(criadx2le::playCueById(terms::kMusicPlayer, terms::kCueTitleMusic));
    }
    loadStoredData();
}

// A stored id always wins and fresh is then dropped, so the id stays the same from one start to
// the next. When there is no stored id and fresh is empty, nothing is written; the key stays free
// and the next start tries again.
std::string TitleScene::keptInquiryId(engine::UserDefault& settings, const std::string& fresh) {
    if (std::string stored = settings.getStringForKey(kInquiryKey); !stored.empty()) {
        return stored;
    }
    if (fresh.empty()) {
        std::fprintf(stderr,
                     "velnari: no secure random value could be had; the inquiry id is made at the next "
                     "start\n");
        return {};
    }
    settings.setStringForKey(kInquiryKey, fresh);
    settings.flush();
    return fresh;
}

void TitleScene::loadStoredData() {
    BridgeData* bridge = BridgeData::sharedData();
    engine::UserDefault& settings = engine::UserDefault::instance();
    Vornix::createFolder("save/");
    PlayerIdentity::load(*bridge, settings, engine::CredentialStore::instance());
    // Made anew on each load, unlike the inquiry id below, which is kept in the settings.
    bridge->setSessionCode(Vornix::createRandomString(kSessionCodeLength));

    bridge->setInquiryId(keptInquiryId(settings, Vornix::createRandomString(kInquiryIdLength)));

    const bool japaneseDevice = engine::Application::currentLanguage() == engine::Language::Japanese;
    // The device's language counts only while no choice is stored: 0 on a Japanese device, 1 on
    // any other.
    bridge->setLanguage(settings.getIntegerForKey("language", japaneseDevice ? 0 : 1));

    settings.setIntegerForKey("touchSound", 0);
    settings.flush();
    bridge->setTouchSound(settings.getIntegerForKey("touchSound"));
    bridge->setSoundVolume(settings.getIntegerForKey("soundVolume", kDefaultVolume));
    bridge->setTouchSoundNo(settings.getIntegerForKey("touchSoundNo", terms::kCueTouchFirst));
}

// Heights are measured from the bottom edge. On a screen 960 high the version stands at 918, the
// tap prompt at 480 - 339 = 141 and the notice at 13.
void TitleScene::dataCreate() {
    const float w = winSize.width;
    const float h = winSize.height;
    PanelParts::picture(this, "res/background_title.jpg", {w / 2, h / 2});
    if (auto* version = engine::Label::createWithTTF("Version : " + engine::Application::version(), fontFile,
                                                     smallFontSize)) {
        version->setAnchorPoint({0, 0});
        version->setPosition(w / 2 - kVersionLeftOfCentre, h - kVersionBelowTop);
        addChild(version, 1);
    }
    PanelParts::picture(this,
                        bridge->getLanguage() > 0 ? "res/eng_character_velnarimusic.png"
                                                  : "res/jpn_character_velnarimusic.png",
                        {w / 2, h / 2 - kTitleDrop}, 1);
    // Made empty and already blinking; the text comes with the end of the update. The headless run
    // takes an empty prompt as the sign that it is too early to tap.
    tapPrompt = engine::Label::createWithTTF("", fontFile, largeFontSize);
    if (tapPrompt) {
        tapPrompt->setPosition(w / 2, h / 2 - kPromptDrop);
        addChild(tapPrompt, 1);
        tapPrompt->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::FadeTo::create(kBlinkSeconds, 0), engine::FadeTo::create(kBlinkSeconds, 255)})));
    }
    if (auto* notice = engine::Label::createWithTTF(kNotice, fontFile, smallFontSize)) {
        notice->setAnchorPoint({0.5f, 0});
        notice->setPosition(w / 2, kNoticeHeight);
        addChild(notice, 1);
    }

    // Clearing the pointer is what opens the title to taps, so it has to happen whether or not
    // there is a prompt to fill.
    dataUpdate = DataUpdate::create([this](DataUpdate*) {
        dataUpdate = nullptr;
        if (tapPrompt) {
            tapPrompt->setString(bridge->getLanguage() == 0 ? "タップして入る" : "Tap to Enter");
        }
    });
    if (dataUpdate) {
        dataUpdate->setOpacity(0);
        dataUpdate->setPosition(0, -50);
        addChild(dataUpdate, 10);
        dataUpdate->runAction(dataUpdate->popUpNoSE());
    }
}

// True means that the question was opened; false leaves the press without effect here. The update
// is not asked about, so the player can quit while it is still running.
bool TitleScene::backWithoutButton() {
    // Once tapped, the title is on its way to the login.
    if (tapped) {
        return false;
    }
    QuitConfirm* ask = QuitConfirm::create();
    if (!ask) {
        return false;
    }
    ask->setOpacity(0);
    ask->setPosition(0, -50);
    addChild(ask, kQuitConfirmDepth);
    ask->runAction(ask->popUp());
    return true;
}

void TitleScene::xtTouchesBegan(engine::Vec2) {
    // The update layer takes the touches while it is up; this guards a tap that slips past.
    if (tapped || dataUpdate) {
        return;
    }
    // Set before anything else happens, so a second tap cannot start another login, and Back no
    // longer opens the quit question.
    tapped = true;
    bridge->setEffectPlaybackId(criadx2le::playCueById(terms::kEffectPlayer, terms::kCueTitleTap));
    // A player number other than 0 means a registered player: the login is laid over the title,
    // which stays the current scene. With 0 the login gets a screen of its own after kLoginDelay.
    if (bridge->getPlayerNumber() != 0) {
        if (Login* login = Login::create()) {
            login->setPosition(0, 0);
            addChild(login, 20);
        }
        return;
    }
    runAction(engine::Sequence::create({engine::DelayTime::create(kLoginDelay), engine::CallFunc::create([] {
                                            changeScreen(ScreenChange::LoginAfterTitle);
                                        })}));
}
