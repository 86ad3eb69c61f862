// The velnari program's demo, headless against the real velnari-server: a new player from the
// title through registration, an artist, a song, Normal, the cover, the count-in, an autoplayed
// play and the result, and back on the song list of the artist played, each view pictured.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../services/TempDir.h"
#include "ProgramRun.h"
#include "ServerProcess.h"
#include "engine/PropertyList.h"
#include "sdl/Window.h"

namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Whether two pictures are the same over a rectangle of design points (y upward, 640 × 1136).
bool sameOver(const sdl::Image& a, const sdl::Image& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const engine::Color4B p = a.pixel(x, 1136 - y);
            const engine::Color4B q = b.pixel(x, 1136 - y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) {
                return false;
            }
        }
    }
    return true;
}

TEST(DemoProgram, GoesFromTheTitleToTheResultAndBackToTheSongsOfTheArtistPlayed) {
    TempDir dir;
    servertest::ServerProcess server;
    ASSERT_TRUE(server.start({"--no-require-replay", "--rank-autoplay", "--data", dir.path() + "server"},
                             dir.path() + "server.log"))
        << servertest::readFile(dir.path() + "server.log");
    const std::string shots = dir.path() + "shots/";
    // A picture an earlier, longer run left; this run's folder shows this run alone.
    std::filesystem::create_directories(shots);
    std::ofstream(shots + "13-MusicSelect.png") << "earlier";
    const testsupport::ProgramRun run = testsupport::runProgram(
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 280 " VELNARI_PROGRAM
        " --headless --demo --server " +
        server.url() + " --data " + dir.path() + "data --screenshots " + shots + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("velnari: demo over"), std::string::npos) << run.output;
    // Every picture the way uses is found (the large artwork is a .jpg): nothing is reported missing.
    EXPECT_EQ(run.output.find("cannot be found"), std::string::npos) << run.output;
    // Song 1 on Normal, played perfectly by autoplay.
    EXPECT_NE(run.output.find("RESULT {\"songId\":1,\"difficulty\":2,\"clearState\":6,\"score\":1000000"),
              std::string::npos)
        << run.output;

    const std::vector<std::string> views = {"01-TitleScene",
                                            "02-Login",
                                            "03-MusicSelect",
                                            "04-MusicSelect-songs",
                                            "05-MusicSelect-difficulties",
                                            "06-MusicCover",
                                            "07-GameScene",
                                            "08-GameScene-SongStart",
                                            "09-GameScene-SongMiddle",
                                            "10-GameScene-PlayEnd",
                                            "11-ResultScene",
                                            "12-MusicSelect-back"};
    for (const std::string& view : views) {
        EXPECT_TRUE(std::filesystem::is_regular_file(shots + view + ".png")) << view << "\n" << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(shots + "13-MusicSelect.png"));

    // Back on artist 1's song list: the header row and the rows of the songs not played are as they
    // were before the play; song 1's Normal rank mark has changed (the rank-0 mark became SS).
    const sdl::Image before = sdl::Image::load(shots + "04-MusicSelect-songs.png");
    const sdl::Image after = sdl::Image::load(shots + "12-MusicSelect-back.png");
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(after.width, 640);
    EXPECT_TRUE(sameOver(before, after, 10, 900, 630, 1040));   // header row: artist 1
    EXPECT_TRUE(sameOver(before, after, 20, 576, 620, 790));    // songs 2 and 3
    EXPECT_FALSE(sameOver(before, after, 570, 836, 600, 856));  // song 1, Normal: its rank

    // Registered once, logged in once, the result saved.
    const std::string log = servertest::readFile(dir.path() + "server.log");
    EXPECT_EQ(count(log, "POST /php/setEntry.php 200"), 1) << log;
    EXPECT_EQ(count(log, "POST /php/login.php 200"), 1) << log;
    const engine::VariantList saved = engine::PropertyList::readList(dir.path() + "data/save/save.plist");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].asMap().at("mid").asInt(), 1);
    EXPECT_EQ(saved[0].asMap().at("diff").asInt(), 2);
    EXPECT_EQ(saved[0].asMap().at("clear").asInt(), 6);
}

}  // namespace
