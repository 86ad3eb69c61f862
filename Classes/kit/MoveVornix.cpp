#include "kit/MoveVornix.h"

#include <algorithm>

engine::Sequence* MoveVornix::fade(float duration, int opacity) {
    // Clamped before the cast, since 300 would otherwise wrap to 44 in eight bits.
    const auto target = static_cast<uint8_t>(std::clamp(opacity, 0, 255));
    return engine::Sequence::create({engine::FadeTo::create(duration, target)});
}

engine::RepeatForever* MoveVornix::lampBlink(int type) {
    if (type != 4) {
        return engine::RepeatForever::create(
            engine::Sequence::create({engine::FadeOut::create(0.5f), engine::FadeIn::create(0.5f)}));
    }
    constexpr float kStep = 0.04f;
    // Every colour of the cycle, and every blend on the way between two of them, stands out on
    // the navy boards the rows lie on: the blue is a light one and the cycle ends on white, where
    // a pure blue and black all but vanished.
    constexpr engine::Color3B kCycle[] = {{0, 255, 255},  {0, 255, 0}, {255, 0, 255},  {255, 255, 0},
                                          {80, 150, 255}, {255, 0, 0}, {255, 255, 255}};
    std::vector<engine::FiniteTimeAction*> steps;
    for (const engine::Color3B c : kCycle) {
        steps.push_back(engine::TintTo::create(kStep, c));
    }
    return engine::RepeatForever::create(engine::Sequence::create(steps));
}
