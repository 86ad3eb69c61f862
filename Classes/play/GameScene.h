#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "charts/BmsConverter.h"
#include "charts/ChartLoader.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Touch.h"
#include "engine/Variant.h"
#include "kit/XTLayer.h"
#include "play/ReplayDeck.h"
#include "play/TouchMoments.h"
#include "rules/PlayCore.h"
#include "rules/SongClock.h"
#include "shared/criadx2le.h"

class Core;
class GameOption;
class Judge;
class Note;
namespace engine {
class Label;
class MenuItem;
class ProgressTimer;
class Sprite;
}  // namespace engine

// The play screen: one play of one chart of one song.
//
// The chart side (conversion of the BMS file, the bar and tempo tables, notes and bar lines,
// the count/time conversion) comes from ChartLoader, whose members are this screen's own:
// barTable, tempoTable, chartRows, chartNotes, barList, offsetCounts, speedRate, currentBpm,
// plistContein, addBar, addNotes, createHold, getCountFromTime, showNote and the rest.
class GameScene : public XTLayer, public ChartLoader, private LaneInputView {
  public:
    static engine::Scene* scene();
    static GameScene* create();
    bool init() override;

    // ---- Chart: BMS conversion ------------------------------------------------------------
    // Converts the chart file into chartRows and loads them (plistContein). False when a pass
    // failed: the play then has no notes and no bar lines.
    bool load(const char* path);
    bool loadHeader(const std::string& path);
    bool loadBmsData(const std::string& path);
    static int getCommand(const char* line) { return BmsConverter::getCommand(line); }
    void bmsToPlistHeader() { bms.bmsToPlistHeader(); }
    void bmsToPlistBar(int barIndex, int channel, int numerator, int denominator) {
        bms.bmsToPlistBar(barIndex, channel, numerator, denominator);
    }
    void bmsToPlistBpm(int barIndex, int channel, int split, int position, float bpm) {
        bms.bmsToPlistBpm(barIndex, channel, split, position, bpm);
    }
    void bmsToPlistNotes(int barIndex, int channel, int value, int split, int position) {
        bms.bmsToPlistNotes(barIndex, channel, value, split, position);
    }
    void bpmOrderChange() { bms.bpmOrderChange(); }

    // The converter's state: tempoRows, bpmDefinitions, bmsBarCount, and what it refused.
    BmsConverter bms;
    // ---- end of Chart ---------------------------------------------------------------------

    // ---- Play: the screen, the frame loop, judgement and lane input ------------------------
  public:
    void update(float dt) override;
    void musicTimer(float dt);
    void moveNote();
    void timeBar();
    void endShow();
    void dataMove(bool noResult);

    // The judging is the play core's (playCore); these hand it one note and show what it decided.
    void judgement(Note& note);
    void tapJudge(Note& note);
    void flickJudge(Note& note, int direction);
    void holdJudge(Note& note);
    void openJudge(Note& note);
    // Scores the note at `index` in the play's order once it is due, and shows what it scored.
    void noteEnd(int32_t index);

