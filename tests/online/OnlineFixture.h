#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../services/TempDir.h"
#include "ServerProcess.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "sdl/Window.h"

namespace onlinetest {

// The game's screens as they run: the packaged content, the real renderer offscreen, the sound
// wrapper with its shared bank on a silent output, a fresh writable directory, and the frame
// loop's reply delivery (a fixed-step run's: each reply at the frame after its request). The
// real velnari-server on loopback when a test starts it.
class OnlineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts velnari-server with a fresh data folder and points the game at it.
    bool startServer();
    void stopServer();
    std::string serverLog() const;
    // How many requests to the endpoint ("login.php") the server's log shows.
    int requestsTo(const std::string& endpoint) const;

    // Frames of 1/60 s.
    void step(int frames = 1);
    // Steps until the condition holds, at most maxFrames; whether it came to hold.
    bool stepUntil(const std::function<bool()>& condition, int maxFrames);
    // A finger pressed and lifted on the middle of a node, a frame apart.
    void tap(engine::Node* node);
    // A tap at a point of the window.
    void tapAt(float x, float y);
    // The next frame as drawn.
    sdl::Image capture();

    // The packaged content folder.
    static std::string assets();
    std::string writable() const { return dir.path() + "data/"; }
    // The content scene (the one inside a transition once it has begun).
    static engine::Scene* contentScene();
    // The first child of the content scene of type T, or nullptr.
    template <class T>
    static T* screen();

    TempDir dir;
    servertest::ServerProcess server;
    engine::Director& director = engine::Director::instance();
    std::unique_ptr<sdl::Window> window;
    int repliesHook = 0;
    int nextTouch = 0;
};

template <class T>
T* OnlineTest::screen() {
    engine::Scene* scene = contentScene();
    if (!scene) {
        return nullptr;
    }
    for (engine::Node* child : scene->getChildren()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace onlinetest
