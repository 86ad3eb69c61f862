#include "shared/ClearRecords.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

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
    constexpr int64_t kMaxPlays = std::numeric_limits<int>::max();
    const int64_t before = numberOf(previous, "play");
    if (before < 0 || before >= kMaxPlays) {
        return static_cast<int>(kMaxPlays);
    }
    return static_cast<int>(before + 1);
}

std::string scoreText(int64_t score) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64_t>(std::max<int64_t>(score, 0)));
    return text;
}

}  // namespace

bool ClearRecords::matches(const engine::Variant& record, int songId, int difficulty) {
    const engine::VariantMap& map = record.asMap();
    return record.type() == engine::Variant::Type::Map && intOf(map, "mid") == songId &&
           intOf(map, "diff") == difficulty;
}

engine::VariantMap ClearRecords::merged(const engine::VariantMap* previous, const PlayResult& r,
                                        int difficulty, int speed) {
    engine::VariantMap n;
    n["mid"] = r.songId;
    n["diff"] = difficulty;
    n["speed"] = speed;
    n["note"] = r.noteCount;
    const auto own = [&n, &r] {
        n["total"] = r.judgeTotal;
        n["perfect"] = r.perfect;
        n["great"] = r.great;
        n["good"] = r.good;
        n["miss"] = r.miss;
    };
    if (previous == nullptr) {
        own();
        n["clear"] = r.clearState;
        n["chain"] = r.maxChain;
        n["score"] = scoreText(static_cast<int64_t>(r.score));
        n["play"] = 1;
        return n;
    }
    const engine::VariantMap& p = *previous;
    if (numberOf(p, "total") < r.judgeTotal) {
        own();
    } else {
        for (const char* key : {"total", "perfect", "great", "good", "miss"}) {
            n[key] = intOf(p, key);
        }
    }
    n["clear"] = std::max(intOf(p, "clear"), r.clearState);
    n["chain"] = std::max(intOf(p, "chain"), r.maxChain);
    n["score"] = scoreText(std::max(numberOf(p, "score"), static_cast<int64_t>(r.score)));
    n["play"] = playsAfter(p);
    return n;
}

engine::VariantList ClearRecords::withPlay(const engine::VariantList& saved, const PlayResult& result,
                                           int difficulty, int speed) {
    const auto last = std::find_if(saved.rbegin(), saved.rend(), [&](const engine::Variant& record) {
        return matches(record, result.songId, difficulty);
    });
    const engine::Variant* previous = last == saved.rend() ? nullptr : &*last;
    engine::VariantList list;
    list.reserve(saved.size() + 1);
    for (const engine::Variant& record : saved) {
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
            best = numberOf(record.asMap(), "score");
        }
    }
    return best;
}
