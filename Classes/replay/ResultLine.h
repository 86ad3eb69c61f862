#pragma once

#include <string>

struct PlayResult;

// The line the game prints when a play's result is handed over: "RESULT " and the record as
// compact JSON, for tests and tools that run plays headless; "replay" names the replay kept for the
// play, and "music": false is added when the song bank could not be played.
class ResultLine {
  public:
    ResultLine() = delete;
    static std::string format(const PlayResult& result);
};
