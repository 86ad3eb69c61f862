/*
 * Walks the selection screen from artists to songs to difficulties and back, switches its tabs,
 * and enters it from the result screen, checking the view state, the panels and the sounds at each
 * stop. Tests fill BridgeData first and open the screen afterwards, because the catalogue, the
 * language and the selected artist are taken from there. A tap changes the view state at once,
 * while the panels need about 30 steps to slide or fade, so checks made before step() look at the
 * locked screen and those after it at the settled one. Later tests tap pictures and the link
 * button by their offset from a row's centre.
 */
#include "SelectFixture.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/ScrollView.h"
#include "kit/ArtistModal.h"
#include "result/ResultScene.h"
#include "select/ArtistData.h"
#include "select/MusicData.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"
#include "shared/criadx2le.h"

namespace {

using selecttest::findAll;
using selecttest::findFirst;

// The song ids of a song list, in its order.
std::vector<int> songIdsOf(engine::ListView* list) {
    std::vector<int> ids;
    // A null list gives an empty result, because the pointer is tested before the count is read.
    for (std::size_t row = 0; list && row < list->getItemCount(); ++row) {
        // Rows that are not songs are skipped, such as the header at row 0 of a song list. Ids and
        // rows therefore do not line up: for {4, 5, 6, 10}, song 4 is at row 1.
        if (auto* entry = dynamic_cast<MusicData*>(MusicSelect::entryOf(list, static_cast<long>(row)))) {
            ids.push_back(entry->getMid());
        }
    }
    return ids;
}

class MusicSelectTest : public selecttest::SelectTest {
  protected:
    // Leaving out the English name stores an empty one, which is enough for tests that run in
    // Japanese.
    static engine::VariantMap artist(int id, const char* name, const char* english = "") {
        return {{"id", id}, {"artist", name}, {"artist_e", english}, {"link", ""}};
    }
    // The group is the id of the artist the song is listed under. Artwork, pack and artist text
    // are the same for each song made here, since the tests using it compare ids.
    static engine::VariantMap song(int id, int group, const char* title) {
        return {{"id", id}, {"grp", group}, {"art", 1}, {"pack", 1}, {"title", title}, {"artist", "a"}};
    }
};

TEST_F(MusicSelectTest, ListsTheSevenCatalogueArtists) {
    loadCatalogue();
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kArtistView);
    engine::ListView* list = screen->getArtistList();
    ASSERT_NE(list, nullptr);
    // All seven artists, and no "Coming Soon" row: the catalogue holds every song there is.
    ASSERT_EQ(list->getItemCount(), 7u);
    for (long row = 0; row < 7; ++row) {
        auto* entry = dynamic_cast<ArtistData*>(MusicSelect::entryOf(list, row));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getArtistId(), row + 1);
    }
    // The first row is 18 taller than the second, so row positions cannot be worked out from one
    // common height.
    EXPECT_EQ(list->getItem(0)->getContentSize().height, 126);
    EXPECT_EQ(list->getItem(1)->getContentSize().height, 108);
    // The artist list is the first level, with nothing to go back to, so the button is there but
    // fully transparent.
    EXPECT_EQ(screen->getBackButton()->getOpacity(), 0);
}

TEST_F(MusicSelectTest, AnArtistSlidesInItsSongsAndBackReturnsToTheArtists) {
    loadCatalogue();
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    // Row 1 is the second artist, whose id is 2.
    tapNode(MusicSelect::entryOf(screen->getArtistList(), 1));
    EXPECT_EQ(screen->getViewState(), MusicSelect::kSongView);
    // Read before any step: the tap has already switched the state, but input stays off until the
    // slide has ended.
    EXPECT_FALSE(screen->isInputEnabled());
    step(30);
    EXPECT_TRUE(screen->isInputEnabled());
    EXPECT_EQ(BridgeData::sharedData()->getSelectedArtist(), 2);
    // The artist list has gone out to the left; the songs of artist 2 are centred, in catalogue order.
    EXPECT_FLOAT_EQ(screen->getArtistPanel()->getPositionX(), -320);
    // The two panels end 640 apart, the song panel taking the place at 320 that the artist panel
    // has left.
    EXPECT_FLOAT_EQ(screen->getSongPanel()->getPositionX(), 320);
    EXPECT_EQ(songIdsOf(screen->getSongList()), (std::vector<int>{4, 5, 6, 10}));
    EXPECT_EQ(screen->getBackButton()->getOpacity(), 255);

    tapNode(screen->getBackButton());
    EXPECT_EQ(screen->getViewState(), MusicSelect::kArtistView);
    step(30);
    // The song panel is gone once the slide back is over, so its list has to be fetched again
    // after another artist is opened.
    EXPECT_EQ(screen->getSongPanel(), nullptr);
    EXPECT_FLOAT_EQ(screen->getArtistPanel()->getPositionX(), 320);
    EXPECT_EQ(screen->getBackButton()->getOpacity(), 0);
    EXPECT_TRUE(screen->isInputEnabled());
}

