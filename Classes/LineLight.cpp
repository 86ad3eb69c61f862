/*
 * A sprite whose picture is the lane effect, handed out autoreleased.
 */
#include "LineLight.h"

LineLight* LineLight::create() { return engine::makeAutoreleased<LineLight>(); }

bool LineLight::init() { return engine::Sprite::initWithFile("game/effect_lane.png"); }
