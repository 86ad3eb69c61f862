#include <string>
#include <vector>

#include "ScreenProbe.h"
#include "SelectFixture.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/ScrollView.h"
#include "engine/UserDefault.h"
#include "info/Calibration.h"
#include "info/Credit.h"
#include "info/Rate.h"
#include "kit/PanelParts.h"
#include "online/NameChange.h"
#include "online/UserInfo.h"
#include "play/KeyLanes.h"
#include "play/panels/HowToPlay.h"
#include "select/MusicSelect.h"
#include "select/OthersData.h"
#include "shared/BridgeData.h"
#include "shared/DeviceLatency.h"
#include "shared/EarlyLateMarks.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {

using selecttest::findAll;
using selecttest::findFirst;

class InfoPanelsTest : public selecttest::SelectTest {
  protected:
    static OthersData* entry(MusicSelect* screen, long row) {
        return dynamic_cast<OthersData*>(MusicSelect::entryOf(screen->getOthersList(), row));
    }
    Calibration* openCalibration(MusicSelect* screen) {
        tapNode(entry(screen, 5));
        return findFirst<Calibration>(screen);
    }
    // The panel an Others row opens, once it has come up.
    template <class Panel>
    Panel* openEntry(MusicSelect* screen, long row) {
        tapNode(entry(screen, row));
        step(30);
        return findFirst<Panel>(screen);
    }
    // Frames until the click's clock reads `ms`.
    void stepTo(const Calibration* panel, float ms) {
        for (int i = 0; i < 60 * 20 && panel->clickMs() < ms; ++i) {
            step(1);
        }
    }
    static void press(const std::string& key) {
        engine::Director::instance().handleKeyEvent(key, true, false);
        engine::Director::instance().handleKeyEvent(key, false, false);
    }
};

TEST_F(InfoPanelsTest, TheOthersListHasSevenNumberedEntriesInTheLanguage) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        BridgeData::sharedData()->setLanguage(language);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->getOthersList()->getItemCount(), 7u);
        const std::vector<int> numbers = {1, 2, 3, 5, 6, 4, 7};
        const std::vector<std::string> japanese = {"遊び方",     "ユーザー情報",     "ユーザー名の変更",
                                                   "クレジット", "アプリのレビュー", "タイミング調整",
                                                   "キー設定"};
        const std::vector<std::string> english = {"How to Play", "User Info",    "Change User Name",
                                                  "Credits",     "Rate Our App", "Timing Calibration",
                                                  "Key Settings"};
        for (long row = 0; row < 7; ++row) {
            OthersData* e = entry(screen, row);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->getNumber(), numbers[static_cast<size_t>(row)]);
            engine::Label* text = findFirst<engine::Label>(e);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->getString(), (language == 0 ? japanese : english)[static_cast<size_t>(row)]);
        }
    }
}

TEST_F(InfoPanelsTest, TheCalibrationProposesTheTapsLatencyAndKeepsItOnlyOnOk) {
    DeviceLatency::store(0);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        Calibration* panel = openCalibration(screen);
        ASSERT_NE(panel, nullptr);
        // Frames of 1/60 s: each tap is made in the first frame at or past 30 ms after a click was
        // played (a click sounds in the first frame at or after its beat).
        int tapped = 0;
        for (int beat = 0; beat < LatencyCalibration::kBeats;) {
            step(1);
            if (beat < panel->beatsClicked() && panel->clickMs() >= panel->clickPlayedMs(beat) + 30) {
                tapped += panel->tapNow() ? 1 : 0;
                ++beat;
            }
        }
        EXPECT_EQ(tapped, LatencyCalibration::kBeats);
        EXPECT_GE(panel->latencyShown(), 30);
        EXPECT_LE(panel->latencyShown(), 30 + 17);
        const int proposed = panel->latencyShown();
        panel->step(Calibration::kStepMs);
        EXPECT_EQ(panel->latencyShown(), proposed + 1);
        if (keep) {
            tapNode(panel->getOkButton());
        } else {
            tap({320 - 272, 48});  // the close button
        }
        step(30);
        EXPECT_EQ(findFirst<Calibration>(screen), nullptr);
        EXPECT_EQ(DeviceLatency::stored(), keep ? proposed + 1 : 0);
    }
    DeviceLatency::store(0);
}

