/*
 * Runs the real selection screens inside a test, with a headless 640 by 1136 window, an audio
 * output that plays nothing and a temporary save folder. SetUp connects these to the shared
 * Director, FileUtils and BridgeData singletons, and TearDown disconnects them so that the next
 * test can begin again. Time moves only through step(), which the taps, drags, captures and screen
 * openers all call, so a test advances frame by frame under its own control. Tests load the
 * catalogue before they open a screen, then find nodes and touch them at their centres.
 */
#include "SelectFixture.h"

#include <unistd.h>

#include <cstdlib>

#include <picojson.h>

#include "../sdl/HeadlessWindow.h"
#include "audio/Engine.h"
#include "audio/Output.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/PropertyList.h"
#include "engine/Scene.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"
#include "shared/criadx2le.h"

namespace fs = std::filesystem;

namespace selecttest {

namespace {

// The pointer is empty until the first SetUp fills it, and then lasts for the whole process. It
// doubles as the mark that the sound system has been started.
std::shared_ptr<audio::NullOutput>& nullOutput() {
    static std::shared_ptr<audio::NullOutput> output;
    return output;
}

// A root that is not an object, a missing key or a value that is not an array gives an empty list,
// not a failure. Records keep the order of the file.
engine::VariantList recordsOf(const picojson::value& root, const char* key,
                              engine::VariantMap (*convert)(const picojson::value&)) {
    engine::VariantList list;
    if (!root.is<picojson::object>() || !root.contains(key) || !root.get(key).is<picojson::array>()) {
        return list;
    }
    for (const picojson::value& element : root.get(key).get<picojson::array>()) {
        list.emplace_back(convert(element));
    }
    return list;
}

}  // namespace

std::string SelectTest::assets() {
    const char* env = std::getenv("VELNARI_SOURCE_DIR");
    // A variable that is set but empty counts as unset, and the path built into the test is used.
    return std::string(env && *env ? env : VELNARI_TEST_SOURCE_DIR) + "/assets/";
}

void SelectTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "velnari-select-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so pattern holds the real folder name only
    // after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    writable_ = pattern;
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setSearchPaths({assets()});
    files.setWritablePath(writable_.string() + "/");
    ASSERT_TRUE(files.exists("fonts/NotoSans.ttf"))
        << "the packaged content is not built (scripts/build-content)";

    sdl::WindowSettings settings;
    settings.headless = true;
    settings.width = 640;
    settings.height = 1136;
    std::string error;
    window_ = sdl::Window::open(settings, &error);
    ASSERT_NE(window_, nullptr) << error;
    window_->setDesignSize({640, 1136});
    // The callback holds this fixture, so TearDown has to replace it before the fixture is gone.
    // Returning true reports the address as opened while it is only recorded.
    engine::Application::setURLOpener([this](const std::string& url) {
        openedUrls_.push_back(url);
        return true;
    });

    engine::Director& director = engine::Director::instance();
    director.reset();
    director.setDesignResolutionSize(640, 1136);
    director.setFrameSize(window_->frameSize());
    director.setRenderer(&window_->renderer());
    director.setPathResolver([](const std::string& name) {
        const std::string full = engine::FileUtils::instance().fullPathFor(name);
        // A name that is not found is passed on unchanged.
        return full.empty() ? name : full;
    });
    BridgeData::sharedData()->resetForTesting();

    // The sound system starts once per process, with the shared bank in its three slots.
    if (!nullOutput()) {
        nullOutput() = std::make_shared<audio::NullOutput>();
        audio::selectOutput(nullOutput());
        criadx2le::initialize();
        for (const int slot : {1, 2, 3}) {
            ASSERT_TRUE(criadx2le::loadAcbFile(slot, "sound/se.acb", "sound/se.awb"));
        }
    }
}

void SelectTest::TearDown() {
    // A ranking or submission may still be out to a server that is not there: drop it with its
    // reference, as the program does when it ends.
    engine::HttpClient::getInstance()->shutdown();
    engine::Director& director = engine::Director::instance();
    // The scenes go first, then the renderer pointer, and the window that owns the renderer is
    // closed last, so the director is never left pointing at a destroyed renderer.
    director.reset();
    director.setRenderer(nullptr);
    criadx2le::stopAll();
    // The song bank is dropped after each test, while the three effect slots stay loaded because
    // SetUp fills them only once.
    if (criadx2le::alreadyLoadAcbFile(terms::kSongPlayer)) {
        criadx2le::releaseAcbFile(terms::kSongPlayer);
    }
    window_.reset();
    engine::Application::setURLOpener({});
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(writable_, ignored);
}

