/*
 * Builds a note sprite from its chart data, moves it down its lane as the chart count advances,
 * and draws the hold bar and the fades. create runs init, which picks the picture by kind and
 * works out the entry count, the path and the first timing windows. A hold's two notes are then
 * joined: noteChange turns the later one into the end, and connectNote gives it to the start. From
 * there noteUpdate reads the hold, judgePermit and window values that showState copies in from the
 * play core, so a frame drawn before showState uses the previous state.
 */
#include "charts/Note.h"

#include <algorithm>
#include <cmath>

#include "shared/BridgeData.h"
#include "shared/GameTerms.h"

namespace {

constexpr float kEntryY = 1074.0f;
constexpr float kJudgeLineY = lanes::kJudgementLineY;
constexpr float kLowestY = -100.0f;
constexpr int kFadeStep = 32;
constexpr int kFadedOpacity = 64;

float laneX(int line) {
    return lanes::centreX(line);
}

// One frame of the fade after a note's time: 32 less, never below 64.
uint8_t fadedOnce(uint8_t opacity) {
    // Worked out as int, so a low opacity cannot wrap around in uint8_t. From 255 the steps are
    // 223, 191, 159, 127, 95, and then 63, which is raised to 64.
    const int next = opacity - kFadeStep;
    return static_cast<uint8_t>(next < kFadedOpacity + 1 ? kFadedOpacity : next);
}

}  // namespace

Note* Note::create(int noteNo, int line, int64_t endCount, int kind, int pairNo, int split, float speed,
                   float bpm, int barIndex, int position) {
    return engine::makeAutoreleased<Note>(noteNo, line, endCount, kind, pairNo, split, speed, bpm, barIndex,
                                          position);
}

int64_t Note::entryCount(int64_t endCount, float speed) {
    // The rate divides the bar, so at speed 2 a note enters half a bar before its time, and at 0.5
    // two bars before.
    return static_cast<int64_t>(static_cast<float>(endCount) -
                                static_cast<float>(terms::kCountsPerBar) / speed);
}

engine::Vec2 Note::judgementPoint(int line) {
    return {laneX(line), kJudgeLineY};
}

const char* Note::imageFor(int kind) {
    switch (kind) {
        case terms::kTap:
            return "game/1.png";
        case terms::kFlickUp:
        case terms::kFlickDown:
        case terms::kFlickLeft:
        case terms::kFlickRight:
            return "game/2.png";
        case terms::kHoldStart:
            return "game/6.png";
        case terms::kRelease:
            return "game/7.png";
        // A kind without a picture gives nullptr, which makes init fail and NotePictures refuse
        // the kind.
        default:
            return nullptr;
    }
}

float Note::rotationFor(int kind) {
    switch (kind) {
        case terms::kFlickDown:
            return 180.0f;
        case terms::kFlickLeft:
            return 270.0f;
        case terms::kFlickRight:
            return 90.0f;
        // The arrow picture points up, so kFlickUp needs no turn and shares 0 with the kinds that
        // are not flicks.
        default:
            return 0.0f;
    }
}

bool Note::init(int noteNo_, int line_, int64_t endCount_, int kind_, int pairNo_, int split_, float speed_,
                float bpm_, int barIndex_, int position_) {
    designSize = {640, 1136};
    bridge = BridgeData::sharedData();
    basePerfect = TimingWindows::kBasePerfect;
    baseGreat = TimingWindows::kBaseGreat;
    baseGood = TimingWindows::kBaseGood;
    // The base windows hold at 100 bpm; 150 bpm gives a rate of 1.5. computeWindows reads this
    // rate and the three bases, so they are set before it is called.
    judgementRate = bpm_ * 0.01f;
    moveCount = terms::kCountsPerBar;
    speed = speed_;
    bpm = bpm_;
    noteNo = noteNo_;
    endCount = endCount_;
    line = line_;
    kind = kind_;
    pairNo = pairNo_;
    split = split_;
    barIndex = barIndex_;
    position = position_;
    computeWindows();

    const char* image = imageFor(kind);
    if (image == nullptr || !initWithFile(image)) {
        return false;
    }
    setRotation(rotationFor(kind));

    startCount = entryCount(endCount, speed);
    startPoint = {laneX(line), kEntryY};
    endPoint = judgementPoint(line);
    // noteUpdate divides by this span to turn a chart count into progress along the path.
    travelCounts = static_cast<double>(endCount - startCount);

    if (kind == terms::kHoldStart) {
        // The bar grows upward from the note's centre toward its end note.
        if (engine::Sprite* barPicture = engine::Sprite::create("game/9.png")) {
            holdBar = engine::ProgressTimer::create(barPicture);
        }
        if (holdBar != nullptr) {
            holdBar->setAnchorPoint({0.5f, 0.0f});
            // Only the height follows the percentage, and the midpoint at the bottom keeps the
            // lower edge fixed on the note's centre.
            holdBar->setBarChangeRate({0, 1});
            holdBar->setMidpoint({0, 0});
            // The size is that of the loaded picture, so this has to come after initWithFile.
            const engine::Size size = getContentSize();
            holdBar->setPosition(size.width * 0.5f, size.height * 0.5f);
            holdBar->setPercentage(100);
            addChild(holdBar, -1);
        }
        setCascadeOpacityEnabled(true);
    }
    return true;
}