// Where the host times its input, a tap counts at the moment it happened, not at the frame that
// takes it up, and against its click as that was played; a moment dated past the time that has
// gone by counts as now.
TEST_F(InfoPanelsTest, TheCalibrationTimesTapsByTheirOwnMoments) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    Calibration* panel = openCalibration(screen);
    ASSERT_NE(panel, nullptr);
    engine::Director& director = engine::Director::instance();
    uint64_t now = 100000;
    director.setInputClock([&now] { return now; });
    for (int beat = 0; beat < LatencyCalibration::kBeats; ++beat) {
        SCOPED_TRACE(beat);
        stepTo(panel, static_cast<float>(beat * LatencyCalibration::kBeatMs));
        ASSERT_EQ(panel->beatsClicked(), beat + 1);
        ASSERT_FLOAT_EQ(panel->clickMs(), panel->clickPlayedMs(beat));
        // The frame that played the click read the clock at `read`; 16 ms later the tap that
        // came in between is taken up: 9 ms after its click, or, for the last two, dated 40 ms.
        const uint64_t read = now;
        now += 16;
        const uint64_t happened = read + (beat < LatencyCalibration::kBeats - 2 ? 9 : 40);
        if (beat % 2 == 0) {
            director.handleTouch(engine::TouchPhase::Began, 1, 320, 480, happened);
            director.handleTouch(engine::TouchPhase::Ended, 1, 320, 480, happened);
        } else {
            director.handleKeyEvent("J", true, false, happened);
            director.handleKeyEvent("J", false, false, happened);
        }
        now += 500;
    }
    director.setInputClock(nullptr);
    // The last 12: ten taps at 9 ms and two at 16.
    EXPECT_EQ(panel->taps().taps(), static_cast<size_t>(LatencyCalibration::kTapsKept));
    EXPECT_EQ(panel->latencyShown(), 9);
    EXPECT_NEAR(panel->taps().spreadMs(), 2.6087, 0.001);
}

// The lane keys of the key map in force tap as a finger does, and other keys do not; each beat
// plays the chosen touch sound, alone; Restart starts the clicks and the taps again.
TEST_F(InfoPanelsTest, TheCalibrationTakesLaneKeysAsTapsAndRestartsItsClicks) {
    engine::UserDefault& preferences = engine::UserDefault::instance();
    preferences.setStringForKey(KeyLanes::kPreferenceKey, "Z,X,C,M,Comma");
    BridgeData::sharedData()->setTouchSoundNo(terms::kCueTouchFirst + 1);
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    // The menu music (started by the login, which this screen follows) waits while the panel is shown.
    const uint32_t music = criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic);
    step(1);
    Calibration* panel = openCalibration(screen);
    ASSERT_NE(panel, nullptr);
    preferences.removeKey(KeyLanes::kPreferenceKey);
    EXPECT_TRUE(playing(terms::kTouchPlayer).empty());
    ASSERT_EQ(criadx2le::getStatus(music), terms::kStatusPlaying);
    const int64_t heard = criadx2le::getSequence(music);
    stepTo(panel, 0);
    EXPECT_EQ(criadx2le::getSequence(music), heard);
    EXPECT_EQ(panel->beatsClicked(), 1);
    EXPECT_FALSE(playing(terms::kTouchPlayer).empty());
    const std::string keys[] = {"Z", ",", "m", "D", "A", "Up"};
    const size_t counted[] = {1, 2, 3, 3, 3, 3};
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i]);
        const int beat = static_cast<int>(i) + 1;
        stepTo(panel, static_cast<float>(beat * LatencyCalibration::kBeatMs));
        stepTo(panel, panel->clickPlayedMs(beat) + 20);
        press(keys[i]);
        EXPECT_EQ(panel->taps().taps(), counted[i]);
    }
    EXPECT_GE(panel->latencyShown(), 20);
    EXPECT_LE(panel->latencyShown(), 20 + 17);
    const int proposed = panel->latencyShown();
    EXPECT_NE(findFirst<Calibration>(screen), nullptr);

    tapNode(panel->getRestartButton());
    EXPECT_EQ(panel->taps().taps(), 0u);
    EXPECT_EQ(panel->beatsClicked(), 0);
    EXPECT_EQ(panel->latencyShown(), proposed);
    step(30);
    EXPECT_EQ(panel->beatsClicked(), 0);  // the lead again
    // A touch on the panel taps too, but not before the first click.
    tap({320, 300});
    EXPECT_EQ(panel->taps().taps(), 0u);
    stepTo(panel, LatencyCalibration::kBeatMs - 10);
    EXPECT_EQ(panel->beatsClicked(), 1);
    tap({320, 300});
    EXPECT_EQ(panel->taps().taps(), 1u);
    BridgeData::sharedData()->setTouchSoundNo(terms::kCueTouchFirst);
    tap({320 - 272, 48});
    step(30);
    EXPECT_EQ(findFirst<Calibration>(screen), nullptr);
    EXPECT_GT(criadx2le::getSequence(music), heard);
    criadx2le::stop(music);
}

