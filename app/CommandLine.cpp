/*
 * Turns the program's arguments into LaunchOptions, or into a request for help or the version, or
 * into one error message. The defaults are stored first; each argument is then looked up in a
 * table of flags or a table of value options, whose readers check a value and store it. The first
 * problem ends the parsing. Rules that concern several options are applied after the loop, in an
 * order that matters, because some options switch others on.
 */
#include "CommandLine.h"

#include "app/AppDelegate.h"
#include "engine/FileUtils.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

// An empty name stays empty: adding a slash would turn "no folder" into the root folder.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir.push_back('/');
    }
    return dir;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the type only, following links: folders, pipes and devices are refused, and the file is
// not opened.
bool isReadableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole text has to be the number: "12a", " 3", "+3", an empty text and a value too large for
// int all fail. `out` is to be used only after true, since "12a" has already stored 12 in it.
bool parseInt(const std::string& text, int& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

// Checks a value and stores it; "" when it is good, otherwise what is wrong with it.
using ValueReader = std::function<std::string(const std::string&, LaunchOptions&)>;

std::string readServer(const std::string& value, LaunchOptions& o) {
    const bool web = value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
    if (!web || value.size() <= value.find("://") + 3) {
        return "expected an http:// or https:// address, got \"" + value + "\"";
    }
    for (const char c : value) {
        // The cast matters where char is signed: bytes of 0x80 and more would be negative there
        // and be taken for control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return "the address has a space or a control character";
        }
    }
    o.serverUrl = withSlash(value);
    return {};
}

std::string readFolder(const std::string& value, std::string& into) {
    if (value.empty()) {
        return "expected a folder";
    }
    into = withSlash(value);
    return {};
}

// The data folder is made absolute at once: every later use (the preferences, the credentials,
// the save data) then names the same folder, whatever looks names up relative to what.
std::string readDataFolder(const std::string& value, LaunchOptions& o) {
    if (value.empty()) {
        return "expected a folder";
    }
    std::error_code error;
    // A relative name is completed from the current directory. Given an error code, this form
    // reports a failure through it instead of throwing.
    const std::filesystem::path absolute = std::filesystem::absolute(value, error);
    if (error) {
        return "cannot tell where \"" + value + "\" is: " + error.message();
    }
    // Normalising works on the text alone: "saves/../data" under /home/me becomes "/home/me/data".
    // The folder does not have to exist yet.
    return readFolder(absolute.lexically_normal().string(), o.dataDir);
}

std::string readPlay(const std::string& value, LaunchOptions& o) {
    const size_t colon = value.find(':');
    int song = 0, difficulty = 0;
    // "7:2" gives song 7 and difficulty 2. The split is at the first colon, so in "7:2:1" the
    // second part is "2:1", which is not a number and is refused.
    if (colon == std::string::npos || !parseInt(value.substr(0, colon), song) ||
        !parseInt(value.substr(colon + 1), difficulty)) {
        return "expected SONG:DIFF (a song id and a difficulty 1 to 3), got \"" + value + "\"";
    }
    if (song < 1) {
        return "the song id must be 1 or more, got " + std::to_string(song);
    }
    if (difficulty < 1 || difficulty > 3) {
        return "the difficulty must be 1, 2 or 3, got " + std::to_string(difficulty);
    }
    // Nothing is stored until both numbers have passed, so a refused value leaves the options as
    // they were.
    o.play = true;
    o.playSongId = song;
    o.playDifficulty = difficulty;
    return {};
}

// A file that must be there to be read, kept by its name.
ValueReader readFileInto(std::string LaunchOptions::*field) {
    // The reader keeps a pointer to the member, not to an object, so one table entry can fill
    // whichever LaunchOptions it is handed.
    return [field](const std::string& v, LaunchOptions& o) -> std::string {
        if (!isReadableFile(v)) {
            return "no such file: \"" + v + "\"";
        }
        o.*field = v;
        return {};
    };
}

// Options that take a value, each with the reader that checks and stores it. A new entry is picked
// up by the parser without further change there.
const std::map<std::string, ValueReader>& valueOptions() {
    static const std::map<std::string, ValueReader> options{
        {"--server", readServer},
        {"--data", readDataFolder},
        {"--assets",
         [](const std::string& v, LaunchOptions& o) {
             if (!isDirectory(v)) {
                 return "no such folder: \"" + v + "\"";
             }
             return readFolder(v, o.assetsDir);
         }},
        {"--play", readPlay},
        {"--input", readFileInto(&LaunchOptions::inputFile)},
        {"--replay", readFileInto(&LaunchOptions::replayFile)},
        {"--screenshots",
         [](const std::string& v, LaunchOptions& o) { return readFolder(v, o.screenshotsDir); }},
    };
    return options;
}

// Options that take no value; giving one sets its member to true, and no argument sets it back to
// false.
const std::map<std::string, bool LaunchOptions::*>& flagOptions() {
    static const std::map<std::string, bool LaunchOptions::*> flags{
        {"--headless", &LaunchOptions::headless},
        {"--fixed-step", &LaunchOptions::fixedStep},
        {"--autoplay", &LaunchOptions::autoplay},
        {"--demo", &LaunchOptions::demo},
        {"--exit-after-result", &LaunchOptions::exitAfterResult},
    };
    return flags;
}

}  // namespace

// parseCommandLine() does not call this: it takes its default folder from the CommandLineDefaults
// it is given.
std::string defaultDataDir() {
    return engine::FileUtils::dataFolderFor(AppDelegate::kDataFolderName);
}