TEST_F(MusicSelectTest, ASecondTapWhileAPanelSlidesIsIgnored) {
    loadCatalogue();
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    // The point is worked out before the first tap, because the rows move with their panel as soon
    // as it slides.
    const engine::Vec2 second = selecttest::centreOf(MusicSelect::entryOf(screen->getArtistList(), 2));
    tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
    // Mid-slide: the back button and the song list are guarded until the slide ends.
    tap(second);
    // The first tap chose artist 1. Had the tap at the old place of row 2 counted, artist 3 would
    // be selected here.
    EXPECT_EQ(BridgeData::sharedData()->getSelectedArtist(), 1);
    tapNode(screen->getBackButton());
    EXPECT_EQ(screen->getViewState(), MusicSelect::kSongView);
    step(30);
    EXPECT_EQ(songIdsOf(screen->getSongList()), (std::vector<int>{1, 2, 3, 9}));

    // The same while the difficulties slide in.
    tapNode(MusicSelect::entryOf(screen->getSongList(), 1));
    EXPECT_EQ(screen->getViewState(), MusicSelect::kDifficultyView);
    // The same button is tapped twice, with 30 steps between. The first tap falls into the slide
    // and is dropped; the second comes after it and returns to the songs.
    tapNode(screen->getBackButton());
    EXPECT_EQ(screen->getViewState(), MusicSelect::kDifficultyView);
    step(30);
    tapNode(screen->getBackButton());
    EXPECT_EQ(screen->getViewState(), MusicSelect::kSongView);
}

TEST_F(MusicSelectTest, ArtistsOutOfIdOrderOpenTheArtistTapped) {
    BridgeData* bridge = BridgeData::sharedData();
    // Listed 3, 1 and (with a gap) 7, and 8 which is above the artist limit.
    bridge->setArtistList({artist(3, "三"), artist(1, "一"), artist(7, "七"), artist(8, "八")});
    // Group 3 has three songs, but ids 29 and 0 must stay out of its list, which leaves song 7.
    // Song 10 belongs to artist 8, who gets no row.
    bridge->setMusicList({song(1, 1, "one"), song(7, 3, "three"), song(9, 7, "seven"), song(10, 8, "eight"),
                          song(29, 3, "beyond"), song(0, 3, "zero")});
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    // 3, 1, 7 and, with songs still to come, the "Coming Soon" row, which takes no touch.
    ASSERT_EQ(screen->getArtistList()->getItemCount(), 4u);
    EXPECT_FALSE(static_cast<engine::Layout*>(screen->getArtistList()->getItem(3))->isTouchEnabled());

    struct Case {
        long row;
        int artist;
        std::vector<int> songs;
    };
    // Rows and ids disagree on purpose: row 0 must open artist 3 with song 7, where counting from
    // the row would give artist 1 with song 1. Row 2 does the same for the gap, opening artist 7
    // instead of 3.
    for (const Case& c : {Case{0, 3, {7}}, Case{1, 1, {1}}, Case{2, 7, {9}}}) {
        SCOPED_TRACE(c.row);
        tapNode(MusicSelect::entryOf(screen->getArtistList(), c.row));
        step(30);
        EXPECT_EQ(bridge->getSelectedArtist(), c.artist);
        EXPECT_EQ(songIdsOf(screen->getSongList()), c.songs);
        // Going back and waiting out the slide puts the artist list in place again for the next
        // case's tap.
        tapNode(screen->getBackButton());
        step(30);
    }
}

