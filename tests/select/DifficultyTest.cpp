/*
 * Drives the song selection screen by taps and stepped frames, from artist to song to difficulty
 * to cover, and checks what each stage shows and hands on. A test writes its clear records before
 * the screen is opened, then reaches the entries through the shared helpers and looks for the
 * panels that a tap brought up. Results are read from the node tree, from the shared BridgeData
 * object and from the sound layer, where player 0 carries the song preview and player 1 the menu
 * music. BridgeData and the files in the writable folder are shared state, so a test that repeats
 * its steps sets or clears what it depends on first.
 */
#include <filesystem>
#include <fstream>

#include "SelectFixture.h"
#include "audio/Engine.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/ScrollView.h"
#include "online/Ranking.h"
#include "play/panels/MusicStart.h"
#include "select/MusicCover.h"
#include "select/MusicData.h"
#include "select/MusicDetail.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"
#include "shared/KeptReplays.h"
#include "shared/criadx2le.h"

namespace {

using selecttest::Clear;
using selecttest::findAll;
using selecttest::findFirst;

// Song 2 is the second song of artist 1 in the packaged catalogue; the song list begins with
// the artist's header row, so it is on row 2.
class DifficultyTest : public selecttest::SelectTest {
  protected:
    // Opens the difficulties of song `songRow` of artist 1.
    MusicSelect* openDifficulties(long songRow = 2) {
        loadCatalogue();
        BridgeData::sharedData()->setSelectedArtist(0);
        MusicSelect* screen = openSelect();
        if (!screen) {
            // A fatal gtest assertion can't be used in a function that returns a value, so failure
            // is passed back as nullptr and each caller asserts on it.
            return nullptr;
        }
        tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
        // The list being opened needs frames to come up before its rows are tapped; the same wait
        // follows each later change of view.
        step(30);
        tapNode(MusicSelect::entryOf(screen->getSongList(), songRow));
        step(30);
        return screen;
    }
    // The difficulty doubles as the row in the list: 1 is Easy, 2 Normal, 3 Hard. The result is
    // nullptr when the entry is not a MusicDetail, which the checked cast reports instead of
    // handing back a wrong type.
    static MusicDetail* detail(MusicSelect* screen, int difficulty) {
        return dynamic_cast<MusicDetail*>(MusicSelect::entryOf(screen->getDifficultyList(), difficulty));
    }
    static std::vector<std::string> textsOf(engine::Node* node) {
        std::vector<std::string> texts;
        for (engine::Label* label : findAll<engine::Label>(node)) {
            texts.push_back(label->getString());
        }
        return texts;
    }
    // Compares whole label strings, not parts of them: "0" is not found in a label reading "0%" or
    // "912345". The checks for absent texts rely on this too.
    static bool hasText(engine::Node* node, const std::string& text) {
        const std::vector<std::string> texts = textsOf(node);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

// Each locked case misses the condition in one way: no record, a failed play, another difficulty,
// or another song. The lock therefore has to look at song, difficulty and clear state together,
// and a high score alone does not open it.
TEST_F(DifficultyTest, HardOpensOnlyAfterANormalClearOfTheSameSong) {
    struct Case {
        const char* what;
        std::vector<Clear> clears;
        bool hardOpen;
    };
    // A record reads song, difficulty, score, clear state. State 2 is a failed play, 3 a clear and
    // 6 a full chain, so {2, 2, 700000, 2} is song 2 on Normal, failed with 700000.
    const std::vector<Case> cases = {
        {"no records", {}, false},
        {"normal played, not cleared", {{2, 2, 700000, 2}}, false},
        {"easy cleared", {{2, 1, 900000, 3}}, false},
        {"hard record only", {{2, 3, 900000, 3}}, false},
        {"normal cleared on another song", {{1, 2, 900000, 3}}, false},
        {"normal cleared", {{2, 2, 820000, 3}}, true},
        {"normal full chain", {{2, 2, 1000000, 6}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeClears(c.clears);
        MusicSelect* screen = openDifficulties();
        ASSERT_NE(screen, nullptr);
        MusicDetail* hard = detail(screen, 3);
        ASSERT_NE(hard, nullptr);
        EXPECT_EQ(hard->getPermit(), c.hardOpen);
        EXPECT_EQ(hard->getOpacity(), c.hardOpen ? 255 : 128);
        // The unlock hint and the score caption exclude each other: a locked row shows the hint in
        // place of its score.
        EXPECT_EQ(hasText(hard, "Normalクリアで解禁"), !c.hardOpen);
        EXPECT_EQ(hasText(hard, "SCORE"), c.hardOpen);
        // A locked row reports nothing: no cover opens.
        tapNode(hard);
        step(30);
        EXPECT_EQ(findFirst<MusicCover>(screen) != nullptr, c.hardOpen);
        // Easy and Normal are always open.
        EXPECT_TRUE(detail(screen, 1)->getPermit());
        EXPECT_TRUE(detail(screen, 2)->getPermit());
    }
}

// The two scores on song 2 sit on either side of a rank border: 950000 gives rank 7 and 949999
// gives rank 6. The second play also failed, yet its score and rank are still shown.
TEST_F(DifficultyTest, EntriesShowTheBestScoreRankAndClear) {
    writeClears({{2, 1, 950000, 3}, {2, 2, 949999, 2}, {3, 1, 1000000, 6}});
    MusicSelect* screen = openDifficulties();
    ASSERT_NE(screen, nullptr);
    struct Case {
        int difficulty;
        int score;
        int rank;
        const char* clearText;
    };
    for (const Case& c : {Case{1, 950000, 7, "Clear"}, Case{2, 949999, 6, "Failed"}}) {
        SCOPED_TRACE(c.difficulty);
        MusicDetail* entry = detail(screen, c.difficulty);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getScore(), c.score);
        EXPECT_EQ(entry->getRank(), c.rank);
        EXPECT_TRUE(hasText(entry, std::to_string(c.score)));
        EXPECT_TRUE(hasText(entry, c.clearText));
    }
    // The song list shows the same ranks, and rank 0 where there is no record.
    auto* song = dynamic_cast<MusicData*>(MusicSelect::entryOf(screen->getSongList(), 2));
    ASSERT_NE(song, nullptr);
    // getRank takes the difficulty, so one song row carries a rank for each: 7 on Easy, 6 on
    // Normal, and 0 on Hard, which has no record.
    EXPECT_EQ(song->getRank(1), 7);
    EXPECT_EQ(song->getRank(2), 6);
    EXPECT_EQ(song->getRank(3), 0);
    auto* first = dynamic_cast<MusicData*>(MusicSelect::entryOf(screen->getSongList(), 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getRank(1), 0);
    auto* third = dynamic_cast<MusicData*>(MusicSelect::entryOf(screen->getSongList(), 3));
    ASSERT_NE(third, nullptr);
    // Song 3 has a full score of 1000000 on Easy, which ranks one above the 950000 of song 2.
    EXPECT_EQ(third->getRank(1), 8);
}

TEST_F(DifficultyTest, TheCoverShowsTheBestPerformance) {
    // The last two numbers are the longest chain and the note count: 312 of 400 notes is the 78%
    // expected below.
    writeClears({{2, 2, 912345, 3, 312, 400}});
    MusicSelect* screen = openDifficulties();
    ASSERT_NE(screen, nullptr);
    tapNode(detail(screen, 2));
    step(30);
    MusicCover* cover = findFirst<MusicCover>(screen);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->getDifficulty(), 2);
    EXPECT_EQ(cover->getOpacity(), 255);
    for (const char* text :
         {"Best Performance", "912345", "78%", "Clear", "Normal", "SCORE", "MAX CHAIN", "RATING"}) {
        EXPECT_TRUE(hasText(cover, text)) << text;
    }
    // Cancel takes the cover away; the preview keeps playing.
    const uint32_t preview = BridgeData::sharedData()->getPreviewPlaybackId();
    tapNode(cover->getCancelButton());
    step(30);
    EXPECT_EQ(findFirst<MusicCover>(screen), nullptr);
    // Asking for the id taken before the tap shows that the same playback goes on; a preview
    // stopped and started afresh would have a new id. Status 2 is a running playback, 3 a stopped
    // one.
    EXPECT_EQ(criadx2le::getStatus(preview), 2);
    EXPECT_TRUE(screen->isPreviewPlaying());
}

// The only record belongs to Easy while the Normal cover is opened, so a cover that looked up its
// record by song alone would show 912345 here.
TEST_F(DifficultyTest, ACoverWithoutARecordShowsZeros) {
    writeClears({{2, 1, 912345, 3, 312, 400}});  // Easy only
    MusicSelect* screen = openDifficulties();
    ASSERT_NE(screen, nullptr);
    tapNode(detail(screen, 2));
    step(30);
    MusicCover* cover = findFirst<MusicCover>(screen);
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(hasText(cover, "0"));
    EXPECT_TRUE(hasText(cover, "0%"));
    EXPECT_FALSE(hasText(cover, "912345"));
    EXPECT_FALSE(hasText(cover, "Clear"));
    EXPECT_FALSE(hasText(cover, "Failed"));
}

// The song cover offers the player's own best play of the chart once one is kept, captioned in the
// player's language, and hands that replay over to the count-in as Select hands over a play.
TEST_F(DifficultyTest, TheCoverOffersWatchingTheBestPlayOnceOneIsKept) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        BridgeData::sharedData()->setLanguage(language);
        const auto openCover = [this] {
            MusicSelect* screen = openDifficulties();
            if (screen != nullptr) {
                tapNode(detail(screen, 2));
                step(30);
            }
            return findFirst<MusicCover>(screen);
        };
        // The second language would otherwise find the replay written in the first pass, and the
        // cover without a watch button could not be checked.
        std::filesystem::remove_all(engine::FileUtils::instance().writablePath() + "replays");
        MusicCover* bare = openCover();
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->getWatchButton(), nullptr);
        EXPECT_FALSE(hasText(bare, language == 0 ? "ベストを見る" : "Watch best"));

        std::filesystem::create_directories(engine::FileUtils::instance().writablePath() + "replays");
        // The temporary stream closes at the end of this statement, so the replay is complete on
        // disk before the cover is opened and looks for it.
        std::ofstream(KeptReplays::bestPath(2, 2), std::ios::binary) << "the best play";
        MusicCover* cover = openCover();
        ASSERT_NE(cover, nullptr);
        ASSERT_NE(cover->getWatchButton(), nullptr);
        EXPECT_TRUE(hasText(cover, language == 0 ? "ベストを見る" : "Watch best"));
        tapNode(cover->getWatchButton());
        // No frame is stepped after the tap: the replay's bytes and the difficulty must be handed
        // over within the tap itself.
        EXPECT_EQ(BridgeData::sharedData()->getWatchedReplay(), "the best play");
        EXPECT_EQ(BridgeData::sharedData()->getDifficulty(), 2);
        EXPECT_NE(findFirst<MusicStart>(cover), nullptr);
        // BridgeData outlives this pass, so the replay is taken out again to keep it from counting
        // as chosen in the next one.
        BridgeData::sharedData()->setWatchedReplay({});
    }
}

TEST_F(DifficultyTest, TheRankingButtonOpensTheRankingsOfTheSongAndDifficulty) {
    // Nothing listens there: the ranking query fails and the popup stays as it is.
    BridgeData::sharedData()->setServerUrl("http://127.0.0.1:9/");
    MusicSelect* screen = openDifficulties();
    ASSERT_NE(screen, nullptr);
    tapNode(detail(screen, 2));
    step(30);
    MusicCover* cover = findFirst<MusicCover>(screen);
    ASSERT_NE(cover, nullptr);
    tapNode(cover->getRankingButton());
    step(30);
    // The search starts at the cover, so the popup must hang beneath it and not merely somewhere
    // on the screen.
    Ranking* ranking = findFirst<Ranking>(cover);
    ASSERT_NE(ranking, nullptr);
    EXPECT_EQ(ranking->getSongId(), 2);
    EXPECT_EQ(ranking->getDifficulty(), 2);
    EXPECT_EQ(ranking->getLocalZOrder(), 50);
    EXPECT_EQ(ranking->getOpacity(), 255);
}

// A chart with no notes gives "0%" even with a chain of 5, so nothing is divided by zero. Other
// ratios round to the nearest percent: 2 of 3 is 66.67 and reads "67%".
TEST_F(DifficultyTest, ChainRatios) {
    struct Case {
        int chain, notes;
        const char* text;
    };
    for (const Case& c : {Case{0, 0, "0%"}, Case{5, 0, "0%"}, Case{312, 400, "78%"}, Case{2, 3, "67%"},
                          Case{400, 400, "100%"}}) {
        EXPECT_EQ(MusicCover::chainText(c.chain, c.notes), c.text) << c.chain << "/" << c.notes;
    }
}

TEST_F(DifficultyTest, SelectHandsTheSongOverToTheCountIn) {
    // As the title screen leaves it: previews fade in over a second and out over half a second.
    criadx2le::attackReleaseTime(terms::kSongPlayer, 1000, 500);
    MusicSelect* screen = openDifficulties();
    ASSERT_NE(screen, nullptr);
    tapNode(detail(screen, 1));
    step(30);
    MusicCover* cover = findFirst<MusicCover>(screen);
    ASSERT_NE(cover, nullptr);
    // Taken before Start is tapped, so that the playback that was running can still be asked for
    // its status afterwards.
    const uint32_t preview = BridgeData::sharedData()->getPreviewPlaybackId();
    tapNode(cover->getStartButton());
    BridgeData* bridge = BridgeData::sharedData();
    EXPECT_EQ(bridge->getDifficulty(), 1);
    EXPECT_EQ(bridge->getSelectMusic().at("id").asInt(), 2);
    // The screen starts a preview again when it ends, so stopping the sound is not enough: the
    // screen must also have given up playing it.
    EXPECT_FALSE(screen->isPreviewPlaying());
    EXPECT_EQ(criadx2le::getStatus(preview), 3);
    EXPECT_TRUE(playing(0).empty());
    EXPECT_NE(findFirst<MusicStart>(cover), nullptr);
    // The song itself will start at full level, without the preview's envelope.
    auto* player = criadx2le::engine()->player(terms::kSongPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->attackMs(), 0);
    EXPECT_EQ(player->releaseMs(), 0);
}

// The steps of openDifficulties are written out here because the search paths have to change
// between loading the catalogue and opening the screen, which that helper does in one go.
TEST_F(DifficultyTest, WithoutTheSongsBankTheEntriesDoNothing) {
    loadCatalogue();
    // Song 2's bank is found first in a folder where it is empty: there is no bank to load.
    const std::filesystem::path shadow = writable_ / "shadow";
    std::filesystem::create_directories(shadow / "cue");
    for (const char* name : {"cue/2.acb", "cue/2.awb"}) {
        std::ofstream(shadow / name).flush();
    }
    // The order matters: the shadow folder comes first, so its empty files win for song 2, while
    // everything it lacks is still found in the assets.
    engine::FileUtils::instance().setSearchPaths({shadow.string() + "/", assets()});
    MusicSelect* screen = openSelect();
    ASSERT_NE(screen, nullptr);
    tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
    step(30);
    tapNode(MusicSelect::entryOf(screen->getSongList(), 2));
    step(30);
    // The difficulties are listed even without a bank; only the tap on one comes to nothing.
    ASSERT_NE(detail(screen, 1), nullptr);
    tapNode(detail(screen, 1));
    step(30);
    EXPECT_EQ(findFirst<MusicCover>(screen), nullptr);
}

TEST_F(DifficultyTest, ThePreviewLoopsUntilBackFromTheDifficulties) {
    MusicSelect* screen = openDifficulties();
    ASSERT_NE(screen, nullptr);
    BridgeData* bridge = BridgeData::sharedData();
    const uint32_t first = bridge->getPreviewPlaybackId();
    // Comparing the whole list also proves that no second playback runs beside the preview.
    EXPECT_EQ(playing(0), std::vector<uint32_t>{first});
    EXPECT_TRUE(playing(1).empty());  // the menu music stops for the preview
    // The preview ends: the next frame starts it again from the beginning.
    criadx2le::stop(first);
    step(2);
    // Each restart gets a new playback id and stores it in BridgeData, so the id has to be read
    // again; the old one still names the stopped playback.
    const uint32_t second = bridge->getPreviewPlaybackId();
    EXPECT_NE(second, first);
    EXPECT_EQ(playing(0), std::vector<uint32_t>{second});

    tapNode(screen->getBackButton());
    step(30);
    EXPECT_EQ(screen->getViewState(), MusicSelect::kSongView);
    EXPECT_EQ(criadx2le::getStatus(second), 3);
    EXPECT_TRUE(playing(0).empty());
    EXPECT_EQ(playing(1), std::vector<uint32_t>{bridge->getMusicPlaybackId()});
    // A restart would come within a frame or two, so sixty more frames of silence show that the
    // loop has ended for good.
    step(60);
    EXPECT_TRUE(playing(0).empty());
}

}  // namespace
