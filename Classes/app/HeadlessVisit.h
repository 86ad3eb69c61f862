#pragma once

#include <chrono>
#include <string>

// What a headless run that is not a play does: it walks in as a new player would. Once the
// catalogue update is through it taps the title; on the name popup it taps OK (the name stays
// "user"); a registered player is logged in by the tap alone. The run ends a moment after the
// music select screen has come, so its screenshot is taken; one that cannot get in (no server,
// a newer app version on it) ends with status 1 after a minute of frames, saying why and how
// long that took in real time (a frame may wait long for a slow server).
class HeadlessVisit {
  public:
    static constexpr float kGiveUpSeconds = 60;
    static constexpr float kLingerSeconds = 1.5f;

    static void install();

  private:
    HeadlessVisit() = default;
    void frame(float dt);
    void tapAt(float x, float y);
    void giveUp();

    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    float elapsed_ = 0;
    float atSelect_ = 0;
    int liftTouch_ = -1;  // the finger to lift in the next frame
    float liftX_ = 0;
    float liftY_ = 0;
    int nextTouch_ = 0;
};
