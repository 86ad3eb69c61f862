#include "play/field/LineLight.h"

LineLight* LineLight::create() {
    return engine::makeAutoreleased<LineLight>();
}

// The sprite's own init would call back into this one through initWithFile; load by setTexture.
bool LineLight::init() {
    return engine::Sprite::init() && setTexture("game/effect_lane.png");
}
