// The play field as the two renderers draw it: the velnari program's own screenshots of a play
// (the screen as it opens, as the song starts, half-way and at the end), once drawn by SDL's
// software renderer and once by its OpenGL one, compared pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "../services/TempDir.h"
#include "PlayFixture.h"
#include "ProgramRun.h"
#include "sdl/Window.h"

namespace {

using playtest::PlayAssets;
namespace fs = std::filesystem;

// What the render tests allow between renderers on one channel: blending rounds differently.
constexpr int kTolerance = 3;
// SDL's software renderer places a picture on whole pixels and scales it its own way where
// OpenGL filters it at fractions of a pixel: a pixel matches when the other frame has a colour
// within the tolerance at the same place or one pixel away. Edges of scaled pictures still
// differ; before the software renderer's own drawing of the field was put right, a tenth of the
// frame did.
constexpr double kMostUnmatched = 0.02;

bool near(const engine::Color4B& p, const engine::Color4B& q) {
    return std::abs(p.r - q.r) <= kTolerance && std::abs(p.g - q.g) <= kTolerance &&
           std::abs(p.b - q.b) <= kTolerance;
}

// The share of the pixels of `a` with no match in `b`.
double unmatched(const sdl::Image& a, const sdl::Image& b) {
    int64_t missing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const engine::Color4B p = a.pixel(x, y);
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    found = qx >= 0 && qy >= 0 && qx < b.width && qy < b.height && near(p, b.pixel(qx, qy));
                }
            }
            missing += found ? 0 : 1;
        }
    }
    return static_cast<double>(missing) / (static_cast<double>(a.width) * a.height);
}

// The screenshots of a headless autoplay drawn by one renderer, by file name.
std::map<std::string, sdl::Image> screenshots(const std::string& renderer, const std::string& play) {
    TempDir data;
    TempDir shots;
    const std::string command = "VELNARI_RENDERER=" + renderer +
                                " LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                                PlayAssets::velnariBinary().string() + " --headless --assets " +
                                PlayAssets::packagedAssets().string() + "/ --data " + data.path() +
                                " --screenshots " + shots.path() + " --autoplay --play " + play +
                                " 2>/dev/null";
    EXPECT_EQ(testsupport::runProgram(command).status, 0) << command;
    std::map<std::string, sdl::Image> pictures;
    for (const fs::directory_entry& entry : fs::directory_iterator(shots.path())) {
        pictures[entry.path().filename().string()] = sdl::Image::load(entry.path().string());
    }
    return pictures;
}

TEST(PlayFieldRender, SoftwareAndOpenGLDrawTheSamePlayField) {
    if (!fs::exists(PlayAssets::packagedAssets() / "catalogue.json")) {
        GTEST_SKIP() << "the packaged content is not built (scripts/build-content)";
    }
    // Song 1 on Hard: notes in every lane, hold bars, flick arrows, judgements, the score, the
    // gauges and the background animation's rotated squares over the lanes.
    const std::map<std::string, sdl::Image> software = screenshots("software", "1:3");
    const std::map<std::string, sdl::Image> opengl = screenshots("opengl", "1:3");
    ASSERT_EQ(software.size(), 4u);
    ASSERT_EQ(opengl.size(), software.size());
    for (const auto& [name, picture] : software) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(opengl.count(name));
        const sdl::Image& other = opengl.at(name);
        ASSERT_EQ(picture.width, 640);
        ASSERT_EQ(picture.height, 1136);
        ASSERT_EQ(other.width, picture.width);
        ASSERT_EQ(other.height, picture.height);
        // Both ways: what one draws and the other leaves out shows from either side.
        EXPECT_LE(unmatched(picture, other), kMostUnmatched);
        EXPECT_LE(unmatched(other, picture), kMostUnmatched);
    }
}

}  // namespace
