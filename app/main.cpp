// The velnari program: reads the command line, opens the window (or the offscreen surface), wires
// the game to the SDL backend and runs the frame loop.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FrameLoop.h"
#include "FramePacer.h"
#include "app/AppDelegate.h"
#include "audio/Output.h"
#include "engine/Application.h"
#include "engine/CredentialStore.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/ProblemReport.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "play/auto/TouchScript.h"
#include "sdl/EventPump.h"
#include "sdl/SdlAudioOutput.h"
#include "sdl/Window.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {

constexpr int kBadCommandLine = 2;
constexpr int kCannotStart = 1;

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "velnari: %s\n", message.c_str());
    return status;
}

// A data folder that cannot take a new file loses every setting and record of the run: the game
// still plays, but says so once.
void warnIfNotWritable(const std::string& dir) {
    const std::string probe = dir + ".write-check." + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return;
    }
    Vornix::sayDataFolderProblem("the data folder " + dir + " cannot be written (" + std::strerror(errno) +
                                 "): preferences and records will not be kept");
    // The saves that then fail in it say nothing more: this was the cause.
    Vornix::dataFolderCannotBeWritten();
}

// The stores are opened here, before any screen, so that a file that cannot be read is said once.
void openStores() {
    const char* kept =
        "; the game starts without it, and keeps the file beside it as a .bad- copy when it next saves";
    if (const std::string& why = engine::UserDefault::instance().loadError(); !why.empty()) {
        std::fprintf(stderr, "velnari: the preferences file %s%s\n", why.c_str(), kept);
    }
    if (const std::string& why = engine::CredentialStore::instance().loadError(); !why.empty()) {
        std::fprintf(stderr, "velnari: the credentials file %s%s\n", why.c_str(), kept);
    }
}

sdl::SurfaceAttributes surfaceAttributes() {
    const AppDelegate::GLContextAttrs a = AppDelegate::glContextAttrs();
    return {a.red, a.green, a.blue, a.alpha, a.depth, a.stencil, a.multisamples};
}

// One run of the game, from the open window to the end of the frame loop.
// Once, which sound device plays: the drivers were tried quietly, one after the other.
void sayWhichSoundPlays(const sdl::SdlAudioOutput& sound) {
    if (!sound.driver().empty()) {
        std::fprintf(stderr, "velnari: sound plays through SDL's %s driver\n", sound.driver().c_str());
        return;
    }
    std::string tried;
    for (const std::string& name : sound.triedDrivers()) {
        tried += (tried.empty() ? "" : ", ") + name;
    }
    std::fprintf(
        stderr, "velnari: no sound device could be opened (tried %s): the game plays silently in real time\n",
        tried.empty() ? "none" : tried.c_str());
}

int runGame(const LaunchOptions& options, sdl::Window& window, std::shared_ptr<audio::NullOutput> nullOutput,
            const std::shared_ptr<sdl::SdlAudioOutput>& sound) {
    engine::Director& director = engine::Director::instance();
    director.setRenderer(&window.renderer());
    director.setFrameSize(window.frameSize());
    director.setPathResolver([](const std::string& name) {
        const std::string full = engine::FileUtils::instance().fullPathFor(name);
        return full.empty() ? name : full;
    });
    FrameLoop loop(window, std::move(nullOutput));
    // VELNARI_DRAW_EVERY_FRAME=1: a headless run rasterises the frames it does not capture too.
    if (const char* every = std::getenv("VELNARI_DRAW_EVERY_FRAME"); every && std::string(every) == "1") {
        loop.rasteriseEveryFrame(true);
    }
    // VELNARI_DRAW_WHOLE_FRAMES=1: a window draws each frame it shows whole, never only the part
    // that changed (to measure against).
    if (const char* whole = std::getenv("VELNARI_DRAW_WHOLE_FRAMES"); whole && std::string(whole) == "1") {
        director.setFramesDrawnInPart(false);
    }
    if (!options.screenshotsDir.empty()) {
        loop.takeScreenshotsIn(options.screenshotsDir);
    }

    // The renderer knows the design area before the first screen is built, so the first labels
    // are drawn at the window's density.
    window.setDesignSize({AppDelegate::kDesignWidth, AppDelegate::designHeightFor(window.frameSize())});

    AppDelegate app(options);
    sdl::EventPump pump(window, director);
    pump.setHandlers({nullptr, [&app] { app.applicationDidEnterBackground(); },
                      [&app] { app.applicationWillEnterForeground(); }});
    if (!app.applicationDidFinishLaunching()) {
        return fail("the game could not start", kCannotStart);
    }
    if (sound) {
        sayWhichSoundPlays(*sound);
    }
    window.setDesignSize(director.getDesignResolutionSize());
    const engine::Size design = director.getDesignResolutionSize();
    const engine::Size frame = window.frameSize();
    std::fprintf(stderr, "velnari: %s renderer, frame %.0f x %.0f, design %.0f x %.2f%s\n",
                 window.rendererName().c_str(), frame.width, frame.height, design.width, design.height,
                 options.fixedStep ? ", fixed step" : "");
    if (!window.softwareInsteadOf().empty()) {
        std::fprintf(stderr,
                     "velnari: the software renderer, as OpenGL here is %s, which rasterises on the "
                     "processor (VELNARI_RENDERER=opengl to use it all the same)\n",
                     window.softwareInsteadOf().c_str());
    }

    FramePacer pacer(director.getAnimationInterval());
    if (!options.fixedStep) {
        // Touches and keys are timed on the wall clock, which the song's position follows; a
        // fixed-step run's time is its frames', so its input is taken at the frames.
        director.setInputClock(&sdl::EventPump::inputClockMs);
    }
    // The events that came while a window waited for its frame are handled just before it; in a
    // play each is timed when it was taken in.
    while (true) {
        const float dt =
            options.fixedStep
                ? FrameLoop::kFixedStep
                : pacer.waitNextFrame(director.inputTimedFinely() ? &sdl::EventPump::gather : nullptr);
        if (!pump.poll() || AppDelegate::quitRequested()) {
            break;
        }
        loop.runFrame(dt);
    }
    loop.finish(options.fixedStep ? FrameLoop::kFixedStep : 0);
    // Replies still on their way are dropped before the screens that wait for them go.
    engine::HttpClient::getInstance()->shutdown();
    director.reset();
    director.setRenderer(nullptr);
    return AppDelegate::exitStatus();
}

}  // namespace