TEST_F(MusicSelectTest, ReopensOnTheSongsOfTheArtistPlayed) {
    loadCatalogue();
    // Has to be set before the screen opens, since the choice decides whether it starts on the
    // artists or on that artist's songs.
    BridgeData::sharedData()->setSelectedArtist(3);
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kSongView);
    // The artist panel exists although it was never seen: it waits at the left, where Back can
    // slide it in from.
    EXPECT_FLOAT_EQ(screen->getArtistPanel()->getPositionX(), -320);
    EXPECT_EQ(songIdsOf(screen->getSongList()), (std::vector<int>{7, 8, 11, 12}));
    tapNode(screen->getBackButton());
    step(30);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kArtistView);
    EXPECT_FLOAT_EQ(screen->getArtistPanel()->getPositionX(), 320);
}

TEST_F(MusicSelectTest, TabsCrossFadeAndRebuildTheirLists) {
    loadCatalogue();
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    // Opening an artist first means that both the artist panel and the song panel exist when the
    // tab changes, so the removal of both is tested.
    tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
    step(30);

    tapNode(screen->getTabButton(MusicSelect::kOthersTab));
    EXPECT_EQ(screen->getViewState(), MusicSelect::kOthersView);
    step(30);
    EXPECT_EQ(screen->getArtistPanel(), nullptr);
    EXPECT_EQ(screen->getSongPanel(), nullptr);
    ASSERT_NE(screen->getOthersList(), nullptr);
    EXPECT_EQ(screen->getOthersList()->getItemCount(), 7u);
    EXPECT_EQ(screen->getBackground(MusicSelect::kOthersTab)->getOpacity(), 255);
    EXPECT_EQ(screen->getBackground(MusicSelect::kPlayTab)->getOpacity(), 0);
    EXPECT_EQ(screen->getTitlePicture(MusicSelect::kOthersTab)->getOpacity(), 255);
    // Index 1 is the selected look of a tab button and 0 the plain one, so the two buttons must
    // have swapped.
    EXPECT_EQ(screen->getTabButton(MusicSelect::kOthersTab)->getSelectedIndex(), 1u);
    EXPECT_EQ(screen->getTabButton(MusicSelect::kPlayTab)->getSelectedIndex(), 0u);
    EXPECT_EQ(screen->getBackButton()->getOpacity(), 0);

    // The current tab again changes nothing, and keeps its selected look.
    engine::Sprite* others = screen->getOthersPanel();
    tapNode(screen->getTabButton(MusicSelect::kOthersTab));
    step(30);
    // Comparing the pointers checks that the panel was kept and not built a second time.
    EXPECT_EQ(screen->getOthersPanel(), others);
    EXPECT_EQ(screen->getTabButton(MusicSelect::kOthersTab)->getSelectedIndex(), 1u);

    tapNode(screen->getTabButton(MusicSelect::kPlayTab));
    step(30);
    // The tab was left on the songs of artist 1 but comes back on the artist list, so the earlier
    // depth is not restored.
    EXPECT_EQ(screen->getViewState(), MusicSelect::kArtistView);
    EXPECT_EQ(screen->getOthersPanel(), nullptr);
    ASSERT_NE(screen->getArtistList(), nullptr);
    EXPECT_EQ(screen->getBackground(MusicSelect::kPlayTab)->getOpacity(), 255);
    EXPECT_EQ(screen->getBackground(MusicSelect::kOthersTab)->getOpacity(), 0);
}

