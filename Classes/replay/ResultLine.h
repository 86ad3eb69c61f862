#pragma once

#include <string>

struct PlayResult;

// The line the game prints when a play's result is handed over: "RESULT " and the record as
// compact JSON, for tests and tools that run plays headless. After the counts come the hit notes'
// timing: "deviationMean" and "deviationSpread" (their mean and standard deviation in ms, later
// positive) and "early" and "late" (the judgements below perfect on either side); then "replay"
// names the replay kept for the play, and "music": false is added when the song bank could not be
// played.
class ResultLine {
  public:
    ResultLine() = delete;
    static std::string format(const PlayResult& result);
};
