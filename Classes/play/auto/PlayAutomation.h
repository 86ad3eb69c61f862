#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Geometry.h"
#include "play/auto/AutoPlayer.h"
#include "play/auto/TouchScript.h"

class GameScene;

// Plays the play screen without a player, through the same touch path as a finger: before the
// song it closes the help panel if it is shown and presses Play one second after the play screen
// opens; during the song it feeds the touches of an input script, or those of the perfect player.
// Runs at the start of every frame, before any game code.
class PlayAutomation {
  public:
    enum class Fingers { None, Autoplay, Script };

    // Installs the automation on the director for the rest of the run.
    static void install(Fingers fingers, TouchScript script = {}, bool unattended = false);

    // Unattended (headless), a play that a finished script has left paused ends the run with an
    // error instead of waiting for ever.
    PlayAutomation(Fingers fingers, TouchScript script, bool unattended = false);
    void frame();

    // The notes of a loaded play as the perfect player sees them.
    static std::vector<AutoNote> notesOf(const GameScene& game);

  private:
    enum class Stage { Starting, Playing };

    void dispatch(const TouchEvent& event);
    void tap(engine::Vec2 location);
    // Before the song: closes the help panel if it is shown, then presses Play.
    void start(GameScene& game);
    void startPlaying(GameScene& game);

    Fingers fingers_;
    TouchScript script_;
    // One script for the whole run: a retry goes on with the events after it, so a script can
    // never replay itself for ever.
    size_t scriptNext_ = 0;
    bool unattended_ = false;
    int pausedFrames_ = 0;
    std::unique_ptr<AutoPlayer> autoPlayer_;

    uint64_t sceneChanges_ = UINT64_MAX;
    GameScene* game_ = nullptr;
    double openedAt_ = 0;
    Stage stage_ = Stage::Starting;
    double nextAttempt_ = 0;
    std::optional<engine::Vec2> tapToLift_;
};
