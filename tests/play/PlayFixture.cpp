/*
 * Builds a throwaway assets folder, runs the velnari program on it as a child process and reads
 * back what it printed. The constructor makes the folders and links, the add methods and
 * writeCatalogue() fill them, and play() then starts the program, waits for it and hands its
 * output to parseResult(). Song records are only collected in memory, so writeCatalogue() has to
 * follow the last addSongRecord() for the file to hold them all. Setup steps that cannot be done
 * here abort the test process rather than let a play run on half a folder.
 */
#include "PlayFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <picojson.h>

#include "audio/BankBuilder.h"

namespace fs = std::filesystem;

namespace playtest {

namespace {

// mkdtemp() replaces the six X's in place, so the pattern must be a writable string, and it holds
// the real path afterwards.
fs::path makeTempDir(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Low byte first, as WAV wants, whatever the byte order of the machine: 44100 (0xAC44) is written
// as 44 AC.
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xffff));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// A 16-bit stereo WAV of silence at 44100 Hz.
std::string silentWav(int64_t ms) {
    // Multiplied before dividing, in 64 bits, so a part of a frame is cut off only once: 8000 ms
    // gives 352800 frames, 1411200 bytes at four bytes a frame.
    const auto frames = static_cast<uint32_t>(ms * 44100 / 1000);
    const uint32_t bytes = frames * 4;
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    put32(wav, 36 + bytes);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 2);
    put32(wav, 44100);
    put32(wav, 44100 * 4);
    put16(wav, 4);
    put16(wav, 16);
    wav += "data";
    put32(wav, bytes);
    wav.append(bytes, '\0');
    return wav;
}

}  // namespace

fs::path PlayAssets::packagedAssets() {
    if (const char* dir = std::getenv("VELNARI_ASSETS_DIR")) {
        return dir;
    }
    const char* source = std::getenv("VELNARI_SOURCE_DIR");
    return fs::path(source ? source : ".") / "assets";
}

fs::path PlayAssets::velnariBinary() {
    const char* build = std::getenv("VELNARI_BINARY_DIR");
    return fs::path(build ? build : ".") / "app" / "velnari";
}

PlayAssets::PlayAssets(bool withPackagedContent)
    : dir_(makeTempDir("velnari-play")), data_(makeTempDir("velnari-data")) {
    // Everything packaged but the charts, the song banks and the catalogue, which are the test's.
    std::error_code ec;
    // Without packaged content the path is empty; the iterator then reports an error through ec
    // and the loop runs zero times. A folder that was not built ends the same way.
    const fs::path packaged = withPackagedContent ? packagedAssets() : fs::path();
    for (const fs::directory_entry& entry : fs::directory_iterator(packaged, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "note" || name == "cue" || name == "catalogue.json") {
            continue;
        }
        // The target must be absolute: a relative one would be looked up from the folder that
        // holds the link, not from the working directory.
        fs::create_directory_symlink(fs::absolute(entry.path()), dir_ / name, ec);
    }
    fs::create_directories(dir_ / "note");
    fs::create_directories(dir_ / "cue");
}

PlayAssets::~PlayAssets() {
    std::error_code ignored;
    // remove_all() deletes the links themselves and does not follow them, so the packaged content
    // stays.
    fs::remove_all(dir_, ignored);
    fs::remove_all(data_, ignored);
}

std::string PlayAssets::writeFile(const std::string& relative, const std::string& text) const {
    const fs::path full = dir_ / relative;
    // Never through a link into the packaged content.
    if (fs::is_symlink(dir_ / fs::path(relative).begin()->string())) {
        std::fprintf(stderr, "refusing to write %s into packaged content\n", relative.c_str());
        std::abort();
    }
    fs::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full.string();
}

void PlayAssets::addChart(int songId, int difficulty, const std::string& bms) {
    writeFile("note/" + std::to_string(songId) + "-" + std::to_string(difficulty) + ".bms", bms);
}