TEST_F(MusicSelectTest, ThePlayTabOverTheDifficultiesGoesBackToOneArtistList) {
    loadCatalogue();
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
    step(30);
    // Row 0 is the header, so row 1 is the artist's first song.
    tapNode(MusicSelect::entryOf(screen->getSongList(), 1));
    step(30);
    ASSERT_EQ(screen->getViewState(), MusicSelect::kDifficultyView);
    // The id is read while the difficulties are open, so that the status of this very playback can
    // be looked up after the tab change.
    const uint32_t preview = BridgeData::sharedData()->getPreviewPlaybackId();
    // Fixes the starting point: the status has to go from 2 here to 3 below, so a preview that
    // never started cannot pass.
    EXPECT_EQ(criadx2le::getStatus(preview), 2);

    tapNode(screen->getTabButton(MusicSelect::kPlayTab));
    step(30);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kArtistView);
    EXPECT_EQ(screen->getSongPanel(), nullptr);
    EXPECT_EQ(screen->getDifficultyPanel(), nullptr);
    // One artist list, centred; the preview has stopped and the menu music plays again.
    EXPECT_EQ(findAll<ArtistData>(screen).size(), 7u);
    EXPECT_FLOAT_EQ(screen->getArtistPanel()->getPositionX(), 320);
    EXPECT_EQ(criadx2le::getStatus(preview), 3);
    EXPECT_TRUE(playing(0).empty());
    EXPECT_EQ(playing(1), std::vector<uint32_t>{BridgeData::sharedData()->getMusicPlaybackId()});
}

TEST_F(MusicSelectTest, EnglishNamesNeedAtLeastTwoBytes) {
    BridgeData* bridge = BridgeData::sharedData();
    bridge->setLanguage(1);
    // "One" has three bytes and is shown. "T" has one byte and the last name none, so both rows
    // fall back to the Japanese name.
    bridge->setArtistList({artist(1, "一", "One"), artist(2, "二", "T"), artist(3, "三", "")});
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    std::vector<std::string> names;
    for (long row = 0; row < 3; ++row) {
        engine::Label* name = findFirst<engine::Label>(MusicSelect::entryOf(screen->getArtistList(), row));
        ASSERT_NE(name, nullptr);
        // Gathering the names first lets one comparison report the three rows together.
        names.push_back(name->getString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"One", "二", "三"}));
}

class ResultToSelectTest : public selecttest::SelectTest {};

TEST_F(ResultToSelectTest, TheResultsNextButtonReopensTheSongsOfTheArtistPlayed) {
    loadCatalogue();
    BridgeData* bridge = BridgeData::sharedData();
    // Nothing listens there: the result's submission and ranking query simply fail.
    bridge->setServerUrl("http://127.0.0.1:9/");
    // Both passes must end on artist 2: with 0 the id has to be found from the song, with 2 it is
    // already there.
    for (const int chosen : {0, 2}) {
        SCOPED_TRACE(chosen);
        // Song 5 is artist 2's; with no artist chosen (a play from the command line) the song's own
        // is reopened.
        bridge->setSelectedArtist(chosen);
        for (const engine::Variant& s : bridge->getMusicList()) {
            // The song's map is taken from the loaded catalogue, so it carries the real group from
            // which the artist can be found.
            if (s.asMap().at("id").asInt() == 5) {
                bridge->setSelectMusic(s.asMap());
            }
        }
        bridge->setDifficulty(1);
        // This is a reference to the result kept in BridgeData, so the assignments below change
        // what the result screen will read.
        PlayResult& result = bridge->getCurrentResult();
        // Clears the whole result first, so that no field set during the previous pass is carried
        // into this one.
        result = PlayResult{};
        result.songId = 5;
        result.difficulty = 1;
        result.clearState = 3;
        result.score = 900000;
        result.rank = 6;
        result.noteCount = 10;
        result.maxChain = 10;
        engine::Director& director = engine::Director::instance();
        // The second pass finds the selection screen of the first still running and replaces it.
        // runWithScene() is kept for when no scene runs yet.
        if (director.getRunningScene()) {
            director.replaceScene(ResultScene::scene());
        } else {
            director.runWithScene(ResultScene::scene());
        }
        step(120);
        ResultScene* screen = findFirst<ResultScene>(director.getRunningScene());
        ASSERT_NE(screen, nullptr);
        // Read before Next is tapped, as the selection screen starts the menu music again under a
        // new id.
        const uint32_t menuBefore = bridge->getMusicPlaybackId();
        tapNode(screen->getNextButton());
        step(120);
        // Searched from the running scene, which is no longer the one that held the result screen.
        MusicSelect* select = findFirst<MusicSelect>(director.getRunningScene());
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->getViewState(), MusicSelect::kSongView);
        EXPECT_EQ(bridge->getSelectedArtist(), 2);
        EXPECT_EQ(songIdsOf(select->getSongList()), (std::vector<int>{4, 5, 6, 10}));
        // The menu music was started afresh, and plays alone.
        EXPECT_NE(bridge->getMusicPlaybackId(), menuBefore);
        EXPECT_EQ(playing(1), std::vector<uint32_t>{bridge->getMusicPlaybackId()});
    }
}

}  // namespace

