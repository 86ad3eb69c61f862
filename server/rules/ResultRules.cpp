/*
 * Tests a result against the catalogue and against itself, and returns the first reason it fails.
 * The order matters: the difficulty is checked before it indexes noteCounts, and the counts are
 * known to be non-negative before they are compared as sums.
 */
#include "rules/ResultRules.h"

namespace server {

std::optional<std::string> implausibility(const PlayResult& r, const Catalogue& catalogue) {
    const Catalogue::Song* song = catalogue.song(r.mid);
    if (!song) {
        return "no such song";
    }
    if (!terms::isDifficulty(r.diff)) {
        return "no such difficulty";
    }
    if (r.score < 0 || r.score > kMaxScore) {
        return "score out of range";
    }
    // Without this, 110 perfect and -10 miss would pass for a chart of 100 notes.
    for (const int64_t count : {r.total, r.perfect, r.great, r.good, r.miss, r.chain}) {
        if (count < 0) {
            return "negative count";
        }
    }
    if (r.total != terms::judgeTotalOf(r.perfect, r.great, r.good)) {
        return "judge total does not match the counts";
    }
    const auto& notes = song->noteCounts[r.diff - 1];
    if (notes && r.perfect + r.great + r.good + r.miss != *notes) {
        return "counts do not add up to the chart's notes";
    }
    if (r.chain > r.perfect + r.great + r.good) {
        return "chain longer than the notes hit";
    }
    if (!terms::isCountingClear(r.clear)) {
        return "no such clear state";
    }
    return std::nullopt;
}

}  // namespace server
