// The key settings panel under Others, as a player at a desktop uses it: keys pressed through the
// director one after another, Escape and Enter as on every screen.
#include <string>
#include <vector>

#include "ScreenProbe.h"
#include "SelectFixture.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/UserDefault.h"
#include "info/KeySettings.h"
#include "play/KeyLanes.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"

namespace {

using selecttest::findFirst;

class KeySettingsTest : public selecttest::SelectTest {
  protected:
    void SetUp() override {
        SelectTest::SetUp();
        engine::UserDefault::instance().removeKey(KeyLanes::kPreferenceKey);
    }
    void TearDown() override {
        engine::UserDefault::instance().removeKey(KeyLanes::kPreferenceKey);
        KeyLanes::install(KeyLanes::defaults());
        SelectTest::TearDown();
    }

    // The panel from the last row of Others, opened and shown in full.
    KeySettings* openPanel(int language) {
        BridgeData::sharedData()->setLanguage(language);
        MusicSelect* screen = openOthers();
        if (!screen) {
            return nullptr;
        }
        engine::ListView* list = screen->getOthersList();
        tapNode(MusicSelect::entryOf(list, static_cast<long>(list->getItemCount()) - 1));
        step(30);
        return findFirst<KeySettings>(screen);
    }
    void press(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            engine::Director::instance().handleKeyEvent(key, true, false);
            engine::Director::instance().handleKeyEvent(key, false, false);
            step();
        }
    }
    static std::string entry() {
        return engine::UserDefault::instance().getStringForKey(KeyLanes::kPreferenceKey, "(none)");
    }
    bool panelShown() {
        return findFirst<KeySettings>(engine::Director::instance().getRunningScene()) != nullptr;
    }
};

TEST_F(KeySettingsTest, EachKeyInTurnMakesTheMapWhichIsWrittenAndUsed) {
    KeySettings* panel = openPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getOpacity(), 255);
    EXPECT_EQ(panel->getPromptLabel()->getString(), "レーン1のキーを押してください。");
    EXPECT_EQ(panel->getSlotLabel(0)->getString(), "D");  // the key in use until a new one is given
    press({"Z", "X", "C", "M", ","});
    EXPECT_EQ(panel->getPromptLabel()->getString(), "上フリックのキーを押してください。");
    EXPECT_TRUE(panel->getSkipButton()->isVisible());
    EXPECT_EQ(panel->getMainButton(), panel->getSkipButton());
    EXPECT_EQ(entry(), "(none)");
    press({"I", "K", "J", "L"});
    EXPECT_EQ(entry(), "Z,X,C,M,Comma,I,K,J,L");
    const KeyLanes::Map stored = KeyLanes::inForce();
    EXPECT_EQ(stored.lanes, (std::array<std::string, 5>{"Z", "X", "C", "M", ","}));
    EXPECT_EQ(stored.moves, (std::array<std::string, 4>{"I", "K", "J", "L"}));
    EXPECT_EQ(panel->getPromptLabel()->getString(), "保存しました。次のプレイから使います。");
    EXPECT_EQ(panel->getSlotLabel(8)->getString(), "右\nL");
    // Further keys change nothing; Enter presses OK, which closes the panel.
    press({"A"});
    EXPECT_EQ(entry(), "Z,X,C,M,Comma,I,K,J,L");
    ASSERT_TRUE(panel->getOkButton()->isVisible());
    press({"Return"});
    step(30);
    EXPECT_FALSE(panelShown());
}