// The panel in both languages, for a person to look at.
TEST_F(InfoPanelsTest, TheCalibrationPanelInBothLanguages) {
    for (const int language : {0, 1}) {
        BridgeData::sharedData()->setLanguage(language);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        Calibration* panel = openCalibration(screen);
        ASSERT_NE(panel, nullptr);
        step(30);
        testsupport::keepPicture(capture(), "calibration-" + std::to_string(language));
        // Every control lies on the board, and none on another.
        engine::Rect board;
        for (engine::Sprite* sprite : findAll<engine::Sprite>(panel)) {
            if (sprite->getContentSize().width == 580) {
                board = testsupport::worldBox(sprite);
            }
        }
        ASSERT_GT(board.size.width, 0);
        const std::vector<const engine::Node*> controls = {panel->getFigureLabel(), panel->getRestartButton(),
                                                           panel->getMarksButton(), panel->getOkButton()};
        for (size_t i = 0; i < controls.size(); ++i) {
            ASSERT_NE(controls[i], nullptr);
            const engine::Rect box = testsupport::worldBox(controls[i]);
            EXPECT_TRUE(testsupport::contains(board, box)) << i;
            for (size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(box.intersects(testsupport::worldBox(controls[j]))) << i << " on " << j;
            }
        }
        tap({320 - 272, 48});
        step(30);
    }
}

// A narrow button stays narrow after its press motion, which sets a button's scale back to 1.
TEST_F(InfoPanelsTest, TheCalibrationsStepButtonsStayNarrowWhenPressed) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    Calibration* panel = openCalibration(screen);
    ASSERT_NE(panel, nullptr);
    step(30);
    engine::MenuItem* plus = nullptr;
    for (engine::MenuItem* item : findAll<engine::MenuItem>(panel)) {
        if (const engine::Label* caption = PanelParts::captionOf(item);
            caption && caption->getString() == "+") {
            plus = item;
        }
    }
    ASSERT_NE(plus, nullptr);
    const float narrow = testsupport::worldBox(plus).size.width;
    EXPECT_LT(narrow, testsupport::worldBox(panel->getOkButton()).size.width * 0.6f);
    const int shown = panel->latencyShown();
    tapNode(plus);
    step(30);
    EXPECT_EQ(panel->latencyShown(), shown + Calibration::kStepMs);
    EXPECT_FLOAT_EQ(testsupport::worldBox(plus).size.width, narrow);
}

