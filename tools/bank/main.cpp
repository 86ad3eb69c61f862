// velnari-bank build ACB AWB [--allow-loop-song] ID=FILE[:loop]...
//                                               build a bank whose cue ID plays FILE (round and
//                                               round until stopped, with :loop; cue 0 only with
//                                               --allow-loop-song)
// velnari-bank info ACB AWB                      print the bank's cues as JSON
#include <picojson.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/Bank.h"
#include "audio/BankBuilder.h"
#include "audio/Decoder.h"

namespace {

constexpr const char* kUsage =
    "usage: velnari-bank build ACB AWB [--allow-loop-song] ID=FILE[:loop]...\n"
    "       velnari-bank info ACB AWB\n"
    "       velnari-bank --version\n";

// Returns the exit status so that a caller can leave with "return usage()". Status 2 stands for a
// wrong command line, while build and info return 1 when the bank itself cannot be built or read.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

constexpr std::string_view kLoopSuffix = ":loop";

// Takes the argument apart from both ends: the suffix first, then the text around the first '='.
// "3=a=b.wav:loop" gives cue 3, the path "a=b.wav" and loop set. After false the input may be half
// filled, so the caller must drop it.
bool parseInput(std::string_view arg, audio::BankInput& input) {
    // The size has to be greater than the suffix, so a bare ":loop" keeps its text and is refused
    // below for having no '='.
    input.loop = arg.size() > kLoopSuffix.size() && arg.ends_with(kLoopSuffix);
    if (input.loop) {
        // Cut before the '=' is looked at: "3=:loop" becomes "3=" and is refused for its empty
        // file name.
        arg.remove_suffix(kLoopSuffix.size());
    }
    const size_t eq = arg.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == arg.size()) {
        return false;
    }
    const char* first = arg.data();
    const char* last = arg.data() + eq;
    const auto [end, ec] = std::from_chars(first, last, input.cueId);
    // from_chars stops quietly at the first character that is no digit, so "3x=a.wav" is caught by
    // end != last. A number too large for the id comes back in ec, and "-1" parses well and needs
    // the test of its own.
    if (ec != std::errc() || end != last || input.cueId < 0) {
        return false;
    }
    input.path = std::string(arg.substr(eq + 1));
    return true;
}

// Cue 0 of a song bank is the whole song, and a play lasts until its song ends.
constexpr int32_t kSongCue = 0;

// argv[2] and argv[3] are the two output files, so the cues start at index 4, or at 5 after the
// option. The option is known at that one place; further on it is read as a cue and refused,
// having no '='.
int build(int argc, char** argv) {
    int first = 4;
    // Only for banks that test this very case: a song that would never end by itself.
    const bool allowLoopSong = first < argc && std::string_view(argv[first]) == "--allow-loop-song";
    if (allowLoopSong) {
        ++first;
    }
    // Catches missing output files as well as a missing cue: "build A B" has an argc of 4, which
    // is not above first.
    if (argc <= first) {
        return usage();
    }
    std::vector<audio::BankInput> inputs;
    for (int i = first; i < argc; ++i) {
        audio::BankInput input;
        // The whole list is parsed and checked before buildBank is called, so a bad last argument
        // leaves the output files untouched.
        if (!parseInput(argv[i], input)) {
            std::fprintf(stderr,
                         "velnari-bank: '%s' is not ID=FILE or ID=FILE:loop with a cue id of 0 or more\n",
                         argv[i]);
            return 2;
        }
        if (input.loop && input.cueId == kSongCue && !allowLoopSong) {
            std::fprintf(stderr,
                         "velnari-bank: '%s': cue 0 is a song bank's song and must not loop (it would never "
                         "end); give --allow-loop-song before the cues to build it all the same\n",
                         argv[i]);
            return 2;
        }
        inputs.push_back(std::move(input));
    }
    std::string error;
    audio::CueSheet sheet;
    if (!audio::buildBank(inputs, argv[2], argv[3], &error, &sheet)) {
        std::fprintf(stderr, "velnari-bank: %s\n", error.c_str());
        return 1;
    }
    // The summary goes to standard error, as the messages do; build writes nothing to standard
    // output.
    for (const audio::CueRecord& cue : sheet.cues) {
        std::fprintf(stderr, "cue %d: %s, %lld ms, %d ch, %d Hz%s%s\n", cue.id, cue.name.c_str(),
                     static_cast<long long>(cue.lengthMs), cue.channels, cue.sampleRate,
                     cue.streamed ? ", streamed" : "", cue.loop ? ", loops" : "");
    }
    return 0;
}

