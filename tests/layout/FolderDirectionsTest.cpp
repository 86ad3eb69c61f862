// Which folder may include which, checked on the includes of the source tree. The link lines keep
// SDL inside platform/sdl; these rules keep the rest of the layering: the game's lower folders
// never reach up into a screen, the game never reaches the window backend, and neither the engine
// nor the server knows the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every folder of Classes/ and the folders its files may include. An empty set means any game folder.
const std::map<std::string, std::set<std::string>, std::less<>>& gameFolders() {
    // The transparent std::less<> lets a string_view be looked up without building a std::string.
    // The inner sets lack it, so lookups in a row convert their key first.
    static const std::map<std::string, std::set<std::string>, std::less<>> folders = {
        {"rules", {"rules"}},
        {"shared", {"shared", "replay", "rules"}},
        {"charts", {"charts", "shared", "rules"}},
        {"kit", {"kit", "shared", "rules"}},
        {"play", {}},
        {"online", {}},
        {"select", {}},
        {"result", {}},
        {"info", {}},
        {"app", {}},
        {"replay", {"replay", "rules"}},
    };
    return folders;
}

// Every folder of server/ and the folders its files may include: the HTTP side calls the
// endpoints, the endpoints and the pages use the rules and the storage, and those two stand alone.
const std::map<std::string, std::set<std::string>, std::less<>>& serverFolders() {
    // rules/ is a folder name in the game too. An include of "rules/..." from the server is judged
    // by these rows whichever of the two it means, and each row lists it.
    static const std::map<std::string, std::set<std::string>, std::less<>> folders = {
        {"http", {"http", "api", "web", "rules", "storage"}},
        {"api", {"api", "rules", "storage"}},
        {"web", {"web", "rules", "storage"}},
        {"storage", {"storage", "rules"}},
        {"rules", {"rules"}},
    };
    return folders;
}

// The screens, each in its folder. A screen folder never includes another folder's screen: it asks
// app/'s table of screen changes for the next screen by name.
const std::set<std::string, std::less<>> kScreens = {
    "app/TitleScene.h", "online/Login.h", "select/MusicSelect.h", "play/GameScene.h", "result/ResultScene.h"};
// The folders held to the rule about screens. app/ is left out, which is what lets its table of
// screen changes include the screens of the others.
const std::set<std::string, std::less<>> kScreenFolders = {"play", "online", "select", "result", "info"};

// The chart reading, linked without the engine by what reads a chart outside the game: of the
// platform it uses only the UTF-8 helpers, of the game only the play core and itself.
const std::set<std::string, std::less<>> kChartReading = {
    "charts/BmsConverter", "charts/ChartNotes",   "charts/ChartPlanner", "charts/ChartProblem",
    "charts/ChartRow",     "charts/ChartRowInfo", "charts/PlayChart"};

