#include "play/field/Explode.h"

#include <vector>

#include "engine/Action.h"
#include "shared/GameTerms.h"

namespace {

// The effect pictures "game/effect/eN-F.png": N by what was hit, 1 for a tap like its kind.
constexpr int kFlickEffect = 2;
constexpr int kHoldEffect = 3;
constexpr int kHoldFlickEffect = 4;

// Flick arrows point up in the pictures; down, left and right turn them.
float rotationForFlick(int kind) {
    switch (kind) {
        case terms::kFlickDown:
            return 180;
        case terms::kFlickLeft:
            return 270;
        case terms::kFlickRight:
            return 90;
        default:
            return 0;
    }
}

}  // namespace

Explode* Explode::create(int kind, int pairNo, int judgeNo) {
    return engine::makeAutoreleased<Explode>(kind, pairNo, judgeNo);
}

std::string Explode::framePicture(int effect, int frame) {
    return "game/effect/e" + std::to_string(effect) + "-" + std::to_string(frame) + ".png";
}

float Explode::getStepSeconds() const {
    return effect_ == kFlickEffect || effect_ == kHoldFlickEffect ? 0.02f : 0.03f;
}

bool Explode::init(int kind, int pairNo, int /*judgeNo*/) {
    pairNo_ = pairNo;
    effect_ = kind;
    float rotation = rotationForFlick(kind);
    if (terms::isFlick(kind)) {
        effect_ = kFlickEffect;
    } else if (kind == terms::kHoldStart || kind == terms::kRelease) {
        effect_ = kHoldEffect;
    }
    // The flick that ends a hold carries its direction in pairNo.
    if (terms::isFlick(pairNo)) {
        effect_ = kHoldFlickEffect;
        if (pairNo != terms::kFlickUp) {
            rotation = rotationForFlick(pairNo);
        }
    }
    if (!engine::Sprite::initWithFile(framePicture(effect_, 1))) {
        return false;
    }
    setRotation(rotation);

    const float step = getStepSeconds();
    std::vector<engine::FiniteTimeAction*> steps;
    for (int frame = 2; frame <= kFrames; ++frame) {
        steps.push_back(engine::DelayTime::create(step));
        // A missing middle picture leaves the previous one up for another step.
        steps.push_back(
            engine::CallFunc::create([this, frame] { setTexture(framePicture(effect_, frame)); }));
    }
    steps.push_back(engine::DelayTime::create(step));
    steps.push_back(engine::RemoveSelf::create());
    runAction(engine::Sequence::create(steps));
    return true;
}