// The marks' switch reads as it stands and is kept with OK only.
TEST_F(InfoPanelsTest, TheMarksSwitchIsKeptInThePreferencesOnOk) {
    EarlyLateMarks::store(false);
    const struct {
        bool keep;
        bool stored;
    } cases[] = {{false, false}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "keep " << c.keep << ", stored " << c.stored);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        Calibration* panel = openCalibration(screen);
        ASSERT_NE(panel, nullptr);
        const bool before = EarlyLateMarks::shown();
        EXPECT_EQ(panel->marksShown(), before);
        engine::Label* caption = PanelParts::captionOf(panel->getMarksButton());
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->getString(), Calibration::marksText(false, before));
        tapNode(panel->getMarksButton());
        EXPECT_EQ(panel->marksShown(), !before);
        EXPECT_EQ(caption->getString(), Calibration::marksText(false, !before));
        if (c.keep) {
            tapNode(panel->getOkButton());
        } else {
            tap({320 - 272, 48});
        }
        step(30);
        EXPECT_EQ(findFirst<Calibration>(screen), nullptr);
        EXPECT_EQ(EarlyLateMarks::shown(), c.stored);
    }
    EXPECT_EQ(Calibration::marksText(false, true), "FAST/SLOW: オン");
    EXPECT_EQ(Calibration::marksText(true, false), "FAST/SLOW: Off");
    EarlyLateMarks::store(false);
}

TEST_F(InfoPanelsTest, EntriesOpenTheirPanelsWhichCloseThemselves) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    HowToPlay* help = openEntry<HowToPlay>(screen, 0);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->getOpacity(), 255);
    EXPECT_FLOAT_EQ(help->getPositionY(), 0);
    tap({320 - 272, 48});
    step(30);
    EXPECT_EQ(findFirst<HowToPlay>(screen), nullptr);

    ASSERT_NE(openEntry<UserInfo>(screen, 1), nullptr);
    tapNode(findFirst<UserInfo>(screen)->getCloseButton());
    step(30);
    EXPECT_EQ(findFirst<UserInfo>(screen), nullptr);

    ASSERT_NE(openEntry<NameChange>(screen, 2), nullptr);
    EXPECT_EQ(findFirst<NameChange>(screen)->getLocalZOrder(), 20);
    tapNode(findFirst<NameChange>(screen)->getCloseButton());
    step(30);
    EXPECT_EQ(findFirst<NameChange>(screen), nullptr);

    ASSERT_NE(openEntry<Credit>(screen, 3), nullptr);
    tap({320 - 272, 48});
    step(30);
    EXPECT_EQ(findFirst<Credit>(screen), nullptr);

    ASSERT_NE(openEntry<Rate>(screen, 4), nullptr);
    tap({320 - 272, 48});
    step(30);
    EXPECT_EQ(findFirst<Rate>(screen), nullptr);
}

TEST_F(InfoPanelsTest, TouchesOnAPanelNeverReachTheScreenBeneath) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(openEntry<Credit>(screen, 3), nullptr);
    // On the dimmer, over the Listen tab and over the first Others row beneath.
    tap({241, 42});
    tap({320, 1000});
    step(30);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kOthersView);
    EXPECT_EQ(findFirst<HowToPlay>(screen), nullptr);
    EXPECT_NE(findFirst<Credit>(screen), nullptr);
}

TEST_F(InfoPanelsTest, CreditsScrollOverTheirInnerHeightAndBounceBack) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    Credit* credit = openEntry<Credit>(screen, 3);
    ASSERT_NE(credit, nullptr);
    engine::ScrollView* view = credit->getScrollView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getInnerContainerSize().height, 653);
    EXPECT_EQ(view->getContentSize().height, 604);
    EXPECT_TRUE(view->isBounceEnabled());
    EXPECT_FALSE(view->isScrollBarEnabled());
    // At the top the inner area's bottom is 49 below the view's: the last line waits there.
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 604 - 653);
    // Dragged far past the bottom end, it comes back to it.
    drag({320, 300}, {320, 900}, 20);
    step(120);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0);
    drag({320, 800}, {320, 200}, 20);
    step(120);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 604 - 653);
    // The last credit line.
    std::string all;
    for (int i = 0; i < 4; ++i) {
        all += Credit::block(i);
    }
    EXPECT_NE(all.find("...And You!"), std::string::npos);
}