namespace {

class ArtworkViewerTest : public selecttest::SelectTest {};

TEST_F(ArtworkViewerTest, PicturesInTheListsOpenTheViewer) {
    loadCatalogue();
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    struct Shown {
        int artist, art;
    };
    // One round of tap, check and close, shared by the three places tested. An ASSERT that fails
    // in here leaves the lambda alone, and the test goes on after the call.
    const auto openAndClose = [&](engine::Vec2 point, Shown expected) {
        tap(point);
        step(30);
        ArtistModal* viewer = findFirst<ArtistModal>(screen);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->getArtistId(), expected.artist);
        EXPECT_EQ(viewer->getArtNumber(), expected.art);
        EXPECT_EQ(viewer->getLocalZOrder(), 50);
        EXPECT_EQ(viewer->getOpacity(), 255);
        tapNode(viewer->getCloseButton());
        step(30);
        // The viewer must be gone from the tree, not merely hidden, before the next round;
        // otherwise findFirst() could return the old one.
        EXPECT_EQ(findFirst<ArtistModal>(screen), nullptr);
    };
    // The artist picture of the second artist row, at the board's left.
    const engine::Vec2 row2 = selecttest::centreOf(MusicSelect::entryOf(screen->getArtistList(), 1));
    // Art number 0 stands for the picture of the artist, while a song's artwork has its own
    // number, such as 3 below.
    openAndClose({row2.x - 248, row2.y}, {2, 0});
    // A viewer takes the tap: the list beneath did not open the artist.
    EXPECT_EQ(screen->getViewState(), MusicSelect::kArtistView);

    tapNode(MusicSelect::entryOf(screen->getArtistList(), 1));
    step(30);
    const engine::Vec2 header = selecttest::centreOf(MusicSelect::entryOf(screen->getSongList(), 0));
    // The header of the song list shows the same artist picture at the same offset, so the same
    // viewer is expected.
    openAndClose({header.x - 248, header.y}, {2, 0});
    // The artwork of artist 2's third song (art 3).
    const engine::Vec2 song = selecttest::centreOf(MusicSelect::entryOf(screen->getSongList(), 3));
    openAndClose({song.x - 248, song.y}, {2, 3});
    // The tap on the artwork must not have reached the song row as well, which would have opened
    // the difficulties.
    EXPECT_EQ(screen->getViewState(), MusicSelect::kSongView);
}

}  // namespace

namespace {

class ArtistLinkTest : public selecttest::SelectTest {
  protected:
    void TearDown() override {
        // The opener is shared by the whole process and refers to a vector local to the test,
        // which no longer exists at this point. Clearing it keeps a later test from calling into
        // it.
        engine::Application::setURLOpener({});
        SelectTest::TearDown();
    }
};

TEST_F(ArtistLinkTest, TheLinkButtonOpensTheArtistsAddress) {
    std::vector<std::string> opened;
    // Stands in for the real opener: the address is recorded, no browser is started, and true
    // reports success to the caller.
    engine::Application::setURLOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    loadCatalogue();
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    tapNode(MusicSelect::entryOf(screen->getArtistList(), 2));
    step(30);
    const engine::Vec2 header = selecttest::centreOf(MusicSelect::entryOf(screen->getSongList(), 0));
    // The link button lies as far to the right of the header's centre as the artist picture lies
    // to the left, 248 each way.
    tap({header.x + 248, header.y});
    step(5);
    // Comparing the whole vector also checks that a single tap opens the address once, for artist
    // 3 at row 2.
    EXPECT_EQ(opened, std::vector<std::string>{"https://velnari.example/artists/neon-harbor"});
}

}  // namespace