// Checks first and prints last: the JSON reaches standard output after both files were found, the
// bank was loaded and its streamed cues were opened. A failure on the way returns 1 with standard
// output still empty.
int info(int argc, char** argv) {
    if (argc != 4) {
        return usage();
    }
    // A bank is two files; the one that is not there is named before anything is read.
    for (const auto& [path, what] :
         {std::pair{argv[2], "cue sheet (.acb)"}, std::pair{argv[3], "wave bank (.awb)"}}) {
        std::error_code ec;
        // The overload with an error code does not throw; a path that cannot be looked up gives
        // false and is reported as missing.
        if (!std::filesystem::exists(path, ec)) {
            std::fprintf(stderr,
                         "velnari-bank: the bank's %s %s is missing; a bank is read from both files\n", what,
                         path);
            return 1;
        }
    }
    std::string error;
    const auto bank = audio::Bank::load(argv[2], argv[3], &error);
    if (!bank) {
        std::fprintf(stderr, "velnari-bank: cannot read the bank: %s\n", error.c_str());
        return 1;
    }
    // A streamed cue is decoded only when it plays: open each one now so a broken one is found here.
    for (const audio::CueRecord& cue : bank->cues()) {
        // The opened decoder is a temporary, dropped as soon as it has been tested. The first cue
        // that fails ends the command.
        if (cue.streamed && !audio::Decoder::open(bank->encoded(cue), &error)) {
            std::fprintf(stderr, "velnari-bank: cannot read the bank: cue %d: %s\n", cue.id, error.c_str());
            return 1;
        }
    }
    // Just a warning: the JSON is still printed and the status stays 0.
    if (const audio::CueRecord* song = bank->find(kSongCue); song != nullptr && song->loop) {
        std::fprintf(stderr,
                     "velnari-bank: warning: cue 0 loops: as a song bank's song it never ends by itself "
                     "(the game ends its play at the cue's length, %lld ms)\n",
                     static_cast<long long>(song->lengthMs));
    }
    picojson::array cues;
    for (const audio::CueRecord& cue : bank->cues()) {
        picojson::object o;
        // The casts pick picojson's 64-bit integer constructor; a plain int would be ambiguous
        // between its number and bool constructors. The object is a sorted map, so the keys are
        // printed in alphabetical order, not in the order set here.
        o["id"] = picojson::value(static_cast<int64_t>(cue.id));
        o["name"] = picojson::value(cue.name);
        o["lengthMs"] = picojson::value(cue.lengthMs);
        o["channels"] = picojson::value(static_cast<int64_t>(cue.channels));
        o["sampleRate"] = picojson::value(static_cast<int64_t>(cue.sampleRate));
        o["frames"] = picojson::value(cue.frames);
        o["streamed"] = picojson::value(cue.streamed);
        o["loop"] = picojson::value(cue.loop);
        cues.emplace_back(std::move(o));
    }
    picojson::object root;
    root["cues"] = picojson::value(std::move(cues));
    std::printf("%s\n", picojson::value(std::move(root)).serialize(true).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Accepted as the sole argument; with anything after it, the word falls through to usage() as
    // an unknown command.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("velnari-bank %s\n", VELNARI_VERSION);
        return 0;
    }
    if (argc < 2) {
        return usage();
    }
    const std::string_view command = argv[1];
    // Help that was asked for goes to standard output with status 0, unlike usage().
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "build") {
        return build(argc, argv);
    }
    if (command == "info") {
        return info(argc, argv);
    }
    return usage();
}
