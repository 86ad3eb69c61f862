/*
 * Folds a finished play into the saved list of clear records and looks up best scores in it.
 * withPlay finds the record to update, merged combines it with the new result, and the outcome is
 * a new list, so the saved one is never changed. withPlay and bestScore both let the last match
 * count, so they agree on a list that holds duplicates.
 */
#include "shared/ClearRecords.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

#include "rules/ResultContract.h"
#include "shared/BridgeData.h"

namespace {

int64_t numberOf(const engine::VariantMap& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() ? 0 : it->second.asInt64();
}

int intOf(const engine::VariantMap& record, const char* key) {
    return static_cast<int>(numberOf(record, key));
}

// The play count stops at the largest int rather than wrapping. A negative count on disk is one
// that wrapped in an older version: it had reached the limit.
int playsAfter(const engine::VariantMap& previous) {
    // The limit is held in 64 bits so that the comparison happens before anything is narrowed: 41
    // becomes 42, while 2147483647 stays as it is.
    constexpr int64_t kMaxPlays = std::numeric_limits<int>::max();
    const int64_t before = numberOf(previous, "play");
    if (before < 0 || before >= kMaxPlays) {
        return static_cast<int>(kMaxPlays);
    }
    return static_cast<int>(before + 1);
}

// Scores go into the record as decimal text; a negative one is written as "0".
std::string scoreText(int64_t score) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64_t>(std::max<int64_t>(score, 0)));
    return text;
}

}  // namespace

bool ClearRecords::matches(const engine::Variant& record, int songId, int difficulty) {
    const engine::VariantMap& map = record.asMap();
    return record.type() == engine::Variant::Type::Map && intOf(map, terms::field::kSong) == songId &&
           intOf(map, terms::field::kDifficulty) == difficulty;
}

engine::VariantMap ClearRecords::merged(const engine::VariantMap* previous, const PlayResult& r,
                                        int difficulty, int speed) {
    engine::VariantMap n;
    n[terms::field::kSong] = r.songId;
    n[terms::field::kDifficulty] = difficulty;
    n["speed"] = speed;
    n["note"] = r.noteCount;
    // The total and the four judgement counts are taken over as a set, so they always describe one
    // and the same play.
    const auto own = [&n, &r] {
        n[terms::field::kJudgeTotal] = r.judgeTotal;
        n[terms::field::kPerfect] = r.perfect;
        n[terms::field::kGreat] = r.great;
        n[terms::field::kGood] = r.good;
        n[terms::field::kMiss] = r.miss;
    };
    if (previous == nullptr) {
        own();
        n[terms::field::kClear] = r.clearState;
        n[terms::field::kChain] = r.maxChain;
        n[terms::field::kScore] = scoreText(static_cast<int64_t>(r.score));
        n["play"] = 1;
        return n;
    }
    const engine::VariantMap& p = *previous;
    // Only a larger judgement total replaces the set: with 900 saved, a play of 880 or another 900
    // leaves the saved counts in place.
    if (numberOf(p, terms::field::kJudgeTotal) < r.judgeTotal) {
        own();
    } else {
        for (const char* key : {terms::field::kJudgeTotal, terms::field::kPerfect, terms::field::kGreat,
                                terms::field::kGood, terms::field::kMiss}) {
            n[key] = intOf(p, key);
        }
    }
    // Clear state, chain and score each take their own maximum, so a record can mix plays: chain
    // 300 with score 9000, followed by chain 250 with score 9500, gives 300 and 9500.
    n[terms::field::kClear] = std::max(intOf(p, terms::field::kClear), r.clearState);
    n[terms::field::kChain] = std::max(intOf(p, terms::field::kChain), r.maxChain);
    n[terms::field::kScore] =
        scoreText(std::max(numberOf(p, terms::field::kScore), static_cast<int64_t>(r.score)));
    n["play"] = playsAfter(p);
    return n;
}

engine::VariantList ClearRecords::withPlay(const engine::VariantList& saved, const PlayResult& result,
                                           int difficulty, int speed) {
    const auto last = std::find_if(saved.rbegin(), saved.rend(), [&](const engine::Variant& record) {
        return matches(record, result.songId, difficulty);
    });
    // Points into `saved`, which stays untouched until the merge below has read it.
    const engine::Variant* previous = last == saved.rend() ? nullptr : &*last;
    engine::VariantList list;
    list.reserve(saved.size() + 1);
    for (const engine::Variant& record : saved) {
        // Compared by address, not by content, so only the record being updated is left out and
        // older duplicates stay.
        if (&record != previous) {
            list.push_back(record);
        }
    }
    list.emplace_back(merged(previous ? &previous->asMap() : nullptr, result, difficulty, speed));
    return list;
}

int64_t ClearRecords::bestScore(const engine::VariantList& saved, int songId, int difficulty) {
    int64_t best = 0;
    for (const engine::Variant& record : saved) {
        if (matches(record, songId, difficulty)) {
            // Overwritten on each match without comparing, which makes the last match win even if
            // an earlier one scored higher.
            best = numberOf(record.asMap(), terms::field::kScore);
        }
    }
    return best;
}
