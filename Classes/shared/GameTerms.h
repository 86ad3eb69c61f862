#pragma once

#include <cstdint>

#include "rules/Terms.h"

// The game's numbers beyond the play's own (rules/Terms.h): the sound wrapper's players and cues,
// each named once with the value that sound banks store.
namespace terms {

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

// "Easy", "Normal" or "Hard"; any value but Normal and Hard reads as Easy.
constexpr const char* difficultyName(int difficulty) {
    return difficulty == kNormal ? "Normal" : difficulty == kHard ? "Hard" : "Easy";
}

}  // namespace terms
