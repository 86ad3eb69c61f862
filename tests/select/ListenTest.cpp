/*
 * Taps through the Listen tab of the selection screen and checks the icons its rows show together
 * with the sounds being played. openListen() prepares the catalogue and the menu music in
 * BridgeData and brings the tab up; a test then taps rows, lets frames run with step() and reads
 * the outcome. Sounds are followed by the playback ids held in BridgeData, with player 0 read for
 * the preview and player 1 for the menu music.
 */
#include <algorithm>
#include <cstdint>

#include "SelectFixture.h"
#include "engine/ScrollView.h"
#include "select/ListenData.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"
#include "shared/criadx2le.h"

namespace {

using selecttest::findAll;

class ListenTest : public selecttest::SelectTest {
  protected:
    // The Listen tab over the packaged catalogue, or over its first `songs` songs only.
    MusicSelect* openListen(std::size_t songs = SIZE_MAX) {
        loadCatalogue();
        engine::VariantList music = BridgeData::sharedData()->getMusicList();
        // Taking the smaller count keeps resize() from growing the list: 8 out of 28 songs leaves
        // the first 8, while the default SIZE_MAX leaves the list at its own size. The cut list is
        // stored before openSelect(), so the screen opens on it.
        music.resize(std::min(songs, music.size()));
        BridgeData::sharedData()->setMusicList(music);
        MusicSelect* screen = openSelect();
        if (!screen) {
            return nullptr;
        }
        // The menu music plays as login leaves it.
        BridgeData::sharedData()->setMusicPlaybackId(
            criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic));
        tapNode(screen->getTabButton(MusicSelect::kListenTab));
        step(30);
        return screen;
    }
    // Gives null when the row's entry is not a ListenData.
    static ListenData* entry(MusicSelect* screen, long row) {
        return dynamic_cast<ListenData*>(MusicSelect::entryOf(screen->getListenList(), row));
    }
    static int stopIconsShown(MusicSelect* screen) {
        int n = 0;
        for (ListenData* e : findAll<ListenData>(screen)) {
            n += e->getStopIcon()->isVisible() ? 1 : 0;
            // Checked for each row while counting: exactly one of the two icons may be visible, so
            // a row showing both or neither fails even when the total is right.
            EXPECT_NE(e->getStopIcon()->isVisible(), e->getPlayIcon()->isVisible());
        }
        return n;
    }
};

// Every song of the catalogue; "Coming Soon" closes the list only while songs are still to come.
TEST_F(ListenTest, ListsEverySongAndComingSoonOnlyWhileSongsAreToCome) {
    for (const std::size_t songs : {std::size_t{28}, std::size_t{8}}) {
        SCOPED_TRACE(songs);
        MusicSelect* screen = openListen(songs);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->getViewState(), MusicSelect::kListenView);
        engine::ListView* list = screen->getListenList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getItemCount(), songs == 28 ? 28u : songs + 1);
        for (long row = 0; row < static_cast<long>(songs); ++row) {
            ASSERT_NE(entry(screen, row), nullptr);
            // Rows count from 0 and song ids from 1, so row 0 is song 1.
            EXPECT_EQ(entry(screen, row)->getMid(), row + 1);
            EXPECT_TRUE(entry(screen, row)->getPlayIcon()->isVisible());
        }
        if (songs < 28) {
            // With 8 songs at rows 0 to 7, index 8 is the extra ninth row counted above.
            EXPECT_FALSE(static_cast<engine::Layout*>(list->getItem(songs))->isTouchEnabled());
        }
        EXPECT_EQ(stopIconsShown(screen), 0);
    }
}