CommandLineResult parseCommandLine(const std::vector<std::string>& args,
                                   const CommandLineDefaults& defaults) {
    CommandLineResult result;
    LaunchOptions& o = result.options;
    // The defaults get their final slash here but do not pass through the readers, so they are not
    // checked as typed values are.
    o.serverUrl = withSlash(defaults.serverUrl);
    o.dataDir = withSlash(defaults.dataDir);
    o.assetsDir = withSlash(defaults.assetsDir);
    // Returns a copy of the result; the options read before the problem are still in it, so the
    // outcome has to be looked at first.
    const auto fail = [&](std::string message) {
        result.outcome = CommandLineResult::Outcome::Error;
        result.error = std::move(message);
        return result;
    };

    // An option given twice is refused: which of the two was meant is a guess.
    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Cut at the first '=' only: "--input=a=b.txt" is the option "--input" with the value
        // "a=b.txt". An argument that does not begin with "--" is left whole.
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Ends the parsing at once: arguments after it are not looked at, while a problem before
        // it has already been returned as an error.
        if (name == "--help" || name == "-h") {
            result.outcome = CommandLineResult::Outcome::Help;
            return result;
        }
        if (name == "--version") {
            result.outcome = CommandLineResult::Outcome::Version;
            return result;
        }
        const bool known = flagOptions().count(name) > 0 || valueOptions().count(name) > 0;
        // The name is recorded without its "=value" part, so "--data=a --data b" counts as given
        // twice. Unknown names are left for the message further down.
        if (known && !given.insert(name).second) {
            return fail(name + " is given more than once");
        }
        if (const auto flag = flagOptions().find(name); flag != flagOptions().end()) {
            if (inlineValue) {
                return fail(name + " takes no value");
            }
            o.*(flag->second) = true;
            continue;
        }
        const auto option = valueOptions().find(name);
        if (option == valueOptions().end()) {
            // The test is for a leading '-': "-x" is reported as an unknown option, "song" as an
            // unexpected argument.
            return fail(name.rfind("-", 0) == 0 ? "unknown option " + name
                                                : "unexpected argument \"" + name + "\"");
        }
        std::string value;
        // "--input=" has an inline value that is empty, which is not the same as having none: the
        // reader gets the empty text and the next argument is not taken.
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // Moves the index past the value, so that the loop does not read it again as an
            // option.
            value = args[++i];
        } else {
            return fail(name + " needs a value");
        }
        if (const std::string problem = option->second(value, o); !problem.empty()) {
            return fail(name + ": " + problem);
        }
    }
    // Has to come before the replay step, which sets `play` itself.
    if (o.demo && o.play) {
        return fail("--demo and --play cannot be used together: the demo chooses its own song");
    }
    if (!o.replayFile.empty()) {
        // A replay brings its own song, chart and fingers.
        for (const auto& [given, name] :
             {std::pair{o.play, "--play"}, std::pair{o.demo, "--demo"}, std::pair{o.autoplay, "--autoplay"},
              std::pair{!o.inputFile.empty(), "--input"}}) {
            // `given` is here the bool of the pair, hiding the set of names above.
            if (given) {
                return fail(std::string("--replay and ") + name +
                            " cannot be used together: the replay brings its own play");
            }
        }
        // Set only after the check above, which would otherwise refuse every replay for being
        // combined with --play.
        o.play = true;
    }
    if (o.headless) {
        // A headless run is fixed-step whether or not --fixed-step was given.
        o.fixedStep = true;
        // The demo goes on from the result back to the song list, and ends itself there.
        if (o.play) {
            // A replay counts as a play by now, so a headless replay also ends after its result.
            o.exitAfterResult = true;
        }
    }
    return result;
}

// Nothing derives this text from the option tables: an option added to or changed in either table
// needs its line here changed by hand.
std::string commandLineHelp() {
    // The README's table of options says the same of each option, word for word.
    // clang-format off
    return "Usage: velnari [OPTION]...\n"
           "Velnari, a rhythm game: five lanes, tap, flick and hold notes.\n"
           "\n"
           "  --server URL         base URL of the game server (default: the build's setting)\n"
           "  --data DIR           the writable directory, made absolute: preferences, credentials, save data (default: $XDG_DATA_HOME/velnari/)\n"
           "  --assets DIR         the packaged content (default: the built assets/)\n"
           "  --headless           offscreen drawing, null audio output, fixed step\n"
           "  --fixed-step         every frame advances exactly 1/60 s, in a window\n"
           "  --play SONG:DIFF     start directly in a play of that song id and difficulty (1 to 3)\n"
           "  --autoplay           a perfect player plays through the touch path\n"
           "  --input FILE         scripted touches and keys, one a line: TIME PHASE ID X Y, TIME key down NAME or TIME key up NAME\n"
           "  --screenshots DIR    a PNG one second after each screen change, named by order and screen (01-GameScene.png), and in a play when its song starts, half-way through and when the play's end is shown (02-GameScene-SongStart.png, 03-GameScene-SongMiddle.png, 04-GameScene-PlayEnd.png)\n"
           "  --replay FILE        play a recorded replay back through the play screen to its result; it is neither stored nor submitted\n"
           "  --demo               the whole way from the title to the result and back to the song list, scripted, with autoplay (not with --play)\n"
           "  --exit-after-result  quit once the result screen is built (implied by --headless with --play)\n"
           "  --help               show this help\n"
           "  --version            print the version\n"
           "\n"
           "Each option is given at most once.\n"
           "Exit status: 0 on success; 1 when the game cannot start, or when a headless run that is not a play\n"
           "has not got past the title in 60 s; 2 for a bad command line; 3 when a headless play is stuck (not\n"
           "started within 10 s, left paused by its input script for 10 s, or a demo step that does not end).\n";
    // clang-format on
}
