// The timing picture, opened from the result screen after a real scripted play of a chart of the
// test's own (played in this process as a headless run plays it), drawn by the real renderer
// offscreen and looked at pixel by pixel: the window zones, a bar over every bin that holds a
// deviation and none elsewhere, the mean line and the early and late counts, in Japanese and in
// English. The pictures are also kept for a person to look at (test-pictures/ of the build).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "../play/PlayFixture.h"
#include "../play/PlayHarness.h"
#include "../sdl/HeadlessWindow.h"
#include "NodeFinder.h"
#include "ScreenProbe.h"
#include "SettleReplies.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "result/ResultScene.h"
#include "result/TimingHistogram.h"
#include "result/TimingPanel.h"
#include "rules/Terms.h"
#include "shared/BridgeData.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayAssets;
using playtest::PlayHarness;

// 100 BPM, ten taps a beat (600 ms) apart from 2400 ms, each in the lane after the last.
constexpr const char* kChart =
    "#BPM 100\n"
    "#00211:01000000\n#00212:00010000\n#00213:00000100\n#00214:00000001\n"
    "#00315:01000000\n#00311:00010000\n#00312:00000100\n#00313:00000001\n"
    "#00414:01000000\n#00415:00010000\n";
constexpr int kNotes = 10;
constexpr int kSongId = 931;

std::string song() {
    return "{\"id\":931,\"grp\":1,\"art\":1,\"title\":\"Timing\",\"artist\":\"テスト\",\"artist_e\":\"Test\","
           "\"bpm\":\"100\"}";
}

// A touch in lane `lane` (1 to 5) `offsetMs` from the note of beat `beat` (0 to 9), lifted 40 ms on.
std::string tapLine(int beat, int offsetMs) {
    const int lane = beat % 5 + 1;
    const int at = 2400 + 600 * beat + offsetMs;
    const std::string where = " 0 " + std::to_string(74 + 123 * (lane - 1)) + " 241\n";
    return std::to_string(at) + " began" + where + std::to_string(at + 40) + " ended" + where;
}

// A script's touch lands at the first frame's song position from its time on: perfects on both
// sides of the notes (the one 255 ms early lands at -250, the perfect window's edge, where the
// note's judging starts) and two greats 266 ms late.
std::string mixedScript() {
    const int offsets[kNotes] = {10, -40, 256, 30, -255, 60, 0, 256, -120, -200};
    std::string script;
    for (int beat = 0; beat < kNotes; ++beat) {
        script += tapLine(beat, offsets[beat]);
    }
    return script;
}

constexpr engine::Color4B kWhite{255, 255, 255, 255};

engine::Color4B opaque(engine::Color3B c) {
    return {c.r, c.g, c.b, 255};
}

::testing::AssertionResult near(engine::Color4B actual, engine::Color4B expected) {
    if (testsupport::close(actual, expected, 8)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "colour (" << int(actual.r) << ", " << int(actual.g) << ", "
                                         << int(actual.b) << ") instead of (" << int(expected.r) << ", "
                                         << int(expected.g) << ", " << int(expected.b) << ")";
}

class TimingPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(PlayAssets::packagedAssets() / "catalogue.json")) {
            GTEST_SKIP() << "the packaged content is not built (scripts/build-content)";
        }
        window_ = openHeadlessWindow(640, 1136);
        ASSERT_NE(window_, nullptr);
        window_->setDesignSize({640, 1136});
        assets_.addSilentSong(kSongId, 9000);
        assets_.addChart(kSongId, 1, kChart);
    }

    void TearDown() override {
        resulttest::settleReplies();
        // What is still out goes with its reference, as when the program ends.
        engine::HttpClient::getInstance()->shutdown();
    }

    // Plays the chart through the script to its end, then opens the result screen on the real
    // renderer as the play hands over, and waits until its buttons have come in.
    ResultScene* playToResult(PlayHarness::Fingers fingers, const std::string& script, int language) {
        harness_ = std::make_unique<PlayHarness>(assets_.dir());
        harness_->open(song(), 1, fingers, script);
        EXPECT_TRUE(harness_->runToResult());
        BridgeData* bridge = BridgeData::sharedData();
        bridge->setLanguage(language);
        // Nothing listens there: the submission and the ranking query fail at once.
        bridge->setServerUrl("http://127.0.0.1:9/");
        engine::Director& director = engine::Director::instance();
        director.setFrameSize(window_->frameSize());
        director.setRenderer(&window_->renderer());
        director.replaceScene(ResultScene::scene());
        step(150);
        return testsupport::findFirst<ResultScene>(director.getRunningScene());
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            harness_->step();
        }
    }

    void tap(const engine::Node* node) {
        const engine::Rect box = testsupport::worldBox(node);
        engine::Director& director = engine::Director::instance();
        director.handleTouch(engine::TouchPhase::Began, 91, box.midX(), box.midY());
        step();
        director.handleTouch(engine::TouchPhase::Ended, 91, box.midX(), box.midY());
        step();
    }

    TimingPanel* openPanel(ResultScene& screen) {
        EXPECT_EQ(screen.getTimingButton()->getOpacity(), 255);
        tap(screen.getTimingButton());
        step(30);  // the panel's opening motion takes 0.3 s
        return screen.getTimingPanel();
    }

    sdl::Image capture() {
        window_->requestCapture();
        step();
        return window_->takeCapture();
    }

    static engine::Color4B at(const sdl::Image& shot, float x, float y) {
        return testsupport::colourAt(shot, {x, y});
    }

    // Some pixel of a label's box is white: its text is drawn.
    static bool drawn(const sdl::Image& shot, const engine::Label* label) {
        return testsupport::pixelsOf(shot, testsupport::worldBox(label), kWhite, 40) > 0;
    }

    std::unique_ptr<sdl::Window> window_;
    PlayAssets assets_{true};
    std::unique_ptr<PlayHarness> harness_;
};

