/*
 * Offers retry, quit and resume over a paused play and carries out the first one chosen. Each
 * handler passes through choose() before it does anything, so a second press on any button has no
 * effect. Retry and quit cancel what the play screen has pending, silence the song and reset the
 * result before changing screen; resume runs the stored action and removes the panel.
 */
#include "play/panels/Pause.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "kit/PanelParts.h"
#include "kit/ScreenChange.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {
constexpr int kButtonZOrder = 10;
}  // namespace

Pause* Pause::create(Callback resume, int songPlaybackId, bool offerRetry) {
    return engine::makeAutoreleased<Pause>(std::move(resume), songPlaybackId, offerRetry);
}

bool Pause::init(Callback resume, int songPlaybackId, bool offerRetry) {
    if (!initPanel()) {
        return false;
    }
    resume_ = std::move(resume);
    songPlaybackId_ = static_cast<unsigned>(songPlaybackId);
    const float w = winSize.width;
    const float h = winSize.height;
    const bool english = bridge->getLanguage() > 0;

    addChild(PanelParts::shade(winSize));
    engine::Sprite* panel = PanelParts::picture(this, "res/popup_common01.png", {w / 2, h / 2});
    PanelParts::picture(this, english ? "res/eng_character_pause.png" : "res/jpn_character_pause.png",
                        {w / 2, h / 2 + 156});

    // Without the panel picture the buttons still have to be there, or a paused play could
    // only be resumed.
    engine::Vec2 centre;
    // Has to come before the buttons are placed, since it supplies the centre they are measured
    // from.
    engine::Node* host = PanelParts::controlsHost(this, panel, winSize, centre);
    retryButton_ =
        PanelParts::captionButton("res/button_common.png", english ? "Retry" : "リトライ", fontFile,
                                  largeFontSize, [this](engine::Ref* s) { retryPressed(s); });
    // Retry and quit stand 113 to either side of the centre, 226 apart.
    retryButton_->setPosition(centre.x - 113, centre.y);
    quitButton_ = PanelParts::captionButton("res/button_common.png", english ? "Quit" : "やめる", fontFile,
                                            largeFontSize, [this](engine::Ref* s) { quitPressed(s); });
    quitButton_->setPosition(centre.x + 113, centre.y);
    if (!offerRetry) {
        // A replay played back ends as it was played: it can only go on or be left.
        retryButton_->setVisible(false);
        // The button stays in the menu built below, so it is disabled as well as hidden.
        retryButton_->setEnabled(false);
        quitButton_->setPosition(centre.x, centre.y);
    }
    engine::Menu* choices = engine::Menu::create({retryButton_, quitButton_});
    choices->setPosition(0, 0);
    choices->setCascadeOpacityEnabled(true);
    host->addChild(choices, kButtonZOrder);

    resumeButton_ = engine::MenuItemImage::create("res/button_cancel.png", "res/button_cancel.png",
                                                  [this](engine::Ref* s) { resumePressed(s); });
    resumeButton_->setCascadeOpacityEnabled(true);
    resumeButton_->setPosition(w / 2 - 272, 48);
    // Resume hangs on the panel itself, not on the host of the other two, and is also registered
    // as the back button.
    engine::Menu* back = engine::Menu::create({resumeButton_});
    back->setPosition(0, 0);
    addChild(back, kButtonZOrder);
    setBackButton(resumeButton_);
    return true;
}

// True for the first call only. leaving_ is never set back, so one panel serves one choice.
bool Pause::choose() {
    if (leaving_) {
        return false;
    }
    leaving_ = true;
    return true;
}

void Pause::clearCurrentResult() {
    PlayResult& result = bridge->getCurrentResult();
    // result refers to the shared object, so both values must be copied out before it is
    // overwritten. Retry needs them to play the same song and difficulty again.
    const int songId = result.songId;
    const int difficulty = result.difficulty;
    result = PlayResult{};
    result.songId = songId;
    result.difficulty = difficulty;
}

// The play screen may still hold a delayed hand-over to the result screen, as an action or a
// timer; once the player has chosen to leave, nothing of the old play may fire any more.
void Pause::cancelPendingScreenActions() {
    // The pending work belongs to the parent, so a panel without one has nothing to cancel.
    if (engine::Node* screen = getParent()) {
        screen->stopAllActions();
        screen->unscheduleAllCallbacks();
    }
}

void Pause::retryPressed(engine::Ref* sender) {
    if (!choose()) {
        return;
    }
    buttonMotion(sender);
    cancelPendingScreenActions();
    clearCurrentResult();
    criadx2le::stopAll(terms::kSongPlayer);
    // Lifts the pause on the player so that the next song is not held. Stopping first keeps the
    // old song from sounding again at this point.
    criadx2le::pause(terms::kSongPlayer, 0);
    changeScreen(ScreenChange::PlayAgainAfterPause);
}

void Pause::quitPressed(engine::Ref* sender) {
    if (!choose()) {
        return;
    }
    buttonMotion(sender);
    cancelPendingScreenActions();
    criadx2le::stop(songPlaybackId_);
    criadx2le::stopAll(terms::kSongPlayer);
    criadx2le::pause(terms::kSongPlayer, 0);
    criadx2le::setVolume(terms::kTouchPlayer, 1.0f);
    // The song's cue data is released only after the stops above.
    criadx2le::releaseAcbFile(terms::kSongPlayer);
    clearCurrentResult();
    // clearCurrentResult keeps the song and difficulty, so quitting replaces them here with no
    // song and difficulty 1.
    bridge->getCurrentResult().songId = 0;
    bridge->getCurrentResult().difficulty = 1;
    // Preview and earlier menu music are stopped before the menu music starts, so they do not
    // overlap; the new playback id is stored so that it can be stopped later.
    criadx2le::stop(bridge->getPreviewPlaybackId());
    criadx2le::stop(bridge->getMusicPlaybackId());
    bridge->setMusicPlaybackId(criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic));
    changeScreen(ScreenChange::SongListAfterQuit);
}

void Pause::resumePressed(engine::Ref* sender) {
    if (!choose()) {
        return;
    }
    buttonMotion(sender);
    // With no action given, the panel just closes.
    if (resume_) {
        resume_();
    }
    runAction(engine::RemoveSelf::create());
}