// Each refused key is said at once and the same slot is asked again; Skip keeps the flicks not yet
// given only when none of their keys has become another slot's.
TEST_F(KeySettingsTest, AKeyWithAJobAlreadyIsRefusedAndTheSameSlotAskedAgain) {
    KeySettings* panel = openPanel(1);
    ASSERT_NE(panel, nullptr);
    struct Step {
        const char* key;
        const char* message;
        const char* prompt;
    };
    const Step steps[] = {
        {"Z", "", "Press the key for lane 2."},
        {"z", "z is already the key of lane 1.", "Press the key for lane 2."},
        {"Return", "Return stays Escape or Enter: choose another key.", "Press the key for lane 2."},
        {"Keypad Enter", "Keypad Enter stays Escape or Enter: choose another key.",
         "Press the key for lane 2."},
        {"Pad A", "Pad A stays Escape or Enter: choose another key.", "Press the key for lane 2."},
        {"", "That key has no name: choose another key.", "Press the key for lane 2."},
        {"F", "", "Press the key for lane 3."},  // lane 2's key until now: free again
        {"D", "", "Press the key for lane 4."},
        {"F", "F is already the key of lane 2.", "Press the key for lane 4."},
        {"Space", "", "Press the key for lane 5."},
        {"Up", "", "Press the key for the up flick."},  // a flick's key until now
        // Skip would keep Up for the up flick, which is lane 5's key now.
        {"Return", "Up is already the key of lane 5.", "Press the key for the up flick."},
        {"W", "", "Press the key for the down flick."},
        {"Space", "Space is already the key of lane 4.", "Press the key for the down flick."},
        {"Return", "", "Saved: the next play uses these keys."},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        press({s.key});
        EXPECT_EQ(panel->getMessageLabel()->getString(), s.message);
        EXPECT_EQ(panel->getPromptLabel()->getString(), s.prompt);
    }
    EXPECT_EQ(entry(), "Z,F,D,Space,Up,W,Down,Left,Right");
}

// Escape (or the close button) before the last key leaves the entry as it was, whatever is pressed
// while the panel closes.
TEST_F(KeySettingsTest, EscapeLeavesTheMapAsItWas) {
    for (const char* back : {"Escape", "Pad B"}) {
        SCOPED_TRACE(back);
        engine::UserDefault::instance().setStringForKey(KeyLanes::kPreferenceKey, "S,D,F,J,K");
        KeySettings* panel = openPanel(1);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getSlotLabel(0)->getString(), "S");
        EXPECT_EQ(panel->getSlotLabel(5)->getString(), "up\nUp");
        press({"A", "B", "C", "D"});
        engine::Director& director = engine::Director::instance();
        director.handleKeyEvent(back, true, false);
        for (const char* key : {"E", "G", "H", "I", "N", "O"}) {
            director.handleKeyEvent(key, true, false);
        }
        step(30);
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(entry(), "S,D,F,J,K");
    }
}

// The panel as drawn, in both languages, kept as pictures: two lanes given, the third asked, a key
// just refused.
TEST_F(KeySettingsTest, ThePanelShowsTheLanesTheAskedOneLit) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        KeySettings* panel = openPanel(language);
        ASSERT_NE(panel, nullptr);
        press({"Z", "X", "Z"});
        const sdl::Image shot = capture();
        testsupport::keepPicture(shot, std::string("key-settings-") + (language == 1 ? "eng" : "jpn"));
        // The lanes' colours above their key names: given, asked, waiting.
        const auto laneColour = [&](size_t slot) {
            const engine::Rect box = testsupport::worldBox(panel->getSlotBox(slot));
            return testsupport::colourAt(
                shot, {box.origin.x + box.size.width / 2, box.origin.y + box.size.height - 8});
        };
        EXPECT_TRUE(selecttest::near(laneColour(0), {70, 92, 130, 255}));
        EXPECT_TRUE(selecttest::near(laneColour(1), {70, 92, 130, 255}));
        EXPECT_TRUE(selecttest::near(laneColour(2), {56, 195, 253, 255}));
        EXPECT_TRUE(selecttest::near(laneColour(4), {34, 48, 78, 255}));
        EXPECT_TRUE(selecttest::near(laneColour(5), {34, 48, 78, 255}));
        // The given keys' names in white, the refusal in orange.
        EXPECT_GT(
            testsupport::pixelsOf(shot, testsupport::worldBox(panel->getSlotLabel(0)), {255, 255, 255, 255}),
            10);
        EXPECT_GT(
            testsupport::pixelsOf(shot, testsupport::worldBox(panel->getMessageLabel()), {255, 170, 80, 255}),
            50);
        // The flicks asked, with Skip.
        press({"C", "V", "B"});
        ASSERT_TRUE(panel->getSkipButton()->isVisible());
        testsupport::keepPicture(capture(),
                                 std::string("key-settings-flicks-") + (language == 1 ? "eng" : "jpn"));
        press({"Escape"});
        step(30);
    }
}

}  // namespace
