#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlayFixture.h"
#include "engine/NullRenderer.h"
#include "engine/Ref.h"

class GameScene;
class Note;

namespace playtest {

// Every picture and text "loads" as a small texture: the play's logic does not depend on what
// it looks like, and the tests do not depend on the packaged content being built.
class PictureFreeRenderer : public engine::NullRenderer {
  public:
    engine::TexturePtr loadTexture(const std::string& path) override;
    engine::TexturePtr renderText(const std::string& utf8, const engine::TextStyle& style) override;
};

// Plays in this process as the headless game does: each frame of 1/60 s advances the null sound
// output by 735 frames, then the director runs the automation, the scheduler, actions and
// per-frame hooks. The sound system starts once per process with the effect bank of the folder.
// A note as it ended: where and when it was to be hit, and its grade.
struct EndedNote {
    int noteNo = 0;
    int line = 0;
    int kind = 0;
    double timeMs = 0;  // the song position of its count
    int judgeNo = 0;
};

class PlayHarness {
  public:
    explicit PlayHarness(const std::filesystem::path& assets);
    ~PlayHarness();

    enum class Fingers { None, Autoplay, Script };
    // Opens a new play screen for the song record (JSON object) at a difficulty.
    void open(const std::string& songJson, int difficulty, Fingers fingers, const std::string& script = {});
    // The next open() plays this replay file back instead of a play.
    void watchNext(std::string replay) { watchNext_ = std::move(replay); }
    // One frame.
    void step();
    // One frame that advances the sound by `audioFrames` and the director by `dt` seconds, as a
    // window's frames on the wall clock do.
    void step(int audioFrames, float dt);
    // Frames until the result is handed over, at most `maxFrames`; false if it never was.
    bool runToResult(int maxFrames = 60 * 600);
    bool handedOver() const { return handedOver_; }
    Result result() const;
    // Every note that has ended in the play, in the order they ended.
    const std::vector<EndedNote>& endedNotes() const { return ended_; }

    GameScene* game() const;
    int64_t frames() const { return frames_; }
    // The grade of every note of the play in the order of the chart's lines (noteNo), once it
    // has been scored: 0 miss to 3 perfect, -1 for a note not scored yet. Empty before Play.
    std::vector<int> grades() const;

    // Writes the audio settings file sound/SoundGame.acf into a folder.
    static void writeSoundBase(const std::filesystem::path& dir);

  private:
    PictureFreeRenderer renderer_;
    std::filesystem::path data_;
    int hookId_ = 0;
    int64_t frames_ = 0;
    bool handedOver_ = false;
    std::vector<EndedNote> ended_;
    std::shared_ptr<void> automation_;
    std::string watchNext_;
};

}  // namespace playtest
