#pragma once

#include <cstddef>
#include <cstdint>

// What a play's result is, as the game makes it and the game server checks it: the maximum score,
// the grades and what each weighs in the judge total, the clear states, the difficulties and the
// names of a submission's fields. The game and velnari-server both take them from here, so the
// server never refuses a real result for terms that drifted apart.
namespace terms {

// Judgement grades of a note.
constexpr int kMiss = 0;
constexpr int kGood = 1;
constexpr int kGreat = 2;
constexpr int kPerfect = 3;

// What a note of each grade adds to the judge total.
constexpr int64_t kPerfectWeight = 3;
constexpr int64_t kGreatWeight = 2;
constexpr int64_t kGoodWeight = 1;

constexpr int64_t judgeTotalOf(int64_t perfect, int64_t great, int64_t good) {
    return kPerfectWeight * perfect + kGreatWeight * great + kGoodWeight * good;
}

// A play's points: every note's share adds up to exactly this.
constexpr uint64_t kMaxScore = 1000000;

// Clear states of a play's result record. A result that counts (is saved and submitted) is
// played, cleared or full chain; no result is neither.
constexpr int kClearNoResult = 1;
constexpr int kClearPlayed = 2;
constexpr int kClearCleared = 3;
constexpr int kClearFullChain = 6;

constexpr bool isCountingClear(int64_t state) {
    return state == kClearPlayed || state == kClearCleared || state == kClearFullChain;
}

// Difficulties, kEasy to kHard.
constexpr int kEasy = 1;
constexpr int kNormal = 2;
constexpr int kHard = 3;
constexpr int kDifficulties = kHard;

constexpr bool isDifficulty(int64_t difficulty) {
    return difficulty >= kEasy && difficulty <= kHard;
}

// The fields of a result submission ("ranking.php") and of the saved clear records.
namespace field {
constexpr const char* kSong = "mid";
constexpr const char* kDifficulty = "diff";
constexpr const char* kClear = "clear";
constexpr const char* kScore = "score";
constexpr const char* kJudgeTotal = "total";
constexpr const char* kPerfect = "perfect";
constexpr const char* kGreat = "great";
constexpr const char* kGood = "good";
constexpr const char* kMiss = "miss";
constexpr const char* kChain = "chain";
// The play's replay, base64 of its file's bytes: what the server re-simulates the result from.
constexpr const char* kReplay = "replay";
}  // namespace field

// The largest replay a submission carries (a long Hard play takes a few kilobytes); as base64 it
// fits the submission's body limit with room for the result's fields.
constexpr size_t kMaxSubmittedReplayBytes = 192 * 1024;
constexpr size_t kMaxSubmissionBytes = 256 * 1024;

}  // namespace terms
