/*
 * Runs a sprite through numbered pictures with one action sequence, started in init and ended by
 * the sprite removing itself.
 */
#include "play/field/ClearAnime.h"

#include "engine/Action.h"

ClearAnime* ClearAnime::create() {
    return engine::makeAutoreleased<ClearAnime>();
}

std::string ClearAnime::framePicture(int frame) {
    return "game/clear/" + std::to_string(frame) + ".png";
}

bool ClearAnime::init() {
    if (!engine::Sprite::init() || !setTexture(framePicture(1))) {
        return false;
    }
    auto* step = engine::Sequence::create(
        {engine::DelayTime::create(kStepSeconds), engine::CallFunc::create([this] { nextFrame(); })});
    // Picture 1 is already up, so 14 repeats reach picture 15; the last delay gives that one its
    // own 0.05 s, 0.75 s in total.
    runAction(
        engine::Sequence::create({engine::Repeat::create(step, kFrames - 1),
                                  engine::DelayTime::create(kStepSeconds), engine::RemoveSelf::create()}));
    return true;
}

void ClearAnime::nextFrame() {
    if (frame_ >= kFrames) {
        return;
    }
    ++frame_;
    // A missing picture keeps the previous one up; the timing does not change.
    setTexture(framePicture(frame_));
}
