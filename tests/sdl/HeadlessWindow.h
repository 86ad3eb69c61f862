#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ProgramEnd.h"
#include "sdl/Window.h"

// The windows of a test program share SDL's video and the GL driver; both end with the program,
// and with them the driver's threads.
inline const bool videoEndsWithTheProgram = [] {
    testsupport::atProgramEnd(&sdl::Window::closeVideo);
    return true;
}();

// An offscreen window of the given size; the test fails when none can be made.
inline std::unique_ptr<sdl::Window> openHeadlessWindow(int width, int height,
                                                       const std::string& rendererKind = "") {
    sdl::WindowSettings settings;
    settings.headless = true;
    settings.width = width;
    settings.height = height;
    settings.rendererKind = rendererKind;
    std::string error;
    std::unique_ptr<sdl::Window> window = sdl::Window::open(settings, &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
}