void Note::update(float) {}

void Note::computeWindows() {
    const TimingWindows w = TimingWindows{basePerfect, baseGreat, baseGood}.scaledBy(judgementRate);
    perfect = static_cast<int32_t>(w.perfect);
    great = static_cast<int32_t>(w.great);
    good = static_cast<int32_t>(w.good);
}

void Note::judgementChange(float newBpm) {
    if (newBpm == bpm) {
        return;
    }
    bpm = newBpm;
    judgementRate = bpm * 0.01f;
    computeWindows();
}

void Note::judgeNoEntry(int n) {
    // Keeps the highest number entered: after a 3, a 2 changes nothing. showState, in contrast,
    // overwrites judgeNo with the core's value even if it is lower.
    judgeNo = std::max(judgeNo, n);
}

void Note::holdNoEntry(int n) {
    holdJudgeNo = std::max(holdJudgeNo, n);
}

void Note::setHoldOpacity(uint8_t opacity) {
    setOpacity(opacity);
    if (holdBar != nullptr) {
        holdBar->setOpacity(opacity);
    }
    if (connectedNote != nullptr) {
        connectedNote->setOpacity(opacity);
    }
}

void Note::setOpenDel() {
    setHoldOpacity(kFadedOpacity);
    // With judgePermit off, noteUpdate no longer sets a held note back to 255, so the broken hold
    // stays faded.
    judgePermit = false;
    if (connectedNote != nullptr) {
        connectedNote->setJudgePermit(false);
    }
}

void Note::noteUpdate(int64_t now, float speedRate) {
    if (now < startCount) {
        return;
    }
    // Runs once, on the first frame at or after startCount.
    if (!start) {
        setVisible(true);
        start = true;
    }
    lastCount = now;
    if (speedRate != speed) {
        startCount =
            static_cast<int64_t>(static_cast<float>(endCount) - static_cast<float>(moveCount) / speedRate);
    }
    // A held start stops moving once its time has passed and keeps the height of its last move,
    // while its end note goes on falling and the bar shortens. Other notes run on past the
    // judgement line, with progress above 1, down to kLowestY.
    if (!(hold && endCount < now)) {
        const double progress = static_cast<double>(now - startCount) / travelCounts;
        float y = startPoint.y - (startPoint.y - endPoint.y) * static_cast<float>(progress);
        y = std::max(y, kLowestY);
        // Only the height is set here; x stays whatever the node already has, since init stores
        // startPoint without moving the note there.
        setPosition(getPositionX(), y);
    }
    if (kind == terms::kHoldStart && !isLoneHoldStart()) {
        if (holdBar != nullptr && connectedNote != nullptr) {
            // 100 percent stands for a distance of 2000: an end 500 above the start gives 25.
            holdBar->setPercentage((connectedNote->getPositionY() - getPositionY()) / 20.0f);
        }
        if (hold && judgePermit) {
            setHoldOpacity(255);
        }
        if (!hold && now >= endCount + good) {
            // The start went by without being held: start, bar and end fade out together.
            const uint8_t o = getOpacity();
            setHoldOpacity(o <= kFadedOpacity ? kFadedOpacity : static_cast<uint8_t>(o - kFadeStep));
        }
    }
    if (!hold && now >= endCount) {
        setOpacity(fadedOnce(getOpacity()));
    }
}

void Note::noteChange(Note& startNote) {
    if (startNote.getKind() != terms::kHoldStart) {
        return;
    }
    kind = terms::kRelease;
    if (holdBar != nullptr) {
        holdBar->removeFromParent();
        // The parent held the bar, so the pointer is cleared with the removal; noteUpdate and
        // setHoldOpacity test it before use.
        holdBar = nullptr;
    }
    // For the end of a hold, pairNo can carry a flick kind. It then replaces kRelease as the
    // note's kind, so the end counts as that flick from here on.
    if (terms::isFlick(pairNo)) {
        // A hold that ends in a flick: the release arrow points the flick's way.
        setTexture("game/8.png");
        kind = pairNo;
        setRotation(rotationFor(kind));
    } else {
        setTexture("game/7.png");
        setRotation(0);
    }
}

void Note::connectNote(Note& end) {
    connectedNote = &end;
}

void Note::holdTimeCal(int64_t count) {
    holdTime = count;
}

void Note::setScore(int points) {
    scoreVol = points;
}

void Note::showState(const PlayCore::NoteState& state) {
    // The windows come ready from the core, so computeWindows is not called. Storing the bpm as
    // well makes a later judgementChange with the same tempo return early and leave these windows
    // alone.
    perfect = static_cast<int32_t>(state.windows.perfect);
    great = static_cast<int32_t>(state.windows.great);
    good = static_cast<int32_t>(state.windows.good);
    if (state.bpm != bpm) {
        bpm = state.bpm;
        judgementRate = bpm * 0.01f;
    }
    judge = state.judged;
    judgeNo = state.judgeNo;
    flickJudge = state.flickJudge;
    touchID = state.touchId;
    touchSerial = state.touchSerial;
    touchStart = {state.touchStart.x, state.touchStart.y};
    hold = state.hold;
    holdJudgeNo = state.holdJudgeNo;
    open = state.open;
    judgePermit = state.judgePermit;
    comp = state.ended;
}
