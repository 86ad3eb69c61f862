/*
 * Opens the panels behind the Others tab of the song selection screen and checks their content,
 * closing, scrolling and touch handling. Each test goes through openOthers, taps a row of the list
 * and then looks the panel up by its type below the screen. A panel counts as closed once that
 * search finds nothing, so the tests wait some steps after a tap before they search. The review
 * test also follows the addresses collected in openedUrls_.
 */
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "engine/Label.h"
#include "engine/ScrollView.h"
#include "info/Credit.h"
#include "info/Rate.h"
#include "online/NameChange.h"
#include "online/UserInfo.h"
#include "play/panels/HowToPlay.h"
#include "select/MusicSelect.h"
#include "select/OthersData.h"
#include "shared/BridgeData.h"

namespace {

using selecttest::findFirst;

class InfoPanelsTest : public selecttest::SelectTest {
  protected:
    // Loads the catalogue before the screen opens, and returns null if no screen came up, so that
    // the caller's assertion stops the test before any tap.
    MusicSelect* openOthers() {
        loadCatalogue();
        MusicSelect* screen = openSelect();
        if (!screen) {
            return nullptr;
        }
        tapNode(screen->getTabButton(MusicSelect::kOthersTab));
        step(30);
        return screen;
    }
    // Rows count from 0 and are not the numbers the entries carry: row 3 holds number 5. The
    // result is null when the row is not an OthersData.
    static OthersData* entry(MusicSelect* screen, long row) {
        return dynamic_cast<OthersData*>(MusicSelect::entryOf(screen->getOthersList(), row));
    }
};

TEST_F(InfoPanelsTest, TheOthersListHasFiveNumberedEntriesInTheLanguage) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        // The language is set before the screen is opened, so the entries are checked as they come
        // up in it, not after a switch on an open screen.
        BridgeData::sharedData()->setLanguage(language);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->getOthersList()->getItemCount(), 5u);
        // Number 4 is left out, so a number cannot be worked out as row + 1 beyond the third row.
        const std::vector<int> numbers = {1, 2, 3, 5, 6};
        const std::vector<std::string> japanese = {"遊び方", "ユーザー情報", "ユーザー名の変更", "クレジット",
                                                   "アプリのレビュー"};
        const std::vector<std::string> english = {"How to Play", "User Info", "Change User Name", "Credits",
                                                  "Rate Our App"};
        for (long row = 0; row < 5; ++row) {
            OthersData* e = entry(screen, row);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->getNumber(), numbers[static_cast<size_t>(row)]);
            engine::Label* text = findFirst<engine::Label>(e);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->getString(), (language == 0 ? japanese : english)[static_cast<size_t>(row)]);
        }
    }
}

// The panels are opened one after another on the same screen. Each must be gone before the next
// row is tapped, because an open panel keeps touches from the list beneath it.
TEST_F(InfoPanelsTest, EntriesOpenTheirPanelsWhichCloseThemselves) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    tapNode(entry(screen, 0));
    step(30);
    HowToPlay* help = findFirst<HowToPlay>(screen);
    ASSERT_NE(help, nullptr);
    // Full opacity and y 0 are the resting state, which the panel must have reached within the 30
    // steps after the tap.
    EXPECT_EQ(help->getOpacity(), 255);
    EXPECT_FLOAT_EQ(help->getPositionY(), 0);
    // The point is (48, 48), near the lower left corner. The help, the credits and the rating
    // panel are closed by a tap there, the other two through their getCloseButton.
    tap({320 - 272, 48});
    step(30);
    EXPECT_EQ(findFirst<HowToPlay>(screen), nullptr);

    tapNode(entry(screen, 1));
    step(30);
    ASSERT_NE(findFirst<UserInfo>(screen), nullptr);
    tapNode(findFirst<UserInfo>(screen)->getCloseButton());
    step(30);
    EXPECT_EQ(findFirst<UserInfo>(screen), nullptr);

    tapNode(entry(screen, 2));
    step(30);
    ASSERT_NE(findFirst<NameChange>(screen), nullptr);
    EXPECT_EQ(findFirst<NameChange>(screen)->getLocalZOrder(), 20);
    tapNode(findFirst<NameChange>(screen)->getCloseButton());
    step(30);
    EXPECT_EQ(findFirst<NameChange>(screen), nullptr);

    tapNode(entry(screen, 3));
    step(30);
    ASSERT_NE(findFirst<Credit>(screen), nullptr);
    tap({320 - 272, 48});
    step(30);
    EXPECT_EQ(findFirst<Credit>(screen), nullptr);

    tapNode(entry(screen, 4));
    step(30);
    ASSERT_NE(findFirst<Rate>(screen), nullptr);
    tap({320 - 272, 48});
    step(30);
    EXPECT_EQ(findFirst<Rate>(screen), nullptr);
}

TEST_F(InfoPanelsTest, TouchesOnAPanelNeverReachTheScreenBeneath) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    tapNode(entry(screen, 3));
    step(30);
    ASSERT_NE(findFirst<Credit>(screen), nullptr);
    // On the dimmer, over the Listen tab and over the first Others row beneath.
    tap({241, 42});
    tap({320, 1000});
    step(30);
    // Each check answers for one way a touch could get through: the Listen tab would change the
    // view state, and the first row would open HowToPlay. The credits must also still be there, so
    // a tap on the dimmer does not close them.
    EXPECT_EQ(screen->getViewState(), MusicSelect::kOthersView);
    EXPECT_EQ(findFirst<HowToPlay>(screen), nullptr);
    EXPECT_NE(findFirst<Credit>(screen), nullptr);
}

TEST_F(InfoPanelsTest, CreditsScrollOverTheirInnerHeightAndBounceBack) {
    MusicSelect* screen = openOthers();
    ASSERT_NE(screen, nullptr);
    tapNode(entry(screen, 3));
    step(30);
    Credit* credit = findFirst<Credit>(screen);
    ASSERT_NE(credit, nullptr);
    engine::ScrollView* view = credit->getScrollView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getInnerContainerSize().height, 800);
    EXPECT_EQ(view->getContentSize().height, 720 - 16);
    EXPECT_TRUE(view->isBounceEnabled());
    EXPECT_FALSE(view->isScrollBarEnabled());
    // At the top the inner area's bottom is 96 below the view's: 704 shown of 800.
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 704 - 800);
    // Dragged far past the bottom end, it comes back to it.
    drag({320, 300}, {320, 900}, 20);
    step(120);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0);
    drag({320, 900}, {320, 200}, 20);
    step(120);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 704 - 800);
    // The last credit line.
    std::string all;
    // The four blocks are joined first, so the check does not depend on which of them holds the
    // closing line.
    for (int i = 0; i < 4; ++i) {
        all += Credit::block(i);
    }
    EXPECT_NE(all.find("...And You!"), std::string::npos);
}

TEST_F(InfoPanelsTest, TheReviewButtonOpensTheStoreAddressWhenThereIsOne) {
    for (const std::string url : {"", "https://store.example/velnari"}) {
        SCOPED_TRACE(url);
        // Emptied for each pass, so that the comparison at the end sees just the addresses opened
        // in this one.
        openedUrls_.clear();
        BridgeData::sharedData()->setStoreUrl(url);
        MusicSelect* screen = openOthers();
        ASSERT_NE(screen, nullptr);
        tapNode(entry(screen, 4));
        step(30);
        Rate* rate = findFirst<Rate>(screen);
        ASSERT_NE(rate, nullptr);
        // Read before the tap: the sound of the press is recognised by this id having changed.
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
