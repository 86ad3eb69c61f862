#pragma once

#include <cstddef>
#include <string>

// The replays kept in the data folder, under "replays/": the last plays, numbered in the order
// they were played ("play-000042-7-3.vrp" for song 7 on Hard), and the best play of each chart
// ("best-7-3.vrp", the play whose score the save data holds as that chart's best). Each is written
// to a temporary file and renamed over the old one, so no file is ever half written.
class KeptReplays {
  public:
    KeptReplays() = delete;

    static constexpr const char* kFolder = "replays/";
    static constexpr size_t kLastPlays = 20;

    // Keeps a play's replay among the last plays, dropping the oldest beyond kLastPlays, and as
    // the chart's best when it is. The file's path relative to the data folder, or "" when it could
    // not be written (said on stderr).
    static std::string keep(const std::string& replay, int songId, int difficulty, bool best);
    // The absolute path of a chart's best play; the file may not exist.
    static std::string bestPath(int songId, int difficulty);
    static bool hasBest(int songId, int difficulty);

  private:
    static std::string folder();
    static unsigned long nextNumber();
    static void dropOldest();
};
