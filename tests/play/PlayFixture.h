#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace playtest {

// The figures of a RESULT line.
struct Result {
    int64_t songId = 0, difficulty = 0, clearState = 0, score = 0, rank = 0;
    int64_t perfect = 0, great = 0, good = 0, miss = 0, maxChain = 0, judgeTotal = 0, noteCount = 0;
    bool noResult = false;
    std::string line;  // the whole line, "RESULT " included
};

// What one run of the game printed.
struct PlayRun {
    int status = -1;
    std::string out;
    std::string err;
    std::optional<Result> result;  // from the RESULT line, when there was one
};

// An assets folder for plays with charts, song banks and a catalogue of the test's own, and, for
// runs of the program, links to the packaged pictures, fonts and sounds. Removed at the end.
class PlayAssets {
  public:
    explicit PlayAssets(bool withPackagedContent = false);
    ~PlayAssets();
    PlayAssets(const PlayAssets&) = delete;
    PlayAssets& operator=(const PlayAssets&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // The writable directory that every play() of this folder shares.
    const std::filesystem::path& dataDir() const { return data_; }
    // note/ID-DIFF.bms
    void addChart(int songId, int difficulty, const std::string& bms);
    // cue/ID.acb and cue/ID.awb whose cue 0 is `ms` of silence.
    void addSilentSong(int songId, int64_t ms);
    // A song record in the catalogue; `fields` are JSON members, e.g. "\"bpm\":\"100\"".
    void addSongRecord(const std::string& jsonObject);
    // Writes catalogue.json from the records added.
    void writeCatalogue() const;
    std::string writeFile(const std::string& relative, const std::string& text) const;

    // Runs velnari --headless with this assets folder, a fresh data folder and `args`.
    PlayRun play(const std::vector<std::string>& args) const;

    // The packaged assets folder of the build.
    static std::filesystem::path packagedAssets();
    static std::filesystem::path velnariBinary();

  private:
    std::filesystem::path dir_;
    std::filesystem::path data_;
    std::vector<std::string> songs_;
};

std::optional<Result> parseResult(const std::string& stdoutText);

}  // namespace playtest
