#include "replay/ResultLine.h"

#include <cmath>
#include <cstdio>

#include "replay/PlayResult.h"
#include "rules/TimingRecord.h"

namespace {

// Milliseconds to the hundredth, never "-0.00": the line must read the same on every run and every
// machine, and a mean that rounds to nothing is nothing.
std::string millis(double ms) {
    const double hundredths = std::round(ms * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", hundredths == 0 ? 0.0 : hundredths / 100.0);
    return text;
}

}  // namespace

std::string ResultLine::format(const PlayResult& r) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "RESULT {\"songId\":%d,\"difficulty\":%d,\"clearState\":%d,\"score\":%llu,\"rank\":%d,"
                  "\"perfect\":%d,\"great\":%d,\"good\":%d,\"miss\":%d,\"maxChain\":%d,\"judgeTotal\":%d,"
                  "\"noteCount\":%d,\"noResult\":%s",
                  r.songId, r.difficulty, r.clearState, static_cast<unsigned long long>(r.score), r.rank,
                  r.perfect, r.great, r.good, r.miss, r.maxChain, r.judgeTotal, r.noteCount,
                  r.noResult ? "true" : "false");
    std::string text = line;
    const TimingSummary timing = TimingSummary::of(r.timing);
    text += ",\"deviationMean\":" + millis(timing.meanMs) +
            ",\"deviationSpread\":" + millis(timing.spreadMs) + ",\"early\":" + std::to_string(timing.early) +
            ",\"late\":" + std::to_string(timing.late);
    // The kept replay's name is made by the game (replays/play-NNNNNN-SONG-DIFF.vrp): nothing in it
    // needs escaping.
    if (!r.replayFile.empty()) {
        text += ",\"replay\":\"" + r.replayFile + "\"";
    }
    if (!r.musicPlayed) {
        text += ",\"music\":false";
    }
    return text + "}";
}