TEST_F(ListenTest, ThreeSongsInTurnLeaveOneStopIconAndOnePreview) {
    MusicSelect* screen = openListen();
    ASSERT_NE(screen, nullptr);
    BridgeData* bridge = BridgeData::sharedData();
    // The order goes down the list and then back up. After the tap on row 2 the selection is song
    // 3 and row 0 must be back to its play icon, or the count would be 2.
    for (const long row : {0L, 2L, 1L}) {
        SCOPED_TRACE(row);
        tapNode(entry(screen, row));
        step(5);
        EXPECT_EQ(screen->getListenSelection(), row + 1);
        EXPECT_EQ(stopIconsShown(screen), 1);
        EXPECT_TRUE(entry(screen, row)->getStopIcon()->isVisible());
        // Exactly one sound on the song player, the preview; the menu music is silent.
        EXPECT_EQ(playing(0), std::vector<uint32_t>{bridge->getPreviewPlaybackId()});
        EXPECT_TRUE(playing(1).empty());
    }
}

TEST_F(ListenTest, TappingThePlayingSongBringsTheMenuMusicBack) {
    MusicSelect* screen = openListen();
    ASSERT_NE(screen, nullptr);
    BridgeData* bridge = BridgeData::sharedData();
    // Kept so that the comparison further down can tell a new playback from the old one carried
    // on.
    const uint32_t menuBefore = bridge->getMusicPlaybackId();
    tapNode(entry(screen, 3));
    step(5);
    const uint32_t preview = bridge->getPreviewPlaybackId();
    tapNode(entry(screen, 3));
    step(5);
    // The second tap on the same row clears the selection, and -1 stands for no song.
    EXPECT_EQ(screen->getListenSelection(), -1);
    EXPECT_EQ(stopIconsShown(screen), 0);
    EXPECT_EQ(criadx2le::getStatus(preview), 3);
    EXPECT_TRUE(playing(0).empty());
    // A new playback of the menu music, from its beginning, and only one.
    const uint32_t menu = bridge->getMusicPlaybackId();
    EXPECT_NE(menu, menuBefore);
    EXPECT_EQ(playing(1), std::vector<uint32_t>{menu});
    EXPECT_LT(criadx2le::getSequence(menu), 200);
    // With nothing selected the preview is not started again.
    step(120);
    EXPECT_TRUE(playing(0).empty());
}

TEST_F(ListenTest, AnotherTabStopsThePreviewAndRestartsTheMenuMusic) {
    MusicSelect* screen = openListen();
    ASSERT_NE(screen, nullptr);
    tapNode(entry(screen, 0));
    step(5);
    // Makes sure a preview was running, since the empty player expected below would otherwise
    // prove nothing.
    ASSERT_EQ(playing(0).size(), 1u);
    tapNode(screen->getTabButton(MusicSelect::kOthersTab));
    step(30);
    EXPECT_EQ(screen->getListenPanel(), nullptr);
    EXPECT_TRUE(playing(0).empty());
    EXPECT_EQ(playing(1), std::vector<uint32_t>{BridgeData::sharedData()->getMusicPlaybackId()});
}

TEST_F(ListenTest, ScrollingKeepsThePreviewAndComingSoonTakesNoTap) {
    MusicSelect* screen = openListen(8);  // eight songs, and more to come
    ASSERT_NE(screen, nullptr);
    tapNode(entry(screen, 0));
    step(5);
    // Finding the same id after the drag shows that this playback ran on and was not replaced by a
    // new one.
    const uint32_t preview = BridgeData::sharedData()->getPreviewPlaybackId();
    drag({320, 700}, {320, 1000}, 10);
    step(60);
    EXPECT_EQ(playing(0), std::vector<uint32_t>{preview});
    EXPECT_EQ(screen->getListenSelection(), 1);
    // Scrolled to the end, "Coming Soon" is on screen; a tap on it changes nothing.
    engine::Node* comingSoon = MusicSelect::entryOf(screen->getListenList(), 8);
    ASSERT_NE(comingSoon, nullptr);
    // The position is checked before the tap: if the list had not scrolled far enough, the tap
    // might miss the row, and the unchanged state would say nothing about it.
    ASSERT_GT(selecttest::centreOf(comingSoon).y, 96);
    tapNode(comingSoon);
    step(5);
    EXPECT_EQ(screen->getListenSelection(), 1);
    EXPECT_EQ(playing(0), std::vector<uint32_t>{preview});
}

}  // namespace