    void xtTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void xtTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void xtTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event) override;

    void createBackGround();
    // The start button: loads the chart and starts the play.
    void gameStart(engine::Ref* sender);
    // The pause button: stops the song and opens the pause panel.
    void pausePressed(engine::Ref* sender);

    // Why a song record cannot be played (no numeric "id", no "bpm" from 0.01 to 9999); empty
    // when it can.
    static std::string refusalOf(const engine::VariantMap& song);
    // The grade of a count against a note's windows, bounds included: 3 perfect, 2 great, 1 good,
    // 0 outside them all.
    static int gradeOf(const Note& note, int64_t count);
    // Until the result screen exists, a handed-over result is printed as the RESULT line and
    // the run ends; tests that play in their own process take it here instead.
    static void setHandOverHandler(std::function<void()> handler);
    // Told of each note once it has ended and been scored, in the order notes end, with what its
    // judging reached: tests follow a play note by note here, where totals could hide two faults
    // that cancel out.
    static void setNoteEndObserver(
        std::function<void(const ChartNote&, const PlayCore::NoteState&)> observer);

    // Where the play is, read from its flags: the options before Play, the lead-in before the song
    // starts, playing until every note has ended, ending until the song is over and 500 ms more,
    // finishing until the result is handed over; paused while the pause panel is up; refused when
    // the song record cannot be played.
    enum class Phase { Options, LeadIn, Playing, Ending, Finishing, Paused, Refused };
    Phase phase() const;

    // What the automation and the tests look at.
    bool isRunning() const { return running; }
    bool isPlayStarted() const { return playStarted; }
    bool isMusicStarted() const { return musicStarted; }
    bool isEndShown() const { return endShown; }
    bool isFinishing() const { return finishing; }
    bool isRefused() const { return refused; }
    int64_t getNowCount() const { return nowCount; }
    int64_t getSequenceMs() const { return sequenceMs; }
    // The song position as the song reports it, before the device's latency is taken off: what
    // the player hears at the moment.
    int64_t getHeardMs() const { return sequenceMs + latencyMs; }
    int32_t getChain() const { return playCore.tally().chain; }
    float getGroove() const { return playCore.tally().groove; }
    const LaneInput& getLaneInput() const { return playCore.laneInput(); }
    const PlayCore& getPlayCore() const { return playCore; }
    // A replay played back rather than a play: its song positions and touches stand in for the
    // clock and the fingers.
    bool isWatchingReplay() const { return replayDeck.watching(); }
    engine::MenuItem* getStartButton() const { return startButton; }
    engine::MenuItem* getPauseButton() const { return pauseButton; }
    Core* getCore() const { return core; }

  private:
    void showLight(bool released, int lane) override;
    void showLaneLabel(int lane, const std::string& text) override;
    void showTouchLabel(int touchId, const std::string& text) override;
    void createLabels();
    void createStartButton();
    void showFieldMessage(const char* text, float aboveCentre);
    void buildRefusal(const std::string& why);
    void leave();
    void resumePlay();
    void handOver();

    // The steps between phases; each checks, in debug builds, that it starts where it may.
    void beginLeadIn();
    void pauseRun();
    void resumeRun();
    void startSong();
    void beginEnding();
    void beginFinishing();
    // The flags that no phase allows together stop a debug build.
    void checkPhase() const;
    // musicTimer's steps: whether the lead-in is over (starting the song when it is due), the clock
    // advanced to the song's position (true once the song is over), and the end of play.
    bool startSongWhenDue(float dt);
    bool advanceClock(float dt);
    void checkEnd(bool songOver, float dt);
    // A replay played back: takes the recorded frame (its touches delivered as the fingers' would
    // be); false once every frame has been played, and the play is then brought to its end.
    bool takeWatchedFrame();
    void endOfReplay();
    // Why the replay to be watched cannot be played on this chart; empty when it can.
    std::string startWatching();
    // A touch from the engine, taken now or, when it is timed, once the next frame has read the song.
    void touchLanes(engine::TouchPhase phase, int touchId, engine::Vec2 location, engine::InputTime time);
    // A touch handed to the play core (and the recording), at its own song position when it has one.
    void judgeTouch(engine::TouchPhase phase, int touchId, engine::Vec2 location,
                    std::optional<int64_t> ownMs);

    void noteShown(Note& note) override;
    // A note on the field once the count has reached its entry (its sprite made then), moved to
    // the count; nullptr while it is not shown.
    Note* showNoteOnEntry(size_t index);
    // Shows the core's state of a note after its rules have run; true when its hold broke then.
    void showJudging(Note& note, const PlayCore::FrameReport& report, size_t brokenBefore);
    // The chart's notes handed to the play core, in the play's note order.
    void loadPlayCore();

    PlayCore playCore{this};  // the judging, the lane input and the tally
    engine::Label* scoreLabel = nullptr;
    Core* core = nullptr;
    Judge* judgeDisplay = nullptr;
    engine::ProgressTimer* timeBarGauge = nullptr;
    engine::Sprite* timeCursor = nullptr;
    engine::ProgressTimer* grooveGauge = nullptr;
    engine::ProgressTimer* grooveOverflowGauge = nullptr;
    std::array<engine::Label*, LaneInput::kLanes> laneLabels{};
    std::array<engine::Label*, LaneInput::kTouchIds> touchLabels{};
    engine::MenuItem* startButton = nullptr;
    engine::MenuItem* pauseButton = nullptr;
    GameOption* option = nullptr;

    bool running = false;
    bool musicStarted = false;
    bool finishing = false;
    bool endShown = false;
    bool playStarted = false;
    bool refused = false;
    bool leaving = false;
    bool bankLoaded = false;
    int64_t nowCount = 0;
    int64_t elapsedMs = 0;
    int64_t endWaitMs = 500;
    int32_t startDelayMs = 2000;
    int32_t musicId = 0;
    uint32_t songPlaybackId = 0;
    criadx2le::CueInfo musicInfo{};
    int64_t sequenceMs = 0;
    // The device's latency, taken off the song position the play reads; a watched replay's frames
    // already have it.
    int64_t latencyMs = 0;
    int64_t musicLengthMs = 0;
    SongClock songClock;
    ReplayDeck replayDeck;
    TouchMoments touchMoments;
    const ReplayFrame* watchedFrame = nullptr;
    // ---- end of Play ----------------------------------------------------------------------
};
