#pragma once

#include <cstdint>

#include "engine/Geometry.h"
#include "engine/ProgressTimer.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "rules/PlayCore.h"
#include "rules/TimingWindows.h"
#include "shared/GameTerms.h"
#include "shared/Property.h"

class BridgeData;

// One note of the chart scrolling down its lane: 1 tap, 2 to 5 flicks (up, down, left, right),
// 6 hold start, 7 release. It moves with the chart count and, for a hold start, draws the bar up
// to its end note. Its judging is the play core's: the note shows the state the core gives it
// (showState), its timing windows and flags included.
class Note : public engine::Sprite {
  public:
    // nullptr when the note's picture cannot be loaded.
    static Note* create(int noteNo, int line, int64_t endCount, int kind, int pairNo, int split, float speed,
                        float bpm, int barIndex, int position);
    using engine::Sprite::init;
    bool init(int noteNo, int line, int64_t endCount, int kind, int pairNo, int split, float speed, float bpm,
              int barIndex, int position);

    // Notes are moved by the play screen, not by their own per-frame hook.
    void update(float dt) override;

    // One frame at chart position `now` with the scroll speed rate in force.
    void noteUpdate(int64_t now, float speedRate);
    // Makes this note the end of the hold that starts with `start`.
    void noteChange(Note& start);
    void connectNote(Note& end);
    void holdTimeCal(int64_t count);
    void setScore(int points);

    // Follows the tempo in force: new windows when bpm differs from the note's.
    void judgementChange(float bpm);
    void judgeNoEntry(int n);
    void holdNoEntry(int n);
    // A broken hold: start, bar and end faded to 64 and no longer judged.
    void setOpenDel();
    // Takes the play core's state of this note: its windows, grade and flags.
    void showState(const PlayCore::NoteState& state);
    int32_t getPlayIndex() const { return playIndex; }
    void setPlayIndex(int32_t index) { playIndex = index; }

    // The current windows; the bounds below are theirs around endCount, inclusive.
    TimingWindows windows() const { return {perfect, great, good}; }
    int64_t getPerfectMin() const { return endCount - perfect; }
    int64_t getPerfectMax() const { return endCount + perfect; }
    int64_t getGreatMin() const { return endCount - great; }
    int64_t getGreatMax() const { return endCount + great; }
    int64_t getGoodMin() const { return endCount - good; }
    int64_t getGoodMax() const { return endCount + good; }
    // For a hold start: where the good window around its end begins.
    int64_t getHoldFirst() const { return holdTime - good; }

    float getJudgementRate() const { return judgementRate; }
    Note* getConnectedNote() const { return connectedNote.get(); }
    engine::ProgressTimer* getHoldBar() const { return holdBar; }
    double getTravelCounts() const { return travelCounts; }
    int getBarIndex() const { return barIndex; }
    int getBarPosition() const { return position; }
    // A hold start that found no end: it is played, judged and scored as a tap.
    bool isLoneHoldStart() const { return kind == terms::kHoldStart && connectedNote == nullptr; }
    // The serial of the touch that engaged a flick (touch ids are reused, serials are not).
    uint64_t getTouchSerial() const { return touchSerial; }
    void setTouchSerial(uint64_t serial) { touchSerial = serial; }

    // The chart count at which a note of `endCount` enters the screen at the speed rate `speed`:
    // one 4/4 bar of counts, shortened by the rate, before its time.
    static int64_t entryCount(int64_t endCount, float speed);
    // Where a note of lane `line` meets the judgement line.
    static engine::Vec2 judgementPoint(int line);
    // The picture of a kind and its clockwise rotation; kinds 2 to 5 share the flick arrow.
    static const char* imageFor(int kind);
    static float rotationFor(int kind);

  protected:
    engine::Size designSize{640, 1136};
    BridgeData* bridge = nullptr;
    // A hold start owns its end: the play takes the end off the field when it is judged, which
    // may come before the start has ended, and the start still reads it until then. The end
    // never points back, so no cycle forms.
    engine::RefPtr<Note> connectedNote;
    engine::ProgressTimer* holdBar = nullptr;
    int64_t lastCount = 0;
    float judgementRate = 1.0f;
    double travelCounts = 0;
    int32_t basePerfect = TimingWindows::kBasePerfect;
    int32_t baseGreat = TimingWindows::kBaseGreat;
    int32_t baseGood = TimingWindows::kBaseGood;

    VELNARI_PROPERTY(int32_t, noteNo, NoteNo) = 0;
    VELNARI_PROPERTY(bool, start, Start) = false;
    VELNARI_PROPERTY(bool, stop, Stop) = false;
    VELNARI_PROPERTY(bool, judge, Judge) = false;
    VELNARI_PROPERTY(int32_t, judgeNo, JudgeNo) = 0;
    VELNARI_PROPERTY(int32_t, flickJudge, FlickJudge) = 0;
    VELNARI_PROPERTY(int32_t, touchID, TouchID) = 0;
    VELNARI_PROPERTY(bool, holdData, HoldData) = false;
    VELNARI_PROPERTY(bool, hold, Hold) = false;
    VELNARI_PROPERTY(int32_t, holdJudgeNo, HoldJudgeNo) = 0;
    VELNARI_PROPERTY(int64_t, holdTime, HoldTime) = 0;
    VELNARI_PROPERTY(bool, open, Open) = false;
    VELNARI_PROPERTY(int32_t, pairNo, PairNo) = 0;
    VELNARI_PROPERTY(bool, judgePermit, JudgePermit) = true;
    VELNARI_PROPERTY(engine::Vec2, startPoint, StartPoint) = {};
    VELNARI_PROPERTY(engine::Vec2, endPoint, EndPoint) = {};
    VELNARI_PROPERTY(engine::Vec2, touchStart, TouchStart) = {};
    VELNARI_PROPERTY(float, speed, Speed) = 1.0f;
    VELNARI_PROPERTY(float, bpm, Bpm) = 100.0f;
    VELNARI_PROPERTY(int32_t, line, Line) = 0;
    VELNARI_PROPERTY(int32_t, kind, Kind) = 0;
    VELNARI_PROPERTY(int32_t, split, Split) = 0;
    VELNARI_PROPERTY(int64_t, startCount, StartCount) = 0;
    VELNARI_PROPERTY(int64_t, endCount, EndCount) = 0;
    VELNARI_PROPERTY(int64_t, moveCount, MoveCount) = terms::kCountsPerBar;
    VELNARI_PROPERTY(int32_t, scoreVol, ScoreVol) = 0;
    VELNARI_PROPERTY(int32_t, perfect, perfect) = 0;
    VELNARI_PROPERTY(int32_t, great, Great) = 0;
    VELNARI_PROPERTY(int32_t, good, Good) = 0;
    VELNARI_PROPERTY(bool, comp, Comp) = false;

  private:
    int barIndex = 0;
    int position = 0;
    uint64_t touchSerial = 0;
    int32_t playIndex = -1;

    void computeWindows();
    // Sets this note, its hold bar and its end note to one opacity.
    void setHoldOpacity(uint8_t opacity);
};