int main(int argc, char** argv) {
    // Before the audio or the network start their threads.
    engine::HttpClient::initialize();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLineResult parsed =
        parseCommandLine(args, {VELNARI_DEFAULT_SERVER, defaultDataDir(), VELNARI_DEFAULT_ASSETS});
    if (parsed.outcome == CommandLineResult::Outcome::Help) {
        std::fputs(commandLineHelp().c_str(), stdout);
        return 0;
    }
    if (parsed.outcome == CommandLineResult::Outcome::Version) {
        std::printf("velnari %s\n", VELNARI_VERSION);
        return 0;
    }
    if (parsed.outcome == CommandLineResult::Outcome::Error) {
        std::fprintf(stderr, "velnari: %s\nTry 'velnari --help' for the options.\n", parsed.error.c_str());
        return kBadCommandLine;
    }
    const LaunchOptions& options = parsed.options;
    if (!options.inputFile.empty()) {
        const TouchScript script = TouchScript::load(options.inputFile);
        if (!script.ok()) {
            std::fprintf(stderr, "%s", script.describeProblems(options.inputFile).c_str());
            return fail("--input: the touch script has errors", kBadCommandLine);
        }
    }

    engine::FileUtils& files = engine::FileUtils::instance();
    if (!files.createDirectory(options.dataDir)) {
        return fail("--data: cannot create the folder " + options.dataDir, kCannotStart);
    }
    if (!options.screenshotsDir.empty() && !files.createDirectory(options.screenshotsDir)) {
        return fail("--screenshots: cannot create the folder " + options.screenshotsDir, kCannotStart);
    }
    // What the engine could not use (a picture, a font) is said once, as the game's own failures are.
    engine::setProblemReporter(
        [](const std::string& message) { std::fprintf(stderr, "velnari: %s\n", message.c_str()); });
    files.setWritablePath(options.dataDir);
    files.setSearchPaths({options.assetsDir});
    warnIfNotWritable(options.dataDir);
    openStores();
    engine::Application::setVersion(VELNARI_VERSION);
    if (options.headless) {
        // No browser pops up from a headless run; the address is reported instead.
        engine::Application::setURLOpener([](const std::string& url) {
            std::fprintf(stderr, "velnari: open %s (not opened: headless)\n", url.c_str());
            return true;
        });
    }

    // The same input gives the same frames, every run.
    if (options.fixedStep) {
        Vornix::useFixedSeed(1);
    }

    // The sound output is chosen before the game starts its sound system.
    std::shared_ptr<audio::NullOutput> nullOutput;
    std::shared_ptr<sdl::SdlAudioOutput> sound;
    if (options.fixedStep) {
        // Nothing of a fixed-step run's sound is kept: it is not decoded or mixed at all.
        nullOutput = std::make_shared<audio::NullOutput>(audio::NullOutput::Listener::NoOne);
        audio::selectOutput(nullOutput);
    } else {
        sound = std::make_shared<sdl::SdlAudioOutput>();
        audio::selectOutput(sound);
    }

    sdl::WindowSettings settings;
    settings.title = AppDelegate::kViewName;
    settings.rendererVariable = AppDelegate::kRendererVariable;
    settings.headless = options.headless;
    // A headless run that takes no screenshot draws nothing, so it needs no OpenGL context.
    settings.drawsNothing = options.headless && options.screenshotsDir.empty();
    settings.surface = surfaceAttributes();
    if (options.headless) {
        settings.width = static_cast<int>(AppDelegate::kDesignWidth);
        settings.height = static_cast<int>(AppDelegate::kMaxDesignHeight);
    }
    std::string error;
    std::unique_ptr<sdl::Window> window = sdl::Window::open(settings, &error);
    if (!window) {
        return fail(error + (options.headless ? "" : " (try --headless where there is no display)"),
                    kCannotStart);
    }
    const int status = runGame(options, *window, std::move(nullOutput), sound);
    // The game ends what it started before it returns: the sound system with its threads, then
    // the window and SDL's video with the GL driver's threads.
    criadx2le::finalize();
    window.reset();
    sdl::Window::closeVideo();
    return status;
}
