// A headless run rasterises only the frames it captures. Leaving the others out must change
// nothing the game decides nor any picture it keeps: the RESULT line and every screenshot are the
// same, byte for byte, as in a run that rasterises every frame (VELNARI_DRAW_EVERY_FRAME=1).
// Mesa is held to two rasteriser threads: the pictures do not depend on it, the machine does.
// The scripted play, whose frames show the most, is drawn with OpenGL as a headless run draws;
// the autoplays with SDL's software renderer, which rasterises every frame in a third of the
// processor time, and leaves out the same frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../services/TempDir.h"
#include "PlayFixture.h"
#include "ProgramRun.h"

namespace {

using playtest::PlayAssets;
namespace fs = std::filesystem;

struct HeadlessRun {
    int status = -1;
    std::string resultLine;
    std::map<std::string, std::string> pictures;  // file name -> bytes
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

HeadlessRun runHeadless(const std::string& args, const std::string& renderer, bool everyFrame) {
    TempDir data;
    TempDir shots;
    const std::string command = std::string(everyFrame ? "VELNARI_DRAW_EVERY_FRAME=1 " : "") +
                                "VELNARI_RENDERER=" + renderer +
                                " LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                                PlayAssets::velnariBinary().string() + " --headless --assets " +
                                PlayAssets::packagedAssets().string() + "/ --data " + data.path() +
                                " --screenshots " + shots.path() + " " + args + " 2>/dev/null";
    const testsupport::ProgramRun program = testsupport::runProgram(command);
    HeadlessRun run;
    run.status = program.status;
    std::istringstream lines(program.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("RESULT ", 0) == 0) {
            run.resultLine = line;
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(shots.path())) {
        run.pictures[entry.path().filename().string()] = readAll(entry.path());
    }
    return run;
}

bool packagedContentBuilt() {
    return fs::exists(PlayAssets::packagedAssets() / "catalogue.json");
}

// The run that leaves frames out, for a closer look at what it played.
HeadlessRun expectTheSameWithAndWithoutTheUndrawnFrames(const std::string& args,
                                                        const std::string& renderer) {
    HeadlessRun skipping = runHeadless(args, renderer, false);
    const HeadlessRun drawing = runHeadless(args, renderer, true);
    EXPECT_EQ(skipping.status, 0);
    EXPECT_EQ(drawing.status, 0);
    EXPECT_FALSE(drawing.resultLine.empty());
    EXPECT_EQ(skipping.resultLine, drawing.resultLine);
    EXPECT_FALSE(drawing.pictures.empty());
    EXPECT_EQ(skipping.pictures.size(), drawing.pictures.size());
    for (const auto& [name, bytes] : drawing.pictures) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bytes.empty());
        const auto it = skipping.pictures.find(name);
        EXPECT_TRUE(it != skipping.pictures.end() && it->second == bytes) << "the pictures differ";
    }
    return skipping;
}

class UndrawnFrames : public testing::TestWithParam<const char*> {};

TEST_P(UndrawnFrames, ChangeNeitherTheResultNorThePicturesOfAnAutoplay) {
    if (!packagedContentBuilt()) {
        GTEST_SKIP() << "the packaged content is not built";
    }
    expectTheSameWithAndWithoutTheUndrawnFrames(std::string("--autoplay --play ") + GetParam(), "software");
}

INSTANTIATE_TEST_SUITE_P(PackagedCharts, UndrawnFrames, testing::Values("8:3", "6:2", "2:1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = std::string("Song") + info.param;
                             name[name.find(':')] = '_';
                             return name;
                         });

TEST(UndrawnFramesOfAScriptedPlay, ChangeNeitherTheResultNorThePictures) {
    // Taps round the lanes every 350 ms for 20 s of song 3: some land near notes, most notes are
    // missed, so the judgement texts, hit effects and the gauge all show.
    if (!packagedContentBuilt()) {
        GTEST_SKIP() << "the packaged content is not built";
    }
    TempDir script;
    std::string touches;
    for (int i = 0; i < 57; ++i) {
        const int ms = 2000 + i * 350;
        const int x = 74 + 123 * (i % 5);
        touches += std::to_string(ms) + " began 0 " + std::to_string(x) + " 241\n" + std::to_string(ms + 40) +
                   " ended 0 " + std::to_string(x) + " 241\n";
    }
    const std::string path = script.write("touches.txt", touches);
    const HeadlessRun run =
        expectTheSameWithAndWithoutTheUndrawnFrames("--play 3:1 --input " + path, "opengl");
    EXPECT_EQ(run.resultLine.find("\"miss\":0,"), std::string::npos) << run.resultLine;
}

}  // namespace
