// Escape (and a pad's or phone's back) and Enter on the selection screens and their panels, as a
// player at a desktop presses them: the key goes to the panel on top, and presses the button a
// finger would press there.
#include <functional>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "engine/Director.h"
#include "info/Credit.h"
#include "info/Rate.h"
#include "kit/ArtistModal.h"
#include "online/NameChange.h"
#include "online/Ranking.h"
#include "online/UserInfo.h"
#include "play/panels/HowToPlay.h"
#include "play/panels/MusicStart.h"
#include "select/MusicCover.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"

namespace {

using selecttest::findFirst;

class ScreenKeysTest : public selecttest::SelectTest {
  protected:
    void SetUp() override {
        SelectTest::SetUp();
        // Nothing listens there: requests fail and the panels stay as they are.
        BridgeData::sharedData()->setServerUrl("http://127.0.0.1:9/");
    }

  public:
    const std::vector<std::string>& opened() const { return openedUrls_; }
    // The way to each screen and panel, for the table's cases.
    void songs(MusicSelect* screen) {
        tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
        step(30);
    }
    void difficulties(MusicSelect* screen) {
        songs(screen);
        tapNode(MusicSelect::entryOf(screen->getSongList(), 2));
        step(30);
    }
    void cover(MusicSelect* screen) {
        difficulties(screen);
        tapNode(MusicSelect::entryOf(screen->getDifficultyList(), 1));
        step(30);
    }
    void ranking(MusicSelect* screen) {
        cover(screen);
        tapNode(findFirst<MusicCover>(screen)->getRankingButton());
        step(30);
    }
    void artwork(MusicSelect* screen) {
        // The artist picture at the left of the first artist's board.
        const engine::Vec2 row = selecttest::centreOf(MusicSelect::entryOf(screen->getArtistList(), 0));
        tap({row.x - 248, row.y});
        step(30);
    }
    // The Others menu's entries, from the top: help, user info, name change, credits, review.
    void others(MusicSelect* screen, long row) {
        tapNode(screen->getTabButton(MusicSelect::kOthersTab));
        step(30);
        tapNode(MusicSelect::entryOf(screen->getOthersList(), row));
        step(30);
    }

