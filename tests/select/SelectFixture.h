#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NodeFinder.h"
#include "engine/Geometry.h"
#include "engine/Node.h"
#include "engine/Variant.h"
#include "sdl/Window.h"

class MusicSelect;

namespace selecttest {

// One clear record of the save file.
struct Clear {
    int mid;
    int diff;
    int score;
    int clear;
    int chain = 0;
    int note = 0;
};

// The selection screens as the game runs them, in this process: the packaged content (pictures,
// font, sound banks, catalogue), an offscreen window of the design size with the real renderer, a
// writable folder of its own, and the sound system on a silent output advanced one frame of sound
// per frame of 1/60 s. Touches go through the director like a finger's.
class SelectTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The artists, songs and packs of the packaged catalogue, into the hand-over state.
    void loadCatalogue();
    // Replaces the save file with these records.
    void writeClears(const std::vector<Clear>& clears);
    // A new music select screen as the running scene, and a second of frames.
    MusicSelect* openSelect(int settleFrames = 60);
    // The packaged catalogue, a new music select screen and its Others list shown.
    MusicSelect* openOthers();

    void step(int frames = 1);
    void tap(engine::Vec2 point);
    // A tap at the centre of a node, wherever it is on screen.
    void tapNode(const engine::Node* node);
    // A finger that drags from one point to another over some frames and lets go.
    void drag(engine::Vec2 from, engine::Vec2 to, int frames);

    // The next frame as drawn.
    sdl::Image capture();
    // The colour at a design point (y upward).
    static engine::Color4B at(const sdl::Image& image, engine::Vec2 point);
    // A packaged picture, as a file holds it.
    static sdl::Image picture(const std::string& relative);

    // The ids of what a player is playing now, asked of the sound system.
    static std::vector<uint32_t> playing(int player);

    static std::string assets();
    std::filesystem::path writable_;
    std::unique_ptr<sdl::Window> window_;
    // The web addresses the screens asked to open, in order; no browser is started.
    std::vector<std::string> openedUrls_;
    int nextTouch_ = 1;
};

// Whether two colours are within `tolerance` on each channel.
::testing::AssertionResult near(engine::Color4B actual, engine::Color4B expected, int tolerance = 6);

using testsupport::findAll;
using testsupport::findFirst;

// The world centre of a node.
engine::Vec2 centreOf(const engine::Node* node);

}  // namespace selecttest
