#include "play/field/Explode.h"

#include <vector>

#include "engine/Action.h"

namespace {

// Flick arrows point up in the pictures; down, left and right turn them.
float rotationForDirection(int direction) {
    switch (direction) {
        case 3:
            return 180;
        case 4:
            return 270;
        case 5:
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
    return effect_ == 2 || effect_ == 4 ? 0.02f : 0.03f;
}

bool Explode::init(int kind, int pairNo, int /*judgeNo*/) {
    pairNo_ = pairNo;
    effect_ = kind;
    float rotation = rotationForDirection(kind);
    if (kind >= 2 && kind <= 5) {
        effect_ = 2;
    } else if (kind == 6 || kind == 7) {
        effect_ = 3;
    }
    // The flick that ends a hold carries its direction in pairNo.
    if (pairNo >= 2 && pairNo <= 5) {
        effect_ = 4;
        if (pairNo >= 3) {
            rotation = rotationForDirection(pairNo);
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
