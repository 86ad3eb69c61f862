/*
 * Tests song numbers, folder creation, random numbers and strings, and chart reading through the
 * static functions of Vornix. Tests that touch the disk work in a TempDir, whose destructor
 * removes the folder again. State shared between tests is the writable path of FileUtils and the
 * generator that useFixedSeed seeds; the folder test puts the path back, and the seed test seeds
 * before both runs it compares.
 */
#include "shared/Vornix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "engine/FileUtils.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
  public:
    TempDir() {
        // The random suffix keeps two runs on one machine out of each other's folder.
        path_ = fs::temp_directory_path() / ("velnari-charts-" + Vornix::createRandomString(12));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(Vornix, CheckMusicOffersSongs1To28) {
    struct Case {
        int id;
        bool offered;
    };
    for (const Case c : {Case{0, false}, {1, true}, {14, true}, {28, true}, {29, false}, {-1, false}}) {
        EXPECT_EQ(Vornix::checkMusic(c.id), c.offered) << c.id;
    }
}

TEST(Vornix, CreateFolderLeavesAnExistingOneAlone) {
    TempDir dir;
    engine::FileUtils& files = engine::FileUtils::instance();
    const std::string previous = files.writablePath();
    files.setWritablePath(dir.path().string() + "/");
    Vornix::createFolder("save/");
    EXPECT_TRUE(fs::is_directory(dir.path() / "save"));
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // createFolder runs again.
    std::ofstream(dir.path() / "save" / "save.plist") << "kept";
    Vornix::createFolder("save/");
    std::ifstream in(dir.path() / "save" / "save.plist");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    // The path belongs to a shared instance; left changed, it would point later tests at a deleted
    // folder.
    files.setWritablePath(previous);
}

TEST(Vornix, GetRandStaysWithinItsBoundsAndReachesEach) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = Vornix::getRand(1, 12);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 12);
        seen.insert(v);
    }
    // With 2000 even draws from 12 values, missing one by chance is practically impossible.
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(Vornix::getRand(5, 5), 5);
}

TEST(Vornix, RandomStringsFromTheAlphabet) {
    const std::string alphabet = Vornix::kRandomAlphabet;
    ASSERT_EQ(alphabet.size(), 62u);
    const std::string a = Vornix::createRandomString(16);
    const std::string b = Vornix::createRandomString(16);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
    const std::string many = Vornix::createRandomString(40000);
    ASSERT_EQ(many.size(), 40000u);
    std::set<char> seen;
    for (char c : many) {
        ASSERT_NE(alphabet.find(c), std::string::npos) << c;
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 62u);
    for (int count : {0, -1, -100}) {
        EXPECT_EQ(Vornix::createRandomString(count), "") << count;
    }
}

TEST(Vornix, ReadBmsSplitsTheFileIntoLines) {
    TempDir dir;
    const fs::path chart = dir.path() / "1-1.bms";
    // Expected: the carriage return is stripped, the blank line dropped, and the last line, which
    // has no line end, not returned, leaving two.
    std::ofstream(chart, std::ios::binary) << "#BPM 120\r\n\r\n#00111:01\r\n#00211:01";
    const engine::VariantList lines = Vornix::readBMS(chart.string());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].asString(), "#BPM 120");
    EXPECT_EQ(lines[1].asString(), "#00111:01");
    EXPECT_TRUE(Vornix::readBMS((dir.path() / "missing.bms").string()).empty());
}

}  // namespace

namespace {

// A fixed-step run seeds the generator once: the same draws, run after run, and still in range.
TEST(VornixFixedSeed, TheSameSeedGivesTheSameDraws) {
    const auto draws = [] {
        std::vector<int> out;
        for (int i = 0; i < 50; ++i) {
            out.push_back(Vornix::getRand(1, 12));
        }
        return out;
    };
    Vornix::useFixedSeed(7);
    const std::vector<int> first = draws();
    // Seeding again rewinds the sequence; without it the second run would continue after draw 50.
    Vornix::useFixedSeed(7);
    EXPECT_EQ(draws(), first);
    for (const int n : first) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 12);
    }
    EXPECT_NE(std::count(first.begin(), first.end(), first.front()), 50) << "not one number over and over";
}

}  // namespace