// Cuts at the last dot, so the .h and the .cpp of one name share a single entry:
// "charts/ChartNotes.h" gives "charts/ChartNotes". The result is a view of the caller's characters
// and must not outlive them.
std::string_view stemOf(std::string_view path) {
    const auto dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

// Folders that the server and the tools link without the engine: they include no platform header.
const std::set<std::string, std::less<>> kEngineFree = {"replay", "rules"};

// The platform's public header folders that the game may use; sdl/ is the window backend, which only
// the program in app/ (outside Classes/) wires in.
const std::set<std::string, std::less<>> kGamePlatform = {"engine", "audio", "anim"};

// One include as written in the source, with no lookup of the file behind it. The form of the
// brackets matters to the rules: only a quoted name can count as a game or server folder.
struct Include {
    std::string name;  // what stands between the quotes or the angle brackets
    bool angled;
};

// "play/panels/Pause.h" gives "play", and a bare "GameScene.h" gives an empty view. Callers take
// the empty view to mean that no folder was named.
std::string_view firstFolder(std::string_view path) {
    const auto slash = path.find('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

// Matches by prefix and case: "SDL.h" and "SDL2/SDL.h" count, "sdl/Window.h" does not. The
// wrapper's folder is therefore refused by separate checks in directionFault.
bool isSdlHeader(const Include& inc) {
    return inc.name.rfind("SDL", 0) == 0;
}

// Why FILE (a path from the source root, '/' separated) may not include INC, or nothing if it may.
std::optional<std::string> directionFault(std::string_view file, const Include& inc) {
    // The file's first folder picks the block of rules, and the first rule broken gives the
    // answer. Within a block the order matters, because some early returns allow an include and so
    // end the checks for it.
    const std::string_view area = firstFolder(file);
    const std::string_view target = firstFolder(inc.name);
    const bool targetIsGame = !inc.angled && gameFolders().count(target) > 0;
    if (area == "Classes") {
        // Has to come before the general pass for angled includes below, which would let <SDL.h>
        // through.
        if (isSdlHeader(inc)) {
            return "the game never includes SDL";
        }
        // The slash decides: for a file in rules/, <vector> and <picojson.h> pass and
        // <boost/asio.hpp> is refused. This too must stand before the pass for angled includes.
        if (inc.angled && file.rfind("Classes/rules/", 0) == 0 && inc.name.find('/') != std::string::npos) {
            return "the play core uses only the standard library";
        }
        if (inc.angled) {
            return std::nullopt;
        }
        // An empty target means a name without a slash, such as "GameScene.h". The ".." is looked
        // for anywhere in the name, since "play/../kit/XTLayer.h" would otherwise be judged as an
        // include of play/.
        if (target.empty() || inc.name.find("..") != std::string::npos) {
            return "includes in the game name their folder";
        }
        // Takes the folder just below Classes/, however deep the file lies:
        // "Classes/play/panels/Pause.cpp" gives "play". A file directly in Classes/ gives an empty
        // folder.
        const std::string_view folder = firstFolder(file.substr(std::string_view("Classes/").size()));
        // Goes by the single file, not by its folder: ChartPlanner.cpp may not include
        // "charts/Note.h", while ChartLoader.cpp beside it may. An include that passes here still
        // goes through the checks below.
        if (kChartReading.count(stemOf(file.substr(std::string_view("Classes/").size()))) > 0) {
            const bool allowed =
                inc.name == "engine/Utf8.h" || target == "rules" || kChartReading.count(stemOf(inc.name)) > 0;
            if (!allowed) {
                return "the chart reading is linked without the engine: it includes only itself, the play "
                       "core and the UTF-8 helpers";
            }
        }
        // Platform folders are not in gameFolders(), so they must be settled here, before the next
        // check refuses whatever is not a game folder.
        if (kGamePlatform.count(target) > 0) {
            if (kEngineFree.count(folder) > 0) {
                return std::string(folder) + "/ is linked without the engine and includes no platform header";
            }
            return std::nullopt;
        }
        // Catches what is left with a folder that is neither the game's nor an open platform one,
        // such as "sdl/Window.h".
        if (!targetIsGame) {
            return "the game reaches only its own folders and the engine, audio and anim headers";
        }
        // The rows of these folders are empty and would allow every game folder, so the screens
        // need a check of their own. A folder may still include its own screen:
        // play/panels/Pause.cpp may include "play/GameScene.h".
        if (kScreenFolders.count(folder) > 0 && kScreens.count(inc.name) > 0 && target != folder) {
            return std::string(folder) + "/ asks the table of screen changes for " + inc.name +
                   ", never includes it";
        }
        const auto own = gameFolders().find(folder);
        // "Classes/Stray.cpp" arrives here with an empty folder, which has no row. Without this
        // return the next line would dereference the end iterator.
        if (own == gameFolders().end()) {
            return "a file directly in Classes/ belongs in one of its folders";
        }
        // An empty row means no limit, so it must be tested first; a lookup in it would refuse
        // everything.
        if (!own->second.empty() && own->second.count(std::string(target)) == 0) {
            return std::string(own->first) + "/ never includes " + std::string(target) + "/";
        }
        return std::nullopt;
    }
    if (area == "platform") {
        // Names without a folder, such as "RendererBackend.h", have an empty target and pass, so
        // the platform's sources may include private headers beside them.
        if (targetIsGame) {
            return "the platform knows no game code";
        }
        if (isSdlHeader(inc) && file.rfind("platform/sdl/", 0) != 0) {
            return "only platform/sdl includes SDL";
        }
        return std::nullopt;
    }
    if (area == "server") {
        // Of the game the server uses only what needs nothing of the engine: the play core
        // (rules/, beside its own rules/), the replay format (replay/) and the chart reading.
        if (targetIsGame && target != "rules" && target != "replay" && inc.name != "charts/ChartNotes.h") {
            // The exception for the chart reading is one exact name, so "charts/ChartNotes.h"
            // passes and "charts/ChartLoader.h" ends here.
            return "the server never includes the game";
        }
        // Covers both ways in: the library's own headers in either form, and the quoted headers of
        // the window backend's folder.
        if (isSdlHeader(inc) || (!inc.angled && target == "sdl")) {
            return "the server never includes SDL";
        }
        // For server/main.cpp the folder is empty and no row is found, so the program's entry file
        // may include any of the server's folders.
        const auto own = serverFolders().find(firstFolder(file.substr(std::string_view("server/").size())));
        const bool targetIsServer = !inc.angled && serverFolders().count(target) > 0;
        // Only targets that are server folders are held to the row. "engine/Variant.h" from http/
        // is not one and is allowed, while "api/GameApi.h" from web/ is refused because the row of
        // web/ lacks api.
        if (own != serverFolders().end() && targetIsServer && own->second.count(std::string(target)) == 0) {
            return "server/" + own->first + "/ never includes " + std::string(target) + "/";
        }
    }
    // Reached by server includes that broke no rule and by files of any other area. That is why
    // app/main.cpp may include "sdl/Window.h".
    return std::nullopt;
}

// The includes of one file, in order. A line counts when its first non-blank text is #include.
std::vector<Include> includesOf(const fs::path& path) {
    // The text is read line by line without a preprocessor, so includes in every branch of an #if
    // are found. A file that cannot be opened gives an empty list and no error.
    std::vector<Include> found;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A view into line, which the next getline overwrites; what is kept must be copied out as
        // a std::string.
        std::string_view rest = line;
        const auto hash = rest.find_first_not_of(" \t");
        if (hash == std::string_view::npos || rest[hash] != '#') {
            continue;
        }
        rest.remove_prefix(hash + 1);
        // With nothing but blanks left, find_first_not_of returns npos. Capping it at the size
        // empties the view, where removing more than its length would be undefined behaviour.
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        if (rest.rfind("include", 0) != 0) {
            continue;
        }
        rest.remove_prefix(std::string_view("include").size());
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        // Leaves out an include through a macro, whose name is not in the text, and also words
        // that merely begin with "include", as their rest starts with another character.
        if (rest.empty() || (rest[0] != '"' && rest[0] != '<')) {
            continue;
        }
        const char close = rest[0] == '"' ? '"' : '>';
        // The search starts after the opening character, because a quote would otherwise find
        // itself as its own end.
        const auto end = rest.find(close, 1);
        if (end == std::string_view::npos) {
            continue;
        }
        // For "play/GameScene.h" in quotes, end is 17 and the 16 characters from position 1 are
        // the name.
        found.push_back({std::string(rest.substr(1, end - 1)), close == '>'});
    }
    return found;
}

fs::path sourceRoot() {
    // The macro must be defined by the build as the path of the source tree; nothing here supplies
    // a default.
    return fs::path(VELNARI_TEST_SOURCE_ROOT);
}

// Tries the rules on made-up pairs. directionFault reads only the two strings, so the files in the
// table need not exist.
TEST(FolderDirections, RulesTellAllowedFromRefused) {
    struct Case {
        const char* file;
        Include inc;
        bool allowed;
    };
    // A new rule needs a row on each side of its border: one include it refuses and a near
    // neighbour it still allows, as with ChartPlanner and ChartLoader on "charts/Note.h".
    const Case cases[] = {
        {"Classes/shared/Vornix.cpp", {"shared/BridgeData.h", false}, true},
        {"Classes/shared/Vornix.cpp", {"engine/FileUtils.h", false}, true},
        {"Classes/shared/Vornix.cpp", {"charts/Note.h", false}, false},
        {"Classes/shared/Vornix.cpp", {"rules/ScoreRules.h", false}, true},
        {"Classes/rules/PlayCore.cpp", {"rules/LaneInput.h", false}, true},
        {"Classes/rules/PlayCore.cpp", {"vector", true}, true},
        {"Classes/rules/PlayCore.cpp", {"engine/Geometry.h", false}, false},
        {"Classes/rules/PlayCore.cpp", {"audio/Mixer.h", false}, false},
        {"Classes/rules/PlayCore.cpp", {"SDL2/SDL.h", true}, false},
        {"Classes/rules/PlayCore.cpp", {"picojson.h", true}, true},
        {"Classes/rules/PlayCore.cpp", {"boost/asio.hpp", true}, false},
        {"Classes/rules/PlayCore.cpp", {"shared/BridgeData.h", false}, false},
        {"Classes/rules/PlayCore.cpp", {"play/GameScene.h", false}, false},
        {"Classes/play/GameScene.cpp", {"rules/PlayCore.h", false}, true},
        {"Classes/play/GameScene.cpp", {"result/ResultScene.h", false}, false},
        {"Classes/play/panels/Pause.cpp", {"select/MusicSelect.h", false}, false},
        {"Classes/play/panels/Pause.cpp", {"play/GameScene.h", false}, true},
        {"Classes/online/Login.cpp", {"select/MusicSelect.h", false}, false},
        {"Classes/result/ResultScene.cpp", {"play/panels/HardRelease.h", false}, true},
        {"Classes/result/ResultScene.cpp", {"kit/ScreenChange.h", false}, true},
        {"Classes/app/ScreenTable.cpp", {"result/ResultScene.h", false}, true},
        {"Classes/charts/ChartPlanner.cpp", {"charts/ChartRowInfo.h", false}, true},
        {"Classes/charts/ChartPlanner.cpp", {"rules/TempoTable.h", false}, true},
        {"Classes/charts/BmsConverter.cpp", {"engine/Utf8.h", false}, true},
        {"Classes/charts/BmsConverter.cpp", {"engine/Variant.h", false}, false},
        {"Classes/charts/ChartPlanner.cpp", {"charts/Note.h", false}, false},
        {"Classes/charts/ChartPlanner.cpp", {"shared/BridgeData.h", false}, false},
        {"Classes/charts/ChartLoader.cpp", {"charts/Note.h", false}, true},
        {"server/rules/ResultRules.h", {"rules/ResultContract.h", false}, true},
        {"server/rules/ResultRules.h", {"play/GameScene.h", false}, false},
        {"server/rules/ReplayCheck.cpp", {"replay/ReplayReader.h", false}, true},
        {"server/rules/ReplayCheck.cpp", {"charts/ChartLoader.h", false}, false},
        {"server/rules/ReplayCheck.cpp", {"charts/ChartNotes.h", false}, true},
        {"Classes/shared/Vornix.cpp", {"kit/XTLayer.h", false}, false},
        {"Classes/charts/ChartLoader.cpp", {"charts/Note.h", false}, true},
        {"Classes/charts/ChartLoader.cpp", {"shared/BridgeData.h", false}, true},
        {"Classes/charts/ChartLoader.cpp", {"play/GameScene.h", false}, false},
        {"Classes/charts/ChartLoader.cpp", {"kit/XTLayer.h", false}, false},
        {"Classes/kit/XTLayer.cpp", {"kit/MoveVornix.h", false}, true},
        {"Classes/kit/XTLayer.cpp", {"shared/criadx2le.h", false}, true},
        {"Classes/kit/XTLayer.cpp", {"play/panels/Pause.h", false}, false},
        {"Classes/kit/XTLayer.cpp", {"charts/Note.h", false}, false},
        {"Classes/play/GameScene.cpp", {"charts/ChartLoader.h", false}, true},
        {"Classes/play/GameScene.cpp", {"GameScene.h", false}, false},
        {"Classes/play/field/Core.cpp", {"../GameScene.h", false}, false},
        {"Classes/play/GameScene.cpp", {"sdl/Window.h", false}, false},
        {"Classes/play/GameScene.cpp", {"SDL.h", true}, false},
        {"Classes/play/GameScene.cpp", {"SDL2/SDL.h", true}, false},
        {"Classes/play/GameScene.cpp", {"vector", true}, true},
        {"Classes/Stray.cpp", {"shared/Vornix.h", false}, false},
        {"Classes/replay/ReplayReader.cpp", {"replay/ByteReader.h", false}, true},
        {"Classes/replay/ReplayReader.cpp", {"engine/Variant.h", false}, false},
        {"Classes/replay/ReplayReader.cpp", {"play/GameScene.h", false}, false},
        {"Classes/play/GameScene.cpp", {"replay/Replay.h", false}, true},
        {"platform/engine/src/Director.cpp", {"engine/Director.h", false}, true},
        {"platform/engine/src/Director.cpp", {"RendererBackend.h", false}, true},
        {"platform/engine/src/Director.cpp", {"play/GameScene.h", false}, false},
        {"platform/audio/src/Mixer.cpp", {"shared/criadx2le.h", false}, false},
        {"platform/engine/src/Director.cpp", {"SDL.h", true}, false},
        {"platform/sdl/src/Window.cpp", {"SDL.h", true}, true},
        {"server/http/Routes.cpp", {"shared/Vornix.h", false}, false},
        {"server/http/Routes.cpp", {"SDL.h", true}, false},
        {"server/http/Routes.cpp", {"sdl/Window.h", false}, false},
        {"server/http/Routes.cpp", {"engine/Variant.h", false}, true},
        {"server/http/HttpServer.cpp", {"api/GameApi.h", false}, true},
        {"server/http/HttpServer.cpp", {"web/RankingsPage.h", false}, true},
        {"server/api/GameApi.cpp", {"rules/TextRules.h", false}, true},
        {"server/api/GameApi.cpp", {"storage/Storage.h", false}, true},
        {"server/api/GameApi.cpp", {"http/HttpServer.h", false}, false},
        {"server/web/RankingsPage.cpp", {"rules/RankingRules.h", false}, true},
        {"server/web/RankingsPage.cpp", {"http/GameServer.h", false}, false},
        {"server/web/RankingsPage.cpp", {"api/GameApi.h", false}, false},
        {"server/rules/ResultRules.cpp", {"storage/Storage.h", false}, false},
        {"server/storage/Storage.h", {"rules/ResultRules.h", false}, true},
        {"server/storage/Storage.h", {"api/GameApi.h", false}, false},
        {"server/main.cpp", {"http/GameServer.h", false}, true},
        {"app/main.cpp", {"sdl/Window.h", false}, true},
        {"app/main.cpp", {"app/AppDelegate.h", false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " includes " + c.inc.name);
        // Compares only whether there is a fault, not which one, so the messages can be reworded
        // without touching the table.
        EXPECT_EQ(!directionFault(c.file, c.inc).has_value(), c.allowed);
    }
}

TEST(FolderDirections, IncludesAreReadFromTheirLines) {
    // The process number in the name keeps test processes that run at the same time out of each
    // other's directory.
    const fs::path dir = fs::temp_directory_path() / ("velnari-directions-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "Sample.cpp";
    // The temporary stream is destroyed at the end of this statement, which writes the text out
    // and closes the file before includesOf opens it. Of the five lines only the first two are
    // includes with a name.
    std::ofstream(file) << "#include \"play/GameScene.h\"\n"
                           "  #  include <SDL.h>\n"
                           "#pragma once\n"
                           "// #include \"kit/XTLayer.h\" is prose in a comment\n"
                           "#include VELNARI_HEADER\n";
    const std::vector<Include> found = includesOf(file);
    // Removed before the checks, since a failing ASSERT leaves the test at once. The names found
    // are copies and do not need the file.
    fs::remove_all(dir);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "play/GameScene.h");
    EXPECT_FALSE(found[0].angled);
    EXPECT_EQ(found[1].name, "SDL.h");
    EXPECT_TRUE(found[1].angled);
}

TEST(FolderDirections, EveryGameFolderHasItsDirections) {
    const fs::path classes = sourceRoot() / "Classes";
    // Must be an ASSERT: the iterator below throws when the directory does not exist.
    ASSERT_TRUE(fs::is_directory(classes)) << classes;
    // Looks at the top level only. Deeper folders such as play/panels/ follow the row of the
    // folder they lie in.
    for (const auto& entry : fs::directory_iterator(classes)) {
        if (entry.is_directory()) {
            EXPECT_EQ(gameFolders().count(entry.path().filename().string()), 1u)
                << "Classes/" << entry.path().filename().string() << "/ needs its line in gameFolders()";
        }
    }
}

TEST(FolderDirections, EveryServerFolderHasItsDirections) {
    const fs::path server = sourceRoot() / "server";
    ASSERT_TRUE(fs::is_directory(server)) << server;
    for (const auto& entry : fs::directory_iterator(server)) {
        const std::string name = entry.path().filename().string();
        // deploy/ holds scripts and configuration, no C++.
        if (entry.is_directory() && name != "deploy") {
            // A folder without a row would have its includes of other server folders pass
            // unchecked in directionFault, so a new one has to fail here.
            EXPECT_EQ(serverFolders().count(name), 1u)
                << "server/" << name << "/ needs its line in serverFolders()";
        }
    }
}

TEST(FolderDirections, TheSourceTreeKeepsThem) {
    const fs::path root = sourceRoot();
    std::map<std::string, int> scanned;
    for (const char* area : {"Classes", "platform", "server"}) {
        // A missing area is passed over because the iterator would throw on it; its count then
        // stays at zero and fails the checks at the end.
        if (!fs::is_directory(root / area)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / area)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
                continue;
            }
            // directionFault expects a path from the root with '/' between the folders, such as
            // "Classes/play/GameScene.cpp". generic_string gives that separator on every platform.
            const std::string file = fs::relative(entry.path(), root).generic_string();
            ++scanned[area];
            for (const Include& inc : includesOf(entry.path())) {
                const auto fault = directionFault(file, inc);
                // An EXPECT, so that one run lists every wrong include in the tree and does not
                // stop at the first.
                EXPECT_FALSE(fault.has_value())
                    << file << " includes " << inc.name << ": " << fault.value_or("");
            }
        }
    }
    // A wrong root would scan nothing and find nothing wrong.
    EXPECT_GT(scanned["Classes"], 20);
    // Asking the map for an area that was never counted inserts it with 0, so a skipped folder
    // fails here too.
    EXPECT_GT(scanned["platform"], 20);
    EXPECT_GT(scanned["server"], 20);
}

}  // namespace
