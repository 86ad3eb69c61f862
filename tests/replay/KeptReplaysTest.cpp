// The kept replays in a data folder of the test's own: the last plays, numbered, the oldest going
// once there are more than 20, and the best of each chart beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "engine/FileUtils.h"
#include "shared/KeptReplays.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a real folder that the process-wide FileUtils is pointed at, so KeptReplays
// reads and writes there. Tests check both the path it returns and what is then on disk.
class KeptReplaysTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folder.
        // Tests within one process share the name, so TearDown has to empty it.
        dir_ = fs::temp_directory_path() / ("velnari-kept-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        engine::FileUtils::instance().setWritablePath(dir_.string() + "/");
    }
    void TearDown() override {
        // The singleton outlives the test, so it must stop naming the folder before that folder
        // goes.
        engine::FileUtils::instance().setWritablePath("");
        fs::remove_all(dir_);
    }
    std::set<std::string> kept() const {
        std::set<std::string> names;
        // The iterator throws when the folder is missing, so call this only once a replay has been
        // kept or the folder made.
        for (const auto& e : fs::directory_iterator(dir_ / "replays")) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    std::string bytes(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(KeptReplaysTest, TheLastTwentyPlaysAndEachChartsBestAreKept) {
    EXPECT_FALSE(KeptReplays::hasBest(7, 3));
    EXPECT_EQ(KeptReplays::keep("first", 7, 3, true), "replays/play-000001-7-3.vrp");
    EXPECT_TRUE(KeptReplays::hasBest(7, 3));
    EXPECT_FALSE(KeptReplays::hasBest(7, 2));
    // Odd plays are of chart 8-3 and even ones of 7-3, and only play 12 is a new best.
    for (int i = 2; i <= 22; ++i) {
        EXPECT_EQ(KeptReplays::keep("play " + std::to_string(i), i % 2 ? 8 : 7, 3, i == 12),
                  "replays/play-" + std::string(i < 10 ? "00000" : "0000") + std::to_string(i) + "-" +
                      (i % 2 ? "8" : "7") + "-3.vrp");
    }
    const std::set<std::string> names = kept();
    // Of 22 plays the two oldest are gone, and the best of 7-3 makes 20 + 1 = 21.
    EXPECT_EQ(names.size(), 21u);
    EXPECT_EQ(names.count("play-000001-7-3.vrp") + names.count("play-000002-7-3.vrp"), 0u);
    EXPECT_EQ(names.count("play-000003-8-3.vrp") + names.count("play-000022-7-3.vrp"), 2u);
    EXPECT_EQ(bytes(KeptReplays::bestPath(7, 3)), "play 12");
    EXPECT_EQ(bytes(dir_ / "replays/play-000022-7-3.vrp"), "play 22");
}

TEST_F(KeptReplaysTest, NumberingGoesOnAfterWhatTheFolderHoldsAndOtherFilesAreLeftAlone) {
    fs::create_directories(dir_ / "replays");
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // keep() looks.
    std::ofstream(dir_ / "replays/play-000041-1-1.vrp") << "old";
    std::ofstream(dir_ / "replays/notes.txt") << "mine";
    std::ofstream(dir_ / "replays/play-x-1-1.vrp") << "not a play's";
    // The next number is the highest one plus one, 41 + 1, not the count of files.
    EXPECT_EQ(KeptReplays::keep("new", 1, 1, false), "replays/play-000042-1-1.vrp");
    EXPECT_EQ(kept(), (std::set<std::string>{"notes.txt", "play-x-1-1.vrp", "play-000041-1-1.vrp",
                                             "play-000042-1-1.vrp"}));
}

}  // namespace