// The title and the heading rule stay put above the frame the credits scroll in: dragged up, the
// text passes under neither; the wheel over the frame scrolls it within its ends, and over the
// rest of the panel moves nothing (not the list beneath either).
TEST_F(InfoPanelsTest, CreditsScrollBelowTheirTitleInTheirFrameAndTakeTheWheel) {
    engine::Director& director = engine::Director::instance();
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        BridgeData::sharedData()->setLanguage(language);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        Credit* credit = openEntry<Credit>(screen, 3);
        ASSERT_NE(credit, nullptr);
        engine::ScrollView* view = credit->getScrollView();
        const engine::Rect frame = testsupport::worldBox(view);
        const engine::Rect panel = testsupport::worldBox(view->getParent());
        const float panelTop = panel.origin.y + panel.size.height;
        constexpr float kRuleBelowTop = 88;
        EXPECT_LE(frame.origin.y + frame.size.height, panelTop - kRuleBelowTop);
        const engine::Rect band{{panel.origin.x + 4, panelTop - kRuleBelowTop - 1},
                                {panel.size.width - 8, kRuleBelowTop - 4}};

        const sdl::Image atTop = capture();
        testsupport::keepPicture(atTop, "credits-top-" + std::to_string(language));
        // A finger holds the text dragged 200 up.
        const engine::Vec2 from{320, 400};
        director.handleTouch(engine::TouchPhase::Began, 9, from.x, from.y);
        for (int i = 1; i <= 20; ++i) {
            director.handleTouch(engine::TouchPhase::Moved, 9, from.x, from.y + 10.0f * i);
            step();
        }
        const sdl::Image dragged = capture();
        testsupport::keepPicture(dragged, "credits-dragged-" + std::to_string(language));
        director.handleTouch(engine::TouchPhase::Ended, 9, from.x, from.y + 200);
        step(120);
        int changed = 0;
        for (float y = band.origin.y; y < band.origin.y + band.size.height; ++y) {
            for (float x = band.origin.x; x < band.origin.x + band.size.width; ++x) {
                changed += testsupport::close(testsupport::colourAt(atTop, {x, y}),
                                              testsupport::colourAt(dragged, {x, y}), 2)
                               ? 0
                               : 1;
            }
        }
        EXPECT_EQ(changed, 0) << "the dragged text shows in the title's band";
        // The title itself is there, in the accent colour.
        EXPECT_GT(testsupport::pixelsOf(atTop, band, {56, 195, 253, 255}, 40), 200);

        // Dragged to the end, the last line is in the frame; the wheel scrolls back up to the top
        // (49 below), a notch 40 units, and down again.
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0);
        const engine::Vec2 middle{frame.origin.x + frame.size.width / 2,
                                  frame.origin.y + frame.size.height / 2};
        director.handleWheel(middle.x, middle.y, 5);
        step();
        const float top = -49;
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, top);
        director.handleWheel(middle.x, middle.y, -1);
        step();
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, top + 40);
        director.handleWheel(middle.x, middle.y, -1);
        step();
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0);
        testsupport::keepPicture(capture(), "credits-wheeled-" + std::to_string(language));
        director.handleWheel(middle.x, middle.y, 5);
        step();
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, top);
        // Over the band, and over the shade beside the panel where the list lies beneath.
        engine::ScrollView* list = screen->getOthersList();
        const float listAt = list->getInnerContainerPosition().y;
        director.handleWheel(middle.x, panelTop - 40, -5);
        director.handleWheel(10, 500, -5);
        step();
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, top);
        EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, listAt);
        tap({320 - 272, 48});
        step(30);
    }
}

TEST_F(InfoPanelsTest, TheReviewButtonOpensTheStoreAddressWhenThereIsOne) {
    for (const std::string url : {"", "https://store.example/velnari"}) {
        SCOPED_TRACE(url);
        openedUrls_.clear();
        BridgeData::sharedData()->setStoreUrl(url);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        Rate* rate = openEntry<Rate>(screen, 4);
        ASSERT_NE(rate, nullptr);
        const uint32_t before = BridgeData::sharedData()->getEffectPlaybackId();
        tapNode(rate->getRateButton());
        step(5);
        // The press plays its sound either way, and the panel stays.
        EXPECT_NE(BridgeData::sharedData()->getEffectPlaybackId(), before);
        EXPECT_NE(findFirst<Rate>(screen), nullptr);
        EXPECT_EQ(openedUrls_, url.empty() ? std::vector<std::string>{} : std::vector<std::string>{url});
    }
}

}  // namespace
