/*
 * Shows the artwork, starts the sound and then hands over to the play screen by way of flags. init
 * sets start_, the first update turns it into a timed wait, the end of the wait sets ready_, and
 * the next update asks for the screen change.
 */
#include "play/panels/MusicStart.h"

#include <cstdio>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "kit/PanelParts.h"
#include "kit/ScreenChange.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {}  // namespace

MusicStart* MusicStart::create() {
    return engine::makeAutoreleased<MusicStart>();
}

bool MusicStart::init() {
    if (!initPanel()) {
        return false;
    }
    const engine::Vec2 centre{winSize.width / 2, winSize.height / 2};

    engine::Sprite* black = engine::Sprite::createPlain({{0, 0}, winSize}, engine::Color3B::black());
    black->setPosition(centre);
    addChild(black);

    const engine::VariantMap song = bridge->getSelectMusic();
    // A key missing from the chosen song reads as 0.
    const auto field = [&song](const char* key) {
        const auto it = song.find(key);
        return it == song.end() ? 0 : it->second.asInt();
    };
    const int group = field("grp");
    const int art = field("art");
    artwork_ = PanelParts::picture(this, Vornix::largeArtworkPath(group, art), centre);

    startPlaybackId_ = criadx2le::playCueById(terms::kEffectPlayer, terms::kCueStart);
    start_ = true;
    scheduleUpdate();
    return true;
}

void MusicStart::update(float /*dt*/) {
    // The wait is counted from the first frame, not from init. Clearing the flag keeps later
    // frames from starting a second wait.
    if (start_) {
        start_ = false;
        // The callback only raises a flag, so the screen change is made from update and not from
        // inside a running action.
        runAction(engine::Sequence::create(
            {engine::DelayTime::create(kWaitSeconds), engine::CallFunc::create([this] { ready_ = true; })}));
    }
    if (ready_) {
        ready_ = false;
        // The panel keeps running while the fade plays; the play screen is asked for once.
        if (left_) {
            return;
        }
        left_ = true;
        changeScreen(ScreenChange::PlayAfterSongStart);
    }
}
