#include "replay/ResultLine.h"

#include <cstdio>

#include "replay/PlayResult.h"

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
