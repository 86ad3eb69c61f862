#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace engine {
class Node;
}

// The scripted demo: the whole way a player takes, tapped through the director's touch path like
// a finger. It taps the title once the catalogue is in; a new player types a name and taps OK; on
// the music select screen it taps the first artist, their first song and Normal, then "Select"
// on the cover; the count-in and the play go on by themselves (the play with autoplay); on the
// result it taps the next button, and once the song list of the artist played is back the demo
// is over. It waits on every view long enough for its screenshot.
class DemoPlayer {
  public:
    static constexpr float kLingerSeconds = 1.5f;         // on each view before the next tap
    static constexpr float kResultSeconds = 4.0f;         // the rank is revealed, the buttons shown
    static constexpr float kStageGiveUpSeconds = 240.0f;  // a stage that never ends (the play too)
    static constexpr const char* kPlayerName = "Demo";
    static constexpr long kArtistRow = 0;
    static constexpr long kSongRow = 1;        // the first song, under the artist's header row
    static constexpr long kDifficultyRow = 2;  // Normal, under the song's header row

    // Drives the run from now on; `endsRun` ends the program when the demo is over (headless),
    // and with an error when a stage never ends.
    static void install(bool endsRun);
    // Told the name of each view the demo stops on within a screen ("MusicSelect-songs",
    // "MusicSelect-difficulties", "MusicCover"), so that it can be pictured like a screen.
    static void setViewHandler(std::function<void(const std::string&)> handler);

    enum class Stage { WayIn, Choosing, Playing, Result, Back, Over };

    explicit DemoPlayer(bool endsRun) : endsRun_(endsRun) {}
    void frame(float dt);
    Stage getStage() const { return stage_; }

  private:
    void tapAt(float x, float y);
    void tapNode(const engine::Node* node);
    void enter(Stage stage);
    // Reports a view the first time the demo stands on it; true once it has lingered there.
    bool linger(const std::string& view, float dt);
    void finish(int status, const char* why);

    bool endsRun_;
    Stage stage_ = Stage::WayIn;
    float stageTime_ = 0;
    std::chrono::steady_clock::time_point stageStarted_ = std::chrono::steady_clock::now();
    std::string view_;
    float viewTime_ = 0;
    bool typed_ = false;
    bool nextTapped_ = false;
    int liftTouch_ = -1;  // the finger to lift in the next frame
    float liftX_ = 0;
    float liftY_ = 0;
    int nextTouch_ = 0;
};