// The zone that the picture shows at a moment: the narrowest window holding it, or the panel.
engine::Color4B zoneAt(double ms, engine::Color4B panel) {
    const double off = std::abs(ms);
    if (off <= TimingHistogram::windowMs(terms::kPerfect)) {
        return opaque(TimingPanel::kPerfectZone);
    }
    if (off <= TimingHistogram::windowMs(terms::kGreat)) {
        return opaque(TimingPanel::kGreatZone);
    }
    return off <= TimingHistogram::windowMs(terms::kGood) ? opaque(TimingPanel::kGoodZone) : panel;
}

TEST_F(TimingPicture, ShowsThePlaysDeviationsOverTheWindowsInBothLanguages) {
    sdl::Image plots[2];
    engine::Rect plotBox;
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        ResultScene* screen = playToResult(PlayHarness::Fingers::Script, mixedScript(), language);
        ASSERT_NE(screen, nullptr);
        const PlayResult& result = BridgeData::sharedData()->getLatestResult();
        // Every note hit: eight perfect and two great, both late.
        EXPECT_EQ(result.perfect, 8);
        EXPECT_EQ(result.great, 2);
        EXPECT_EQ(result.miss, 0);
        ASSERT_EQ(result.timing.size(), static_cast<size_t>(kNotes));
        // The new button's caption in the screen's language, beside Retry in the footer.
        const auto* caption = testsupport::findFirst<engine::Label>(screen->getTimingButton());
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->getString(), TimingPanel::title(language));
        testsupport::keepPicture(capture(), std::string("result-") + (language == 0 ? "jpn" : "eng"));

        TimingPanel* panel = openPanel(*screen);
        ASSERT_NE(panel, nullptr);
        const sdl::Image shot = capture();
        testsupport::keepPicture(shot, std::string("timing-") + (language == 0 ? "jpn" : "eng"));

        const engine::Rect box = panel->plotBox();
        plotBox = box;
        const engine::Color4B background = at(shot, box.minX() + 2, box.maxY() - 4);
        EXPECT_TRUE(near(zoneAt(TimingHistogram::kRangeMs, background), background));
        // Above the bars (which leave room at the top) the zones show across the whole range.
        for (const double ms : {-315.0, -288.0, -262.0, -200.0, -100.0, 100.0, 200.0, 262.0, 288.0, 315.0}) {
            SCOPED_TRACE(ms);
            EXPECT_TRUE(near(at(shot, panel->xOf(ms), box.maxY() - 4), zoneAt(ms, background)));
        }
        // A bar stands on every bin that holds a deviation, the tallest almost to the top; the
        // other bins show the zone beneath. Columns on a zone's edge or on the mean line are left.
        const TimingHistogram histogram(result.timing);
        const TimingSummary summary = TimingSummary::of(result.timing);
        const float meanX = panel->xOf(summary.meanMs);
        const float binWidth = TimingPanel::kPlotWidth / TimingHistogram::kBins;
        int bars = 0;
        for (int bin = 0; bin < TimingHistogram::kBins; ++bin) {
            SCOPED_TRACE(bin);
            const double middleMs = TimingHistogram::binStartMs(bin) + TimingHistogram::kBinMs / 2;
            const float x = box.minX() + binWidth * (static_cast<float>(bin) + 0.5f);
            const bool onEdge = std::abs(x - meanX) < 3 || std::abs(std::abs(middleMs) - 250) < 5 ||
                                std::abs(std::abs(middleMs) - 275) < 5 ||
                                std::abs(std::abs(middleMs) - 300) < 5;
            if (onEdge) {
                continue;
            }
            const int count = histogram.counts()[static_cast<size_t>(bin)];
            EXPECT_TRUE(near(at(shot, x, box.minY() + 2), count > 0 ? kWhite : zoneAt(middleMs, background)));
            bars += count > 0 ? 1 : 0;
            if (count == histogram.tallest()) {
                const float top = box.minY() + TimingPanel::kPlotHeight - TimingPanel::kBarHeadroom;
                EXPECT_TRUE(near(at(shot, x, top - 3), kWhite));
                EXPECT_TRUE(near(at(shot, x, top + 4), zoneAt(middleMs, background)));
            }
        }
        EXPECT_GE(bars, 8);  // nine bins hold a deviation; the one on the perfect edge is left
        EXPECT_TRUE(near(at(shot, std::floor(meanX), box.maxY() - 4), opaque(TimingPanel::kMeanColour)));

        // The counts of the judgements below perfect on each side, and the mean, in words.
        EXPECT_EQ(summary.early, 0);
        EXPECT_EQ(summary.late, 2);
        EXPECT_EQ(panel->getEarlyLabel()->getString(), language == 0 ? "早い 0" : "EARLY 0");
        EXPECT_EQ(panel->getLateLabel()->getString(), language == 0 ? "遅い 2" : "LATE 2");
        ASSERT_NE(panel->getMeanLabel(), nullptr);
        EXPECT_EQ(panel->getMeanLabel()->getString(), TimingPanel::meanText(language, summary.meanMs));
        EXPECT_EQ(panel->getEmptyLabel(), nullptr);
        for (const engine::Label* label :
             {panel->getEarlyLabel(), panel->getLateLabel(), panel->getMeanLabel()}) {
            EXPECT_TRUE(drawn(shot, label)) << label->getString();
        }
        // The picture itself is the same in both languages, pixel for pixel.
        plots[language] = shot;
        harness_.reset();
    }
    int differing = 0;
    for (int y = 0; y < static_cast<int>(plotBox.size.height); ++y) {
        for (int x = 0; x < static_cast<int>(plotBox.size.width); ++x) {
            const engine::Vec2 p{plotBox.minX() + static_cast<float>(x),
                                 plotBox.minY() + static_cast<float>(y)};
            differing += testsupport::colourAt(plots[0], p) == testsupport::colourAt(plots[1], p) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
}

// Enter is the screen's Next, but not while the picture is open over it; Escape closes the picture,
// and Enter then goes on as before.
TEST_F(TimingPicture, EscapeClosesItAndEnterMeanwhilePressesNothingBeneath) {
    ResultScene* screen = playToResult(PlayHarness::Fingers::Autoplay, {}, 1);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(openPanel(*screen), nullptr);
    const auto leaving = [] {
        return dynamic_cast<engine::TransitionFade*>(engine::Director::instance().getRunningScene()) !=
               nullptr;
    };
    engine::Director& director = engine::Director::instance();
    director.handleKeyEvent("Return", true, false);
    director.handleKeyEvent("Return", false, false);
    step(5);
    EXPECT_FALSE(leaving());
    EXPECT_NE(screen->getTimingPanel(), nullptr);
    director.handleKeyEvent("Escape", true, false);
    director.handleKeyEvent("Escape", false, false);
    step(30);  // the closing motion takes 0.3 s
    EXPECT_EQ(screen->getTimingPanel(), nullptr);
    EXPECT_FALSE(leaving());
    director.handleKeyEvent("Return", true, false);
    step();
    EXPECT_TRUE(leaving());
}

// Every note missed: no deviation to count or to scale the bars by. The zones stand empty with a
// short text over them, and no mean is drawn.
TEST_F(TimingPicture, APlayWithoutHitsShowsAnEmptyPictureWithAText) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        ResultScene* screen = playToResult(PlayHarness::Fingers::None, {}, language);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(BridgeData::sharedData()->getLatestResult().timing.empty());
        TimingPanel* panel = openPanel(*screen);
        ASSERT_NE(panel, nullptr);
        const sdl::Image shot = capture();
        testsupport::keepPicture(shot, std::string("timing-empty-") + (language == 0 ? "jpn" : "eng"));
        ASSERT_NE(panel->getEmptyLabel(), nullptr);
        EXPECT_EQ(panel->getEmptyLabel()->getString(), TimingPanel::emptyText(language));
        EXPECT_TRUE(drawn(shot, panel->getEmptyLabel()));
        EXPECT_EQ(panel->getMeanLabel(), nullptr);
        EXPECT_EQ(panel->getMeanLine(), nullptr);
        EXPECT_EQ(panel->getEarlyLabel()->getString(), language == 0 ? "早い 0" : "EARLY 0");
        EXPECT_EQ(panel->getLateLabel()->getString(), language == 0 ? "遅い 0" : "LATE 0");
        // No bar anywhere along the picture's foot.
        const engine::Rect box = panel->plotBox();
        EXPECT_EQ(testsupport::pixelsOf(shot, {{box.minX(), box.minY()}, {box.size.width, 3}}, kWhite, 40),
                  0);
        harness_.reset();
    }
}

}  // namespace
