#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NodeFinder.h"
#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/NullRenderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/UserDefault.h"

namespace fieldtest {

// A drawing backend for tests: pictures are real PNG files whose size is read from their
// header; text gets a size from its length; drawing only counts quads.
class PictureRenderer : public engine::NullRenderer {
  public:
    engine::TexturePtr loadTexture(const std::string& path) override;
    engine::TexturePtr renderText(const std::string& utf8, const engine::TextStyle& style) override;
    void drawQuad(const engine::Texture*, const engine::QuadVertex (&)[4]) override { ++quads; }

    int quads = 0;
};

// The picture a sprite shows, as its name relative to the content folder ("" for none).
std::string pictureOf(const engine::Node* node);

// Writes a small, valid PNG of the given size.
void writePng(const std::filesystem::path& file, int width, int height, engine::Color4B fill = {0, 0, 0, 0});

// A director with a test backend, a packaged-content folder in a temporary directory, a
// writable directory beside it and a running scene to add things to.
class FieldTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a picture into the content folder under its relative name.
    void addPicture(const std::string& relative, int width = 40, int height = 20,
                    engine::Color4B fill = {0, 0, 0, 0});
    // Every picture the play field and its panels ask for.
    void addFieldPictures();
    void addPanelPictures();
    // A background animation file with the data set "bg" and its twelve looks of 60 frames.
    void addBackgroundAnimation();

    // The sound wrapper on a silent output that the test advances, with an effect bank (cues 1 to
    // 9) and the bank of song 12 (cue 0) in the content folder.
    void startSound();
    // One frame of sound.
    static void advanceSound();

    // Runs frames of 1/60 s.
    void step(int frames = 1);
    // Presses and lifts a finger on a button through the touch path.
    void tap(engine::Node* button);
    engine::Scene* scene() const { return scene_; }
    // The preferences store of the writable directory.
    static engine::UserDefault& userDefaults();

    std::filesystem::path root_;
    std::filesystem::path content_;
    std::filesystem::path writable_;
    PictureRenderer renderer_;
    engine::Scene* scene_ = nullptr;
    int nextTouch_ = 0;
};

// Counts the nodes of type T under `node`, itself included.
using testsupport::countOf;
using testsupport::findFirst;

}  // namespace fieldtest
