/*
 * Builds the play field as a tree of sprites and animates it on request. init() adds the
 * background first, then the lane lights, the lanes and the judgement line pictures; after that
 * the lights, the pulse and the background change only through setLight(), waveBlink() and
 * changeColor(). A picture or animation that cannot be made leaves a null pointer or no child, and
 * the methods that use one check for it, so the field still works without it.
 */
#include "play/field/Core.h"

#include "engine/ProblemReport.h"
#include "engine/Utf8.h"

#include <string>

#include "anim/Player.h"
#include "anim/ResourceManager.h"
#include "engine/Action.h"
#include "play/field/Explode.h"
#include "play/field/LineLight.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {

constexpr const char* kBackgroundFile = "game/bg/bg.ssbp";
constexpr const char* kBackgroundDataSet = "bg";
constexpr float kJudgementLineY = lanes::kJudgementLineY;
constexpr float kLaneY = 568;
// A random source that keeps repeating itself must not hang the field: after this many draws
// the first number that is allowed is taken.
constexpr int kMaxDraws = 64;

}  // namespace

Core* Core::create() {
    return engine::makeAutoreleased<Core>();
}

bool Core::init() {
    if (!engine::Sprite::init()) {
        return false;
    }
    bridge_ = BridgeData::sharedData();
    setContentSize({640, 1136});
    setAnchorPoint({0.5f, 0.5f});

    createBackgroundPlayer();
    for (int i = 0; i < kLanes; ++i) {
        LineLight* light = LineLight::create();
        // A light that could not be made is stored as null, so getLight() returns null and
        // setLight() skips that lane.
        lights_[i] = light;
        if (!light) {
            continue;
        }
        light->setPosition(laneX(i), kJudgementLineY);
        // Anchored at the bottom centre, so the scaling in setLight() keeps the light's foot on
        // the judgement line.
        light->setAnchorPoint({0.5f, 0});
        light->setOpacity(0);
        addChild(light, 0);
    }
    auto addPicture = [this](const char* path, float x, float y) {
        engine::Sprite* sprite = engine::Sprite::create(path);
        if (sprite) {
            sprite->setPosition(x, y);
            addChild(sprite);
        }
        return sprite;
    };
    for (int i = 0; i < kLanes; ++i) {
        addPicture("game/lane.png", laneX(i), kLaneY);
    }
    if (engine::Sprite* line = addPicture("game/judgment03.png", 320, kJudgementLineY)) {
        line->setOpacity(160);
    }
    // The same picture as the dimmed line just added; this copy alone is scaled and faded by
    // waveBlink().
    pulse_ = addPicture("game/judgment03.png", 320, kJudgementLineY);
    addPicture("game/judgment02.png", 320, kJudgementLineY);
    for (int i = 0; i < kLanes; ++i) {
        addPicture("game/judgment01.png", laneX(i), kJudgementLineY);
    }
    return true;
}

LineLight* Core::getLight(int lane) const {
    // Lanes count from 1 and the array from 0: lane 3 is lights_[2], and lane 0 or 6 gives null.
    return lane >= 1 && lane <= kLanes ? lights_[lane - 1] : nullptr;
}

void Core::setLight(bool released, int lane) {
    LineLight* light = getLight(lane);
    // A repeated call for the same state must not restart the fade that is already running.
    if (!light || light->isReleased() == released) {
        return;
    }
    // A fade still running from the opposite state would fight the new one over opacity and scale.
    light->stopAllActions();
    light->setReleased(released);
    engine::ActionInterval* change =
        released
            ? engine::Spawn::create({engine::FadeOut::create(0.3f), engine::ScaleTo::create(0.3f, 1.0f)})
            : engine::Spawn::create({engine::FadeIn::create(0.03f), engine::ScaleTo::create(0.03f, 1.2f)});
    light->runAction(engine::EaseSineIn::create(change));
}

void Core::waveBlink(float v) {
    if (!pulse_) {
        return;
    }
    // Anything outside 0 to 1 (a NaN included) would overflow the opacity.
    if (!(v > 0)) {
        // The test is written as !(v > 0) because comparisons with NaN are false; v <= 0 would let
        // a NaN through.
        v = 0;
    } else if (v > 1) {
        v = 1;
    }
    // v = 0 gives scale 0.5 and opacity 55, v = 0.5 gives 1.25 and 155, v = 1 gives 2 and 255.
    pulse_->setScale(0.5f + 1.5f * v);
    pulse_->setOpacity(static_cast<uint8_t>(55 + 200 * v));
}

void Core::changeColor() {
    ++barCounter_;
    if (barCounter_ < kBarsPerChange) {
        return;
    }
    // Read before the switch, so that the new animation starts at the frame the old one had
    // reached.
    const int frame = backgroundFrame();
    const int next = pickAnimation();
    // The shift comes after the pick, which reads both fields. With last 5 and previous 2, a pick
    // of 9 leaves last 9 and previous 5.
    previousAnimation_ = lastAnimation_;
    lastAnimation_ = next;
    playBackground(next, frame);
    barCounter_ = 0;
}

// Picks an animation other than the last two. Random draws come first; if all of them fail, the
// lowest allowed number is taken, for example 3 when the last two were 1 and 2.
int Core::pickAnimation() const {
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        const int n = Vornix::getRand(1, kAnimations);
        if (n != lastAnimation_ && n != previousAnimation_) {
            return n;
        }
    }
    for (int n = 1; n <= kAnimations; ++n) {
        if (n != lastAnimation_ && n != previousAnimation_) {
            return n;
        }
    }
    return lastAnimation_;
}

void Core::createExplode(int kind, int pairNo, int judgeNo, engine::Vec2 point) {
    if (kind == terms::kHoldStart) {
        return;
    }
    Explode* effect = Explode::create(kind, pairNo, judgeNo);
    if (!effect) {
        return;
    }
    effect->setPosition(point);
    // Drawn above notes (6) and bar lines (4). No pointer is kept, because the effect removes
    // itself when its pictures have run.
    addChild(effect, kEffectZOrder);
}

// Background animation ------------------------------------------------------------------------

void Core::createBackgroundPlayer() {
    anim::ResourceManager& resources = anim::ResourceManager::instance();
    // Registered once per run; a missing or broken file leaves the field without a background.
    std::vector<anim::Problem> problems;
    if (!resources.find(kBackgroundDataSet) && !resources.addData(kBackgroundFile, &problems)) {
        // Only the first problem is reported, with its line number when that is above 0.
        const std::string why =
            problems.empty()
                ? std::string("cannot be read")
                : (problems.front().line > 0 ? "line " + std::to_string(problems.front().line) + ": "
                                             : std::string()) +
                      problems.front().message;
        engine::reportOnce(kBackgroundFile, std::string("the background animation ") + kBackgroundFile +
                                                ": " + engine::utf8Excerpt(why, 200) +
                                                "; the field has no background");
        return;
    }
    anim::Player* player = anim::Player::create();
    if (!player || !player->setData(kBackgroundDataSet)) {
        return;
    }
    // Set only once the data is in place, so a non-null player_ means there is a background to
    // play.
    player_ = player;
    player_->setPosition(320, 568);
    addChild(player_);
    // Number 1 matches the initial value of lastAnimation_, so the first change picks a different
    // one.
    playBackground(1, 0);
}

void Core::playBackground(int number, int startFrame) {
    if (player_) {
        player_->play("normal/" + std::to_string(number), 0, startFrame);
    }
}

int Core::backgroundFrame() const {
    return player_ ? player_->getFrameNo() : 0;
}
