/*
 * Puts the one shared Director into a known state before each test and empties it afterwards,
 * while touch() and frames() drive it by hand and the recording renderer keeps what was drawn.
 */
#pragma once

#include <gtest/gtest.h>

#include "RecordingRenderer.h"
#include "engine/Engine.h"

namespace enginetest {

// A fresh director with a recording renderer and a running empty scene, 640 x 1136.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director& d = engine::Director::instance();
        d.reset();
        d.setDesignResolutionSize(640, 1136);
        d.setRenderer(&renderer);
        d.setPathResolver([](const std::string& name) { return name; });
        scene = engine::Scene::create();
        d.runWithScene(scene);
    }
    void TearDown() override {
        // The director outlives the fixture but the renderer is a member of it, so the pointer has
        // to be cleared before the fixture is destroyed. reset() goes first, while the renderer is
        // still there.
        engine::Director::instance().reset();
        engine::Director::instance().setRenderer(nullptr);
        engine::Director::instance().setPathResolver(nullptr);
    }
    // Runs n frames of 1/60 s.
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) {
            engine::Director::instance().mainLoop(dt);
        }
    }
    void touch(engine::TouchPhase phase, int id, float x, float y) {
        engine::Director::instance().handleTouch(phase, id, x, y);
    }

    RecordingRenderer renderer;
    engine::Scene* scene = nullptr;
};

}  // namespace enginetest
