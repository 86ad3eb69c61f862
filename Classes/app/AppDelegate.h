#pragma once

#include "app/LaunchOptions.h"
#include "engine/Geometry.h"

// The application object: what the program sets up once the window exists, what it does when the
// app goes to the background and comes back, and which screen comes first.
class AppDelegate {
  public:
    // Bits asked of the drawing surface before it is created.
    struct GLContextAttrs {
        int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, multisamples = 0;
    };
    static constexpr const char* kViewName = "Velnari";  // also the window's title
    // The product's names that the platform is told: the data folder under the user's data
    // home, and the environment variable that may pick the renderer.
    static constexpr const char* kDataFolderName = "velnari";
    static constexpr const char* kRendererVariable = "VELNARI_RENDERER";
    static constexpr float kDesignWidth = 640;
    static constexpr float kMaxDesignHeight = 1136;

    explicit AppDelegate(LaunchOptions options);

    static GLContextAttrs glContextAttrs() { return {}; }
    // The design height for a frame: its height at a width of 640, at most 1136.
    static float designHeightFor(engine::Size frame);

    // The start-up sequence: view settings, the sound system and its shared bank, the first screen.
    // The frame size must be set on the director before.
    bool applicationDidFinishLaunching();
    // No frames, actions or timers while in the background; sound is left as it is.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    const LaunchOptions& options() const { return options_; }

    // The game asks the program to end (after the result of a scripted run, say); the frame loop
    // stops after the frame in which this was called.
    static void requestQuit(int exitStatus = 0);
    static bool quitRequested();
    static int exitStatus();

  private:
    void loadSharedSoundBank();
    void runFirstScreen();

    LaunchOptions options_;
};
