// The commands of velnari-chart: inspect, check and render, with their options.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ChartCommands.h"
#include "ChartTool.h"
#include "JsonWriter.h"

namespace {

constexpr const char* kUsage =
    "usage: velnari-chart inspect FILE [--bpm X] [--offset N] [--speed N] [--assets DIR] [--pretty]\n"
    "       velnari-chart check FILE...\n"
    "       velnari-chart --version\n"
    "       velnari-chart render FILE OUT.png [--bpm X] [--offset N] [--speed N] [--assets DIR]\n";

// Prints the problem, if there is one, above the usage text. Commands return its status 2
// directly; parse() calls it for the message alone and reports failure through its own false.
int usage(const char* problem = nullptr) {
    if (problem != nullptr) {
        std::fprintf(stderr, "velnari-chart: %s\n", problem);
    }
    std::fputs(kUsage, stderr);
    return 2;
}

// True when the whole text is one number: "12x" fails because from_chars stops before the end. On
// failure out may already have been changed.
template <class T>
bool parseNumber(const std::string& text, T& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not take a leading '+', so it is stepped over here and "+5" reads as 5. A
    // lone "+" leaves nothing to read and is refused.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, out);
    return error == std::errc() && stop == end && begin != end;
}

// What parse() fills in. Settings that are not named on the command line keep the defaults of
// ChartSettings, and assets keeps the folder set at build time.
struct Arguments {
    std::vector<std::string> files;
    ChartSettings settings;
    std::string assets = VELNARI_DEFAULT_ASSETS;
    bool pretty = false;
};

// Options with values; false (after a message) on anything else.
bool parse(const std::vector<std::string>& args, Arguments& out, bool settingsAllowed) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--bpm" || arg == "--offset" || arg == "--speed" || arg == "--assets";
        if (arg == "--pretty") {
            out.pretty = true;
            continue;
        }
        if (!takesValue) {
            // rfind with position 0 tests the start of the text only. An argument with a single
            // dash, such as "-x", is therefore taken as a file name.
            if (arg.rfind("--", 0) == 0) {
                usage(("unknown option " + arg).c_str());
                return false;
            }
            out.files.push_back(arg);
            continue;
        }
        // With settingsAllowed false the three chart settings are refused before their value is
        // looked at.
        if (!settingsAllowed && arg != "--assets") {
            usage((arg + " is for inspect and render").c_str());
            return false;
        }
        if (i + 1 >= args.size()) {
            usage((arg + " needs a value").c_str());
            return false;
        }
        // Moves i past the value so that it is not taken for a file next. The value is used
        // whatever it looks like, which lets "--offset -20" through.
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--bpm") {
            // Both ends are allowed here, so 0 and 9999 pass. For the speed below, -10 itself is
            // refused and 1000 is allowed.
            ok = parseNumber(value, out.settings.recordBpm) && out.settings.recordBpm >= 0 &&
                 out.settings.recordBpm <= 9999;
        } else if (arg == "--offset") {
            ok = parseNumber(value, out.settings.noteOffset) && std::abs(out.settings.noteOffset) <= 1000000;
        } else if (arg == "--speed") {
            ok = parseNumber(value, out.settings.noteSpeed) && out.settings.noteSpeed > -10 &&
                 out.settings.noteSpeed <= 1000;
        } else {
            out.assets = value;
        }
        if (!ok) {
            usage(("bad value for " + arg + ": " + value).c_str());
            return false;
        }
    }
    // Makes the folder usable as a prefix: "data" becomes "data/". An empty value stays empty,
    // since a slash alone would mean the root of the file system.
    if (!out.assets.empty() && out.assets.back() != '/') {
        out.assets += '/';
    }
    return true;
}

}  // namespace

// Status 0 means done, 1 that a chart could not be read or drawn or that check found an error, and
// 2 a wrong command line. Each command sets up the pictures before it loads a chart.
int runChartCommand(int argc, char** argv, RenderChart render) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("velnari-chart %s\n", VELNARI_VERSION);
        return 0;
    }
    Arguments args;
    // Starts after the command's name; with an argc of 2 the list is empty.
    const std::vector<std::string> rest(argv + 2, argv + argc);

    if (command == "inspect") {
        if (!parse(rest, args, true)) {
            return 2;
        }
        if (args.files.size() != 1) {
            return usage("inspect takes one chart file");
        }
        std::vector<std::string> warnings;
        // Has to come before loadChart, because the pictures it sets up decide which notes count
        // as drawable. When they are not there the command goes on and says so among the JSON's
        // warnings.
        if (!useAssets(args.assets)) {
            warnings.push_back("the game's pictures are not in " + args.assets +
                               "; every note counts as drawable");
        }
        // Kept to the end of the process on purpose: taking ten thousand notes apart one by one
        // costs more than loading them, and the system frees the memory at once on exit.
        static const LoadedChart* const kept = new LoadedChart(loadChart(args.files[0], args.settings));
        const LoadedChart& chart = *kept;
        // Only an unreadable file gives status 1 here. A chart that was read but has errors is
        // still printed, with the errors inside the JSON, and the status is 0.
        if (!chart.readable) {
            printProblems(chart, stderr);
            return 1;
        }
        std::string json = inspectJson(chart, warnings);
        if (args.pretty) {
            json = JsonWriter::indent(json);
        }
        json.push_back('\n');
        std::fwrite(json.data(), 1, json.size(), stdout);
        return 0;
    }
    if (command == "check") {
        if (!parse(rest, args, false)) {
            return 2;
        }
        // parse() accepts --pretty for any command, so the commands that have no JSON to indent
        // refuse it themselves.
        if (args.pretty) {
            return usage("--pretty is for inspect");
        }
        if (args.files.empty()) {
            return usage("check takes at least one chart file");
        }
        // A chart is checked on its own, whatever pictures are installed.
        useAnyPictures();
        bool anyError = false;
        for (const std::string& file : args.files) {
            // printProblems stands on the left of the || so that it runs for every file. The other
            // way round, the first chart with an error would silence the reports of those after
            // it.
            anyError = printProblems(loadChart(file, args.settings), stdout) || anyError;
        }
        return anyError ? 1 : 0;
    }
    if (command == "render") {
        if (!parse(rest, args, true)) {
            return 2;
        }
        if (args.files.size() != 2) {
            return usage("render takes a chart file and a PNG file");
        }
        if (args.pretty) {
            return usage("--pretty is for inspect");
        }
        // The caller passes null when its program has no drawing code; the command is then refused
        // as a usage error with status 2.
        if (render == nullptr) {
            return usage("render is not built into this program");
        }
        // Sets the search folder and the path resolver for the pictures. The result is not looked
        // at, so drawing is tried even when the pictures were not found.
        useAssets(args.assets);
        std::string error;
        if (!render(args.files[0], args.settings, args.files[1], error)) {
            std::fprintf(stderr, "velnari-chart: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    return usage(("unknown command " + command).c_str());
}