    static void press(const std::string& key) {
        engine::Director::instance().handleKeyEvent(key, true, false);
        engine::Director::instance().handleKeyEvent(key, false, false);
    }
};

TEST_F(ScreenKeysTest, EachKeyPressesTheButtonOfThePanelOnTop) {
    struct Case {
        const char* where;
        std::function<void(ScreenKeysTest*, MusicSelect*)> open;
        const char* key;
        // What the screen shows half a second after the key.
        std::function<void(ScreenKeysTest*, MusicSelect*)> expect;
    };
    using T = ScreenKeysTest;
    const auto view = [](int state) {
        return [state](T*, MusicSelect* s) { EXPECT_EQ(s->getViewState(), state); };
    };
    const std::vector<Case> cases = {
        // The back button is faded out over the artists and does nothing there.
        {"artists", [](T*, MusicSelect*) {}, "Escape", view(MusicSelect::kArtistView)},
        {"songs", [](T* t, MusicSelect* s) { t->songs(s); }, "Escape",
         [](T*, MusicSelect* s) {
             EXPECT_EQ(s->getViewState(), MusicSelect::kArtistView);
             EXPECT_EQ(s->getSongPanel(), nullptr);
         }},
        {"difficulties", [](T* t, MusicSelect* s) { t->difficulties(s); }, "Escape",
         view(MusicSelect::kSongView)},
        {"difficulties, a pad's Back", [](T* t, MusicSelect* s) { t->difficulties(s); }, "Pad Back",
         view(MusicSelect::kSongView)},
        // The cover over the difficulties takes the key: it closes, the list stays.
        {"cover", [](T* t, MusicSelect* s) { t->cover(s); }, "Escape",
         [](T*, MusicSelect* s) {
             EXPECT_EQ(findFirst<MusicCover>(s), nullptr);
             EXPECT_EQ(s->getViewState(), MusicSelect::kDifficultyView);
         }},
        {"cover, a pad's B", [](T* t, MusicSelect* s) { t->cover(s); }, "Pad B",
         [](T*, MusicSelect* s) { EXPECT_EQ(findFirst<MusicCover>(s), nullptr); }},
        {"cover", [](T* t, MusicSelect* s) { t->cover(s); }, "Return",
         [](T*, MusicSelect* s) {
             MusicCover* c = findFirst<MusicCover>(s);
             ASSERT_NE(c, nullptr);
             EXPECT_NE(findFirst<MusicStart>(c), nullptr);
             EXPECT_EQ(BridgeData::sharedData()->getDifficulty(), 1);
             EXPECT_EQ(BridgeData::sharedData()->getSelectMusic().at("id").asInt(), 2);
         }},
        {"rankings over the cover", [](T* t, MusicSelect* s) { t->ranking(s); }, "Escape",
         [](T*, MusicSelect* s) {
             MusicCover* c = findFirst<MusicCover>(s);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(findFirst<Ranking>(c), nullptr);
         }},
        // The rankings have no main button, and the cover's Select beneath them is not pressed.
        {"rankings over the cover", [](T* t, MusicSelect* s) { t->ranking(s); }, "Keypad Enter",
         [](T*, MusicSelect* s) {
             MusicCover* c = findFirst<MusicCover>(s);
             ASSERT_NE(c, nullptr);
             EXPECT_NE(findFirst<Ranking>(c), nullptr);
             EXPECT_EQ(findFirst<MusicStart>(c), nullptr);
         }},
        {"artwork viewer", [](T* t, MusicSelect* s) { t->artwork(s); }, "Escape",
         [](T*, MusicSelect* s) {
             EXPECT_EQ(findFirst<ArtistModal>(s), nullptr);
             EXPECT_EQ(s->getViewState(), MusicSelect::kArtistView);
         }},
        {"help", [](T* t, MusicSelect* s) { t->others(s, 0); }, "Escape",
         [](T*, MusicSelect* s) { EXPECT_EQ(findFirst<HowToPlay>(s), nullptr); }},
        {"user info", [](T* t, MusicSelect* s) { t->others(s, 1); }, "AC Back",
         [](T*, MusicSelect* s) { EXPECT_EQ(findFirst<UserInfo>(s), nullptr); }},
        {"user info", [](T* t, MusicSelect* s) { t->others(s, 1); }, "Return",
         [](T*, MusicSelect* s) { EXPECT_NE(findFirst<UserInfo>(s), nullptr); }},
        {"name change", [](T* t, MusicSelect* s) { t->others(s, 2); }, "Escape",
         [](T*, MusicSelect* s) { EXPECT_EQ(findFirst<NameChange>(s), nullptr); }},
        // OK sends the name: the button is off until the server says yes, which it never does here.
        {"name change", [](T* t, MusicSelect* s) { t->others(s, 2); }, "Return",
         [](T*, MusicSelect* s) {
             NameChange* panel = findFirst<NameChange>(s);
             ASSERT_NE(panel, nullptr);
             EXPECT_FALSE(panel->getOkButton()->isEnabled());
         }},
        {"credits", [](T* t, MusicSelect* s) { t->others(s, 3); }, "Escape",
         [](T*, MusicSelect* s) { EXPECT_EQ(findFirst<Credit>(s), nullptr); }},
        {"review", [](T* t, MusicSelect* s) { t->others(s, 4); }, "Escape",
         [](T*, MusicSelect* s) { EXPECT_EQ(findFirst<Rate>(s), nullptr); }},
        {"review", [](T* t, MusicSelect* s) { t->others(s, 4); }, "Return",
         [](T* t, MusicSelect* s) {
             EXPECT_NE(findFirst<Rate>(s), nullptr);
             EXPECT_EQ(t->opened(), std::vector<std::string>{"https://store.example/velnari"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + ", " + c.key);
        loadCatalogue();
        BridgeData::sharedData()->setSelectedArtist(0);
        BridgeData::sharedData()->setStoreUrl("https://store.example/velnari");
        BridgeData::sharedData()->setDifficulty(0);
        openedUrls_.clear();
        MusicSelect* screen = openSelect();
        ASSERT_NE(screen, nullptr);
        c.open(this, screen);
        press(c.key);
        step(30);
        c.expect(this, screen);
    }
}

// Two panels, one over the other: each Escape closes the one on top, then the list goes back.
TEST_F(ScreenKeysTest, EscapeWalksBackOnePanelAtATime) {
    loadCatalogue();
    BridgeData::sharedData()->setSelectedArtist(0);
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    ranking(screen);
    MusicCover* c = findFirst<MusicCover>(screen);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(findFirst<Ranking>(c), nullptr);
    press("Escape");
    step(30);
    EXPECT_EQ(findFirst<Ranking>(c), nullptr);
    ASSERT_EQ(findFirst<MusicCover>(screen), c);
    press("Escape");
    step(30);
    EXPECT_EQ(findFirst<MusicCover>(screen), nullptr);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kDifficultyView);
    press("Escape");
    step(30);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kSongView);
    press("Escape");
    step(30);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kArtistView);
}

}  // namespace