void PlayAssets::addSilentSong(int songId, int64_t ms) {
    // The WAV is only the input of the bank builder; it stays under work/ until the folder is
    // removed.
    const std::string wav = writeFile("work/" + std::to_string(songId) + ".wav", silentWav(ms));
    const std::string stem = (dir_ / "cue" / std::to_string(songId)).string();
    std::string error;
    if (!audio::buildBank({{0, wav}}, stem + ".acb", stem + ".awb", &error)) {
        std::fprintf(stderr, "cannot build the bank of song %i: %s\n", songId, error.c_str());
        std::abort();
    }
}

void PlayAssets::addSongRecord(const std::string& jsonObject) {
    songs_.push_back(jsonObject);
}

// Records go in verbatim, joined by commas, so each must be a complete JSON object.
void PlayAssets::writeCatalogue() const {
    std::string songs;
    for (const std::string& s : songs_) {
        songs += (songs.empty() ? "" : ",") + s;
    }
    writeFile("catalogue.json", "{\"artists\":[],\"songs\":[" + songs + "],\"packs\":[],\"version\":{}}");
}

PlayRun PlayAssets::play(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {velnariBinary().string(), "--headless", "--assets",
                                     dir_.string() + "/",      "--data",     data_.string() + "/"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Files instead of pipes: nobody reads while the program runs, and a full pipe would block it.
    // The next play overwrites both.
    const fs::path outPath = data_ / "stdout.txt";
    const fs::path errPath = data_ / "stderr.txt";

    PlayRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // Set in the child only, so the environment of the test process stays as it was.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // execv() wants a null-terminated array of pointers; these point into argv, which must
        // stay unchanged until the call.
        std::vector<char*> c;
        for (const std::string& a : argv) {
            c.push_back(const_cast<char*>(a.c_str()));
        }
        c.push_back(nullptr);
        execv(c[0], c.data());
        // Reached only when execv() fails. _exit() skips the exit handlers and buffered output
        // copied from the test process.
        _exit(127);
    }
    // A play that never ends is a failure, not a hang of the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int status = 0;
    // With WNOHANG, 0 means still running. After a kill the blocking waitpid() collects the child,
    // so that no zombie is left.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.err = "killed: the play did not end\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A program ended by a signal, the kill above included, has no exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readAll(outPath);
    run.err += readAll(errPath);
    run.result = parseResult(run.out);
    return run;
}

std::optional<Result> parseResult(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind() from position 0 can match only at the start of the line, so the word further
        // along does not count.
        if (line.rfind("RESULT ", 0) != 0) {
            continue;
        }
        picojson::value v;
        // picojson returns an error text, empty on success. The first RESULT line decides: if it
        // is malformed, later ones are not tried.
        if (!picojson::parse(v, line.substr(7)).empty() || !v.is<picojson::object>()) {
            return std::nullopt;
        }
        const picojson::object& o = v.get<picojson::object>();
        // A missing or non-integer member becomes -1, which tells it apart from a real count of 0.
        const auto num = [&o](const char* key) -> int64_t {
            const auto it = o.find(key);
            return it != o.end() && it->second.is<int64_t>() ? it->second.get<int64_t>() : -1;
        };
        Result r;
        r.line = line;
        r.songId = num("songId");
        r.difficulty = num("difficulty");
        r.clearState = num("clearState");
        r.score = num("score");
        r.rank = num("rank");
        r.perfect = num("perfect");
        r.great = num("great");
        r.good = num("good");
        r.miss = num("miss");
        r.maxChain = num("maxChain");
        r.judgeTotal = num("judgeTotal");
        r.noteCount = num("noteCount");
        const auto it = o.find("noResult");
        r.noResult = it != o.end() && it->second.is<bool>() && it->second.get<bool>();
        return r;
    }
    return std::nullopt;
}

}  // namespace playtest
