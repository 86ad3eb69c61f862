#pragma once

#include <cstdint>

// The play's numbers, each named once with the value that charts, save files, server records and
// sound banks store. Use the names: swapping two of these must not compile into a silent fault.
namespace terms {

// Note kinds, as chart rows and the play's note list carry them.
constexpr int kTap = 1;
constexpr int kFlickUp = 2;
constexpr int kFlickDown = 3;
constexpr int kFlickLeft = 4;
constexpr int kFlickRight = 5;
constexpr int kHoldStart = 6;
constexpr int kRelease = 7;

constexpr bool isFlick(int kind) {
    return kind >= kFlickUp && kind <= kFlickRight;
}

// The lanes, numbered 1 to kLanes from the left.
constexpr int kLanes = 5;

// Flick directions as the flick judging takes them, in the order of the flick kinds.
constexpr int kDirectionUp = 1;
constexpr int kDirectionDown = 2;
constexpr int kDirectionLeft = 3;
constexpr int kDirectionRight = 4;

constexpr int flickDirectionOf(int flickKind) {
    return flickKind - kFlickUp + kDirectionUp;
}

// Judgement grades of a note.
constexpr int kMiss = 0;
constexpr int kGood = 1;
constexpr int kGreat = 2;
constexpr int kPerfect = 3;

// A play's points: every note's share adds up to exactly this.
constexpr uint64_t kMaxScore = 1000000;

// Clear states of a play's result record.
constexpr int kClearNoResult = 1;
constexpr int kClearPlayed = 2;
constexpr int kClearCleared = 3;
constexpr int kClearFullChain = 6;

// The sound wrapper's players; bank slot i belongs to player i.
constexpr int kSongPlayer = 0;
constexpr int kMusicPlayer = 1;
constexpr int kEffectPlayer = 2;
constexpr int kTouchPlayer = 3;

// Cues of the shared effect bank (the song bank has only cue 0, the whole song).
constexpr int kSongCue = 0;
constexpr int kCueTitleTap = 1;
constexpr int kCueButton = 2;
constexpr int kCuePanel = 3;
constexpr int kCueTab = 4;
constexpr int kCueStart = 5;
constexpr int kCuePlayEnd = 6;
constexpr int kCueRank = 7;
constexpr int kCueMenuMusic = 8;
constexpr int kCueTitleMusic = 9;
constexpr int kCueTouchFirst = 100;  // the three touch sounds are 100, 101 and 102
constexpr int kCueTouchLast = 102;

// Playback status of a cue.
constexpr int kStatusPreparing = 1;
constexpr int kStatusPlaying = 2;
constexpr int kStatusRemoved = 3;

// The chart's time unit: 2400 counts a beat, 9600 a 4/4 bar.
constexpr int kCountsPerBeat = 2400;
constexpr int kCountsPerBar = 4 * kCountsPerBeat;

// Difficulties.
constexpr int kEasy = 1;
constexpr int kNormal = 2;
constexpr int kHard = 3;

// "Easy", "Normal" or "Hard"; any value but Normal and Hard reads as Easy.
constexpr const char* difficultyName(int difficulty) {
    return difficulty == kNormal ? "Normal" : difficulty == kHard ? "Hard" : "Easy";
}

}  // namespace terms