void SelectTest::loadCatalogue() {
    picojson::value root;
    const std::string text = engine::FileUtils::instance().readText("catalogue.json");
    // parse returns its error text, so an empty string means success.
    ASSERT_TRUE(picojson::parse(root, text).empty());
    BridgeData* bridge = BridgeData::sharedData();
    bridge->setArtistList(recordsOf(root, "artists", &BridgeData::artistRecord));
    bridge->setMusicList(recordsOf(root, "songs", &BridgeData::songRecord));
    bridge->setPackList(recordsOf(root, "packs", &BridgeData::packRecord));
}

void SelectTest::writeClears(const std::vector<Clear>& clears) {
    engine::VariantList list;
    for (const Clear& c : clears) {
        engine::VariantMap r;
        r["mid"] = c.mid;
        r["diff"] = c.diff;
        // The score is written as text, while the play count below is a number.
        r["score"] = std::to_string(c.score);
        r["clear"] = c.clear;
        r["chain"] = c.chain;
        r["note"] = c.note;
        r["play"] = 1;
        list.emplace_back(std::move(r));
    }
    fs::create_directories(writable_ / "save");
    ASSERT_TRUE(engine::PropertyList::writeList((writable_ / "save/save.plist").string(), list));
}

MusicSelect* SelectTest::openSelect(int settleFrames) {
    engine::Director& director = engine::Director::instance();
    engine::Scene* scene = MusicSelect::scene();
    // A second screen in one test replaces the first, as the game's screens do.
    if (director.getRunningScene()) {
        director.replaceScene(scene);
    } else {
        director.runWithScene(scene);
    }
    step(settleFrames);
    return findFirst<MusicSelect>(engine::Director::instance().getRunningScene());
}

MusicSelect* SelectTest::openOthers() {
    loadCatalogue();
    MusicSelect* screen = openSelect();
    if (screen) {
        tapNode(screen->getTabButton(MusicSelect::kOthersTab));
        step(30);
    }
    return screen;
}

void SelectTest::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        // Sound moves on by one frame's worth before the director runs, so both clocks advance
        // together: step(30) is half a second of each.
        nullOutput()->advance(audio::NullOutput::kFramesPerFrame);
        engine::Director::instance().mainLoop(1.0f / 60.0f);
    }
}

void SelectTest::tap(engine::Vec2 point) {
    engine::Director& director = engine::Director::instance();
    // Each touch takes a fresh id, so it cannot be mistaken for an earlier one.
    const int id = nextTouch_++;
    director.handleTouch(engine::TouchPhase::Began, id, point.x, point.y);
    // A frame runs between press and release, and another after it, so a tap takes two frames.
    step();
    director.handleTouch(engine::TouchPhase::Ended, id, point.x, point.y);
    step();
}

void SelectTest::tapNode(const engine::Node* node) {
    // A null node fails the test and sends no touch, but returns only from this helper; the caller
    // carries on.
    ASSERT_NE(node, nullptr);
    tap(centreOf(node));
}

void SelectTest::drag(engine::Vec2 from, engine::Vec2 to, int frames) {
    engine::Director& director = engine::Director::instance();
    const int id = nextTouch_++;
    director.handleTouch(engine::TouchPhase::Began, id, from.x, from.y);
    step();
    for (int i = 1; i <= frames; ++i) {
        // With 4 frames the moves land at 0.25, 0.5, 0.75 and 1 of the way, so the last one is
        // exactly on the end point. With 0 frames the loop is skipped and nothing is divided.
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        director.handleTouch(engine::TouchPhase::Moved, id, from.x + (to.x - from.x) * t,
                             from.y + (to.y - from.y) * t);
        step();
    }
    director.handleTouch(engine::TouchPhase::Ended, id, to.x, to.y);
    step();
}

sdl::Image SelectTest::capture() {
    // The request comes before the step because the picture is taken from the frame that step
    // draws; a capture therefore moves the game on by one frame.
    window_->requestCapture();
    step();
    return window_->takeCapture();
}

engine::Color4B SelectTest::at(const sdl::Image& image, engine::Vec2 point) {
    // Points count up from the bottom and image rows down from the top: y 1100 reads row 36.
    return image.pixel(static_cast<int>(point.x), static_cast<int>(1136 - point.y));
}

sdl::Image SelectTest::picture(const std::string& relative) {
    return sdl::Image::load(assets() + relative);
}

std::vector<uint32_t> SelectTest::playing(int player) {
    return criadx2le::engine()->mixer().playbacksOf(player);
}

::testing::AssertionResult near(engine::Color4B actual, engine::Color4B expected, int tolerance) {
    // A difference equal to the tolerance still passes: with 40, an expected 56 accepts 96 but not
    // 97. Alpha is not compared.
    const auto off = [tolerance](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b)) {
        return ::testing::AssertionFailure() << "colour (" << int(actual.r) << ", " << int(actual.g) << ", "
                                             << int(actual.b) << ") instead of (" << int(expected.r) << ", "
                                             << int(expected.g) << ", " << int(expected.b) << ")";
    }
    return ::testing::AssertionSuccess();
}

engine::Vec2 centreOf(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

}  // namespace selecttest
