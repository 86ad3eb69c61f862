/*
 * Tests a reported play against the catalogue and its own numbers, returning the first rule it
 * breaks; the order matters, since the song must exist and diff be in range before noteCounts is
 * indexed.
 */
#include "rules/ResultRules.h"

namespace server {

std::optional<std::string> implausibility(const PlayResult& r, const Catalogue& catalogue) {
    const Catalogue::Song* song = catalogue.song(r.mid);
    if (!song) {
        return "no such song";
    }
    if (r.diff < 1 || r.diff > Catalogue::kDifficulties) {
        return "no such difficulty";
    }
    if (r.score < 0 || r.score > kMaxScore) {
        return "score out of range";
    }
    for (const int64_t count : {r.total, r.perfect, r.great, r.good, r.miss, r.chain}) {
        if (count < 0) {
            return "negative count";
        }
    }
    // 10 perfect, 5 great and 2 good need a total of 42.
    if (r.total != 3 * r.perfect + 2 * r.great + r.good) {
        return "judge total does not match the counts";
    }
    const auto& notes = song->noteCounts[r.diff - 1];
    if (notes && r.perfect + r.great + r.good + r.miss != *notes) {
        return "counts do not add up to the chart's notes";
    }
    // A miss cannot extend a chain, so those 17 hits are its limit.
    if (r.chain > r.perfect + r.great + r.good) {
        return "chain longer than the notes hit";
    }
    if (r.clear != kClearPlayed && r.clear != kClearCleared && r.clear != kClearFullChain) {
        return "no such clear state";
    }
    return std::nullopt;
}

}  // namespace server
