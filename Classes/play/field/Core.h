#pragma once

#include <array>

#include "engine/Geometry.h"
#include "engine/Sprite.h"
#include "rules/Lanes.h"
#include "shared/GameTerms.h"

class BridgeData;
class LineLight;

namespace anim {
class Player;
}

// The play field: background animation, lanes, judgement line with its beat pulse, lane lights
// and hit effects. Notes (z-order 6) and bar lines (z-order 4) are its children too, so the
// field's coordinates are the design space of 640 x 1136 with the judgement line at y = 241.
class Core : public engine::Sprite {
  public:
    static constexpr int kLanes = terms::kLanes;
    static constexpr int kAnimations = 12;
    static constexpr int kBarsPerChange = 4;
    static constexpr int kNoteZOrder = 6;
    static constexpr int kBarZOrder = 4;
    static constexpr int kEffectZOrder = 10;

    static Core* create();
    bool init() override;

    // Lights lane 1 to 5 up (released false) or lets it fade (released true).
    void setLight(bool released, int lane);
    // v from 0 (on the beat) to 1 (half-way between beats).
    void waveBlink(float v);
    // One bar line has reached the judgement line; every fourth changes the background.
    void changeColor();
    // A hit effect at a note's end point; a hold start (kind 6) makes none.
    void createExplode(int kind, int pairNo, int judgeNo, engine::Vec2 point);

    LineLight* getLight(int lane) const;
    engine::Sprite* getPulse() const { return pulse_; }
    anim::Player* getBackgroundPlayer() const { return player_; }
    int getLastAnimation() const { return lastAnimation_; }
    int getPreviousAnimation() const { return previousAnimation_; }
    int getBarCounter() const { return barCounter_; }

    static float laneX(int index) { return lanes::centreX(index + 1); }

  private:
    void createBackgroundPlayer();
    void playBackground(int number, int startFrame);
    int backgroundFrame() const;
    int pickAnimation() const;

    anim::Player* player_ = nullptr;
    BridgeData* bridge_ = nullptr;
    std::array<LineLight*, kLanes> lights_{};
    engine::Sprite* pulse_ = nullptr;
    int lastAnimation_ = 1;
    int previousAnimation_ = 1;
    int barCounter_ = 0;
};
