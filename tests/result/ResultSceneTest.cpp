// The result screen on the test backend: what it shows and where, what it stores, the entrance
// animation's timing, the one-time hard-mode notice and the two buttons. Figures are worked out
// from the layout rules: the screen is 640 x 1136, the boards 620 wide.
#include <filesystem>
#include <fstream>
#include <string>

#include "../field/FieldFixture.h"
#include "SettleReplies.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Label.h"
#include "engine/PropertyList.h"
#include "online/RankingList.h"
#include "online/RankingReply.h"
#include "play/GameScene.h"
#include "play/panels/HardRelease.h"
#include "result/ResultScene.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/SaveFile.h"
#include "shared/criadx2le.h"

namespace {

using fieldtest::findFirst;
using fieldtest::pictureOf;

// Depth-first search for a label whose text equals the given one exactly. The node itself is
// tested before its children, so when two labels carry the same text the first in tree order is
// returned. The node must not be null; no match gives nullptr, which callers assert on before
// using the label.
engine::Label* findLabel(engine::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<engine::Label*>(node); label && label->getString() == text) {
        return label;
    }
    for (engine::Node* child : node->getChildren()) {
        if (engine::Label* found = findLabel(child, text)) {
            return found;
        }
    }
    return nullptr;
}

// A node's position is given in its parent's space, so it is the parent that converts it to the
// screen. The node must therefore have a parent.
engine::Vec2 worldOf(const engine::Node* node) {
    return node->getParent()->convertToWorldSpace(node->getPosition());
}

// A cleared play whose figures agree with each other; tests copy it and change just the fields
// they are about. The song id has to be that of the song chosen in SetUp.
PlayResult sampleResult() {
    PlayResult r;
    r.songId = 12;
    r.difficulty = 1;
    r.clearState = 3;
    r.score = 912345;
    r.rank = 6;
    r.perfect = 300;
    r.great = 20;
    r.good = 3;
    r.miss = 2;
    r.maxChain = 310;
    // 3 for a perfect, 2 for a great and 1 for a good: 3 x 300 + 2 x 20 + 3 = 943.
    r.judgeTotal = 943;
    // The sum of the four judgements: 300 + 20 + 3 + 2 = 325. The chain percentage is taken from
    // this count.
    r.noteCount = 325;
    return r;
}

class ResultSceneTest : public fieldtest::FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        addPanelPictures();
        for (const char* board : {"res/board_result01.png", "res/board_result02.png"}) {
            addPicture(board, 620, board[16] == '1' ? 110 : 170);
        }
        addPicture("res/board_result03.png", 620, 300);
        addPicture("res/background_result.png", 640, 1136);
        addPicture("res/artwork/1_2f.png", 640, 640);
        addPicture("res/icon_ranking.png", 64, 64);
        // Each rank needs two pictures, the rank itself (_l) and its shine (_ls). The tests here
        // use ranks 6 and 0.
        for (int rank : {0, 3, 4, 5, 6, 7, 8}) {
            addPicture("res/character/" + std::to_string(rank) + "_l.png", 120, 80);
            addPicture("res/character/" + std::to_string(rank) + "_ls.png", 120, 80);
        }
        for (int d = 1; d <= 3; ++d) {
            addPicture("res/icon_dif" + std::to_string(d) + "_m.png", 120, 40);
        }
        bridge_ = BridgeData::sharedData();
        // Nothing listens there: what the screen sends fails at once and reaches no one.
        bridge_->setServerUrl("http://127.0.0.1:9/");
        // The bridge is shared by all the tests, so the song is set afresh each time. The two
        // artist names differ so that a test can tell which one the screen chose.
        engine::VariantMap song;
        song["id"] = 12;
        song["grp"] = 1;
        song["art"] = 2;
        song["bpm"] = "100";
        song["title"] = "Skyline";
        song["artist"] = "青";
        song["artist_e"] = "Blue";
        bridge_->setSelectMusic(song);
        bridge_->setLanguage(0);
        // The flag that Hard of song 12 has been opened. Left over from an earlier test, it would
        // keep the notice from counting as the first one.
        userDefaults().removeKey("hard12");
    }

    void TearDown() override {
        // The failed replies end the screen's submission round before the next test.
        resulttest::settleReplies();
        FieldTest::TearDown();
    }

    // The play hands this result over and the result screen opens, as at the end of a play.
    ResultScene* open(const PlayResult& r, int difficulty) {
        // Both values must be in the bridge before ResultScene::scene() runs, since the scene
        // takes the result from there and stores it while it is being made. The result is used up
        // by that, so each opening sets it again. The difficulty is handed over apart from
        // r.difficulty, and the two may differ.
        bridge_->setCurrentResult(r);
        bridge_->setDifficulty(difficulty);
        engine::Director::instance().replaceScene(ResultScene::scene());
        // One frame, for the director to make the new scene the running one. It counts towards the
        // animation times in the tests below.
        step();
        ResultScene* screen = findFirst<ResultScene>(engine::Director::instance().getRunningScene());
        // The ASSERT macros return without a value and can't be used in a function that returns a
        // pointer, so each caller asserts again before it uses the screen.
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    BridgeData* bridge_ = nullptr;
};

// Checks one opened screen against the layout, then the save file it wrote. No ranking reply has
// arrived at this point, which is why the average still reads 0.
TEST_F(ResultSceneTest, ShowsTheResultItStoresWhereTheLayoutPutsIt) {
    const PlayResult r = sampleResult();
    ResultScene* screen = open(r, 1);
    ASSERT_NE(screen, nullptr);
    // Opening moves the play from current to latest: the latest result equals it and the current
    // one is back to an empty PlayResult.
    EXPECT_EQ(bridge_->getLatestResult(), r);
    EXPECT_EQ(bridge_->getCurrentResult(), PlayResult{});

    struct Shown {
        const char* text;
        float x, y;  // the label's anchor point on the screen
    };
    // Score board centre (320, 1136 - 328 = 808); ranking board centre (320, 267). The detail
    // board (centre (320, 968), 620 wide) measures from x 320 of its own space, 10 right of its
    // middle.
    for (const Shown s : {Shown{"PERFECT", 46, 865},
                          {"300", 299, 865},
                          {"GREAT", 46, 837},
                          {"20", 299, 837},
                          {"GOOD", 46, 809},
                          {"3", 299, 809},
                          {"MISS", 46, 781},
                          {"2", 299, 781},
                          {"MAX CHAIN", 46, 753},
                          {"95%", 299, 753},  // 310 x 100 / 325 = 95.38
                          {"SCORE", 341, 865},
                          {"912345", 594, 865},
                          {"RATING", 341, 778},
                          {"Easy", 560, 950},
                          {"Skyline", 38, 985},
                          {"青", 38, 950},
                          {"Best Score Ranking", 108, 383},
                          {"AVE.", 46, 329},
                          {"0", 299, 329},
                          {"YOUR BEST", 341, 329}}) {
        SCOPED_TRACE(s.text);
        engine::Label* label = findLabel(screen, s.text);
        ASSERT_NE(label, nullptr);
        const engine::Vec2 at = worldOf(label);
        // As an example of the figures, the score board spans x 10 to 630. Its left column starts
        // 36 inside, at 46, and its right column ends 36 inside, at 594. The rows go down in steps
        // of 28 from 865 to 753.
        EXPECT_FLOAT_EQ(at.x, s.x);
        EXPECT_FLOAT_EQ(at.y, s.y);
    }
    // The best is read after storing: this play's score, right-aligned at (594, 329).
    ASSERT_NE(screen->getBestLabel(), nullptr);
    // Score and best both read 912345 here, and findLabel returns the score's label, the first in
    // the tree. The best label has to be reached through its getter.
    EXPECT_EQ(screen->getBestLabel()->getString(), "912345");
    EXPECT_FLOAT_EQ(worldOf(screen->getBestLabel()).x, 594);
    EXPECT_EQ(findLabel(screen, "MAX CHAIN")->getColor(), (engine::Color3B{56, 195, 253}));
    EXPECT_EQ(findLabel(screen, "912345")->getFontSize(), 26);

    EXPECT_EQ(pictureOf(screen->getRankPicture()), "res/character/6_l.png");
    EXPECT_EQ(pictureOf(screen->getShinePicture()), "res/character/6_ls.png");
    const engine::Vec2 rank = worldOf(screen->getRankPicture());
    EXPECT_FLOAT_EQ(rank.x, 559);
    EXPECT_FLOAT_EQ(rank.y, 777);

    // The score is kept as a string in the record, the other figures checked here as integers.
    // "total" is the judgeTotal of the play, and "play" starts at 1 with the first record.
    const engine::VariantList saved = engine::PropertyList::readList(SaveFile::path());
    ASSERT_EQ(saved.size(), 1u);
    const engine::VariantMap& record = saved[0].asMap();
    EXPECT_EQ(record.at("mid").asInt(), 12);
    EXPECT_EQ(record.at("diff").asInt(), 1);
    EXPECT_EQ(record.at("total").asInt(), 943);
    EXPECT_EQ(record.at("score").asString(), "912345");
    EXPECT_EQ(record.at("play").asInt(), 1);
}

// The percentage is chain x 100 / notes, rounded to a whole number. A note count of zero or less
// gives 0% instead of a division by zero or a negative figure.
TEST_F(ResultSceneTest, TheMaxChainRowAndTheDifficultyName) {
    struct Chain {
        int chain, notes;
        const char* shown;
    };
    // 2/3 = 66.7; 1/8 = 12.5 rounds to the even 12 as "%.0f" does
    for (const Chain c : {Chain{345, 345, "100%"},
                          {2, 3, "67%"},
                          {1, 3, "33%"},
                          {1, 8, "12%"},
                          {0, 0, "0%"},
                          {5, 0, "0%"},
                          {5, -1, "0%"}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(ResultScene::chainPercent(c.chain, c.notes), c.shown);
    }
    struct Name {
        int difficulty;
        const char* name;
    };
    // Numbers outside 1 to 3 fall back to Easy, negative ones included.
    for (const Name n :
         {Name{1, "Easy"}, {2, "Normal"}, {3, "Hard"}, {0, "Easy"}, {4, "Easy"}, {-2, "Easy"}}) {
        EXPECT_EQ(std::string(terms::difficultyName(n.difficulty)), n.name) << n.difficulty;
    }
    // The bridge gets 7 while the result itself says 1, so the screen has to cope with an unknown
    // difficulty too.
    ResultScene* screen = open(sampleResult(), 7);
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(findLabel(screen, "Easy"), nullptr);
}

// Language 0 shows the plain artist name, 1 and 2 the English one if it is long enough. Length is
// counted in characters, not bytes: "é" takes two bytes in UTF-8 and still falls back, while the
// two characters of "青い" are enough.
TEST_F(ResultSceneTest, TheEnglishArtistNameIsShownOnlyWhenItHasMoreThanOneCharacter) {
    struct Case {
        int language;
        const char* english;
        const char* shown;
    };
    for (const Case c : {Case{0, "Blue", "青"},
                         {1, "Blue", "Blue"},
                         {1, "B", "青"},
                         {1, "", "青"},
                         {1, "é", "青"},
                         {1, "青い", "青い"},
                         {2, "Bo", "Bo"}}) {
        SCOPED_TRACE(c.english);
        engine::VariantMap song = bridge_->getSelectMusic();
        song["artist_e"] = c.english;
        bridge_->setSelectMusic(song);
        bridge_->setLanguage(c.language);
        PlayResult r = sampleResult();
        // Keeps the repeated openings from storing a play each time.
        r.noResult = true;
        ResultScene* screen = open(r, 1);
        ASSERT_NE(screen, nullptr);
        engine::Label* artist = findLabel(screen, c.shown);
        ASSERT_NE(artist, nullptr);
        EXPECT_FLOAT_EQ(worldOf(artist).y, 950);
    }
}

// With noResult set the screen still shows the play's rank, but no save file is created, not even
// an empty one.
TEST_F(ResultSceneTest, ANoResultPlayIsShownButNotStored) {
    PlayResult r = sampleResult();
    r.noResult = true;
    r.clearState = 1;
    r.rank = 0;
    ResultScene* screen = open(r, 2);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(std::filesystem::exists(SaveFile::path()));
    EXPECT_EQ(pictureOf(screen->getRankPicture()), "res/character/0_l.png");
    // The best comes from the saved records and not from the play on show, so it is 0 although the
    // result carries a score of 912345.
    EXPECT_EQ(screen->getBestLabel()->getString(), "0");
    EXPECT_FALSE(screen->getHardReleased());
    EXPECT_FALSE(userDefaults().getBoolForKey("hard12", false));
}

// The last record wins, not the highest: 650000 is shown although 700000 stands before it for the
// same song and difficulty. The 990000 belongs to difficulty 2 and is passed over.
TEST_F(ResultSceneTest, ThePlayersBestIsTheLastMatchingSavedRecord) {
    engine::VariantList saved;
    for (const auto& [diff, score] : {std::pair{1, "700000"}, {2, "990000"}, {1, "650000"}}) {
        engine::VariantMap m;
        m["mid"] = 12;
        m["diff"] = diff;
        m["score"] = score;
        saved.emplace_back(m);
    }
    // The file has to be in place before the screen opens, as the best is read then.
    ASSERT_TRUE(SaveFile::write(saved));
    PlayResult r = sampleResult();
    // Otherwise the play's own 912345 would be stored and the records under test would change.
    r.noResult = true;
    ResultScene* screen = open(r, 1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getBestLabel()->getString(), "650000");
}

// Steps are frames of 1/60 s, and open() has already run one: 1 + 23 = 24 frames make 0.4 s, 12
// more make 0.6 s. The times noted at the steps are running totals, so changing one step shifts
// all the later ones.
TEST_F(ResultSceneTest, TheRankIsRevealedAndThenTheButtonsFadeIn) {
    ResultScene* screen = open(sampleResult(), 1);
    ASSERT_NE(screen, nullptr);
    engine::Node* rank = screen->getRankPicture();
    engine::Sprite* shine = screen->getShinePicture();
    ASSERT_NE(shine, nullptr);
    EXPECT_EQ(rank->getOpacity(), 0);
    EXPECT_EQ(screen->getNextButton()->getOpacity(), 0);
    step(23);  // 0.4 s: the rank fades in from 0.3 s to 0.5 s
    EXPECT_GT(rank->getOpacity(), 0);
    EXPECT_LT(rank->getOpacity(), 255);
    // While the rank cascades its opacity, the shine's displayed value follows the rank's. The
    // shine's own opacity says nothing about this phase, hence getDisplayedOpacity.
    EXPECT_EQ(shine->getDisplayedOpacity(), rank->getOpacity());  // the shine comes in with it
    step(12);                                                     // 0.6 s
    EXPECT_EQ(rank->getOpacity(), 255);
    // Cascading ends once the rank is fully in; from here the shine's own opacity drives its fade.
    EXPECT_FALSE(rank->isCascadeOpacityEnabled());
    EXPECT_LT(shine->getOpacity(), 255);  // fading out over 1.6 s
    step(42);                             // 1.3 s: the buttons wait until 1.4 s
    EXPECT_EQ(screen->getNextButton()->getOpacity(), 0);
    EXPECT_EQ(screen->getRetryButton()->getOpacity(), 0);
    EXPECT_EQ(screen->getTimingButton()->getOpacity(), 0);
    step(18);  // 1.6 s
    EXPECT_GT(screen->getNextButton()->getOpacity(), 0);
    step(30);  // 2.1 s
    EXPECT_EQ(screen->getNextButton()->getOpacity(), 255);
    EXPECT_EQ(screen->getRetryButton()->getOpacity(), 255);
    EXPECT_EQ(screen->getTimingButton()->getOpacity(), 255);
    // The timing button in the footer's room right of Retry (which ends at 320 + 113 + 105 = 538).
    EXPECT_EQ(worldOf(screen->getTimingButton()), (engine::Vec2{589, 48}));
    step(12);  // 2.3 s: the shine is gone
    EXPECT_EQ(shine->getOpacity(), 0);
    EXPECT_EQ(findFirst<HardRelease>(screen), nullptr);
}

// On the first clear of Normal the notice comes up and holds the buttons back until its OK is
// pressed. A second clear of the same song runs the entrance without it.
TEST_F(ResultSceneTest, TheFirstNormalClearShowsTheHardNoticeOnce) {
    PlayResult r = sampleResult();
    r.difficulty = 2;
    ResultScene* screen = open(r, 2);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->getHardReleased());
    // The flag is saved as the screen opens, before the notice has been seen or confirmed.
    EXPECT_TRUE(userDefaults().getBoolForKey("hard12", false));
    step(90);  // 1.5 s: the notice is up, the buttons wait for it
    HardRelease* notice = findFirst<HardRelease>(screen);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getLocalZOrder(), 50);
    EXPECT_EQ(screen->getNextButton()->getOpacity(), 0);
    // Now at about 2 s, when the buttons would be fully visible without a notice. They are still
    // at 0, so they wait for the OK and not merely for a longer time.
    step(30);
    EXPECT_EQ(screen->getNextButton()->getOpacity(), 0);
    tap(notice->getOkButton());
    step(40);  // the buttons fade in over 0.6 s once the notice closes
    EXPECT_EQ(screen->getNextButton()->getOpacity(), 255);
    EXPECT_EQ(findFirst<HardRelease>(screen), nullptr);

    // The second clear of Normal opens nothing more.
    ResultScene* again = open(r, 2);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->getHardReleased());
    // 121 frames with the one from open(), just past the 2.0 s at which the fade from 1.4 s on is
    // complete.
    step(120);
    EXPECT_EQ(findFirst<HardRelease>(again), nullptr);
    EXPECT_EQ(again->getNextButton()->getOpacity(), 255);
}

// Clear state 2 is not enough, 3 and 6 are, and just for difficulty 2. The difficulty that counts
// is the one in the bridge: the result keeps the sample's difficulty 1 in each case.
TEST_F(ResultSceneTest, OnlyAClearOfNormalOpensHard) {
    struct Case {
        int difficulty, clear;
        bool opens;
    };
    for (const Case c : {Case{2, 2, false}, {2, 3, true}, {2, 6, true}, {3, 6, false}, {1, 6, false}}) {
        SCOPED_TRACE(::testing::Message() << c.difficulty << " " << c.clear);
        // Without this the flag set by the case {2, 3} would remain, and {2, 6} would no longer be
        // a first clear.
        userDefaults().removeKey("hard12");
        PlayResult r = sampleResult();
        r.clearState = c.clear;
        ResultScene* screen = open(r, c.difficulty);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->getHardReleased(), c.opens);
        EXPECT_EQ(userDefaults().getBoolForKey("hard12", false), c.opens);
        // Tells a missing key from a stored false: where Hard stays closed, nothing is written.
        EXPECT_EQ(userDefaults().hasKey("hard12"), c.opens);
    }
}

// A tap has to work at opacity 0, so that a player need not wait for the entrance animation. Next
// leads to the music select, Retry back to the play, each through a 1.2 s fade.
TEST_F(ResultSceneTest, TheButtonsWorkBeforeTheyHaveFadedIn) {
    startSound();
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kMusicPlayer, "sound/se.acb", "sound/se.awb"));
    // Set to 0 first, so that the nonzero id after the tap can only come from music started by
    // leaving the screen.
    bridge_->setMusicPlaybackId(0);
    ResultScene* screen = open(sampleResult(), 1);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->getNextButton()->getOpacity(), 0);
    tap(screen->getNextButton());
    step();
    auto* fade = dynamic_cast<engine::TransitionFade*>(engine::Director::instance().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.2f);
    // During the fade the running scene is the transition itself; the scene being entered is found
    // inside it.
    EXPECT_NE(findFirst<MusicSelect>(fade->getInScene()), nullptr);
    // The menu music plays on the music player and is the current background music.
    EXPECT_NE(bridge_->getMusicPlaybackId(), 0u);
    step(3);
    EXPECT_EQ(criadx2le::getStatus(bridge_->getMusicPlaybackId()), terms::kStatusPlaying);

    // 80 frames are 1.33 s, longer than the 1.2 s fade, so the transition is over before the next
    // screen replaces it.
    step(80);
    ResultScene* retry = open(sampleResult(), 1);
    ASSERT_NE(retry, nullptr);
    tap(retry->getRetryButton());
    step();
    fade = dynamic_cast<engine::TransitionFade*>(engine::Director::instance().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.2f);
    EXPECT_NE(findFirst<GameScene>(fade->getInScene()), nullptr);
}

// Enter is Next, the way on to the music select; the screen has no back button for Escape. The
// hard mode notice over it takes the first Enter as its OK.
TEST_F(ResultSceneTest, EnterPressesTheNoticesOkThenNext) {
    PlayResult r = sampleResult();
    r.difficulty = 2;
    ResultScene* screen = open(r, 2);
    ASSERT_NE(screen, nullptr);
    step(90);
    ASSERT_NE(findFirst<HardRelease>(screen), nullptr);
    // Leaving shows as a fade being the running scene. It is looked up anew at each call, since
    // the running scene changes between the key presses.
    const auto isLeaving = [] {
        return dynamic_cast<engine::TransitionFade*>(engine::Director::instance().getRunningScene()) !=
               nullptr;
    };
    engine::Director::instance().handleKeyEvent("Return", true, false);
    // Long enough for the notice to close and the buttons to fade in, so a press that had also
    // reached Next would show as a fade by now.
    step(40);
    EXPECT_EQ(findFirst<HardRelease>(screen), nullptr);
    EXPECT_FALSE(isLeaving());
    engine::Director::instance().handleKeyEvent("Escape", true, false);
    step();
    EXPECT_FALSE(isLeaving());
    engine::Director::instance().handleKeyEvent("Return", true, false);
    step();
    ASSERT_TRUE(isLeaving());
    // The assertion above has established the type, so a static_cast is enough.
    auto* fade = static_cast<engine::TransitionFade*>(engine::Director::instance().getRunningScene());
    EXPECT_NE(findFirst<MusicSelect>(fade->getInScene()), nullptr);
}

// The reply is handed straight to showRanking, with no server involved. It covers the list's place
// and size, its rows and the average, then the replacement by an empty reply.
TEST_F(ResultSceneTest, TheRankingBoardListsAReplyWithTheOwnRowsBlinking) {
    bridge_->setPlayerNumber(77);
    ResultScene* screen = open(sampleResult(), 1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getRankingList(), nullptr);  // none until a reply comes
    RankingReply reply;
    // The two Mio rows share rank, name and score and differ in the own flag alone, so blinking
    // can't be decided by comparing any of those. After the tie at 2 the next rank is 4.
    const struct {
        int rank;
        const char* name;
        int64_t score;
        bool own;
    } rows[] = {{1, "Aki", 900000, false},
                {2, "Mio", 850000, true},
                {2, "Mio", 850000, false},
                {4, "Ren", 800000, false}};
    for (const auto& r : rows) {
        reply.rows.push_back({r.rank, r.name, r.score, r.own});
    }
    reply.topScore = 900000;
    reply.average = 850000;
    screen->showRanking(reply);
    step();

    engine::ListView* list = screen->getRankingList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getParent(), screen->getRankingBoard());
    EXPECT_EQ(list->getPosition(), (engine::Vec2{8, 8}));
    EXPECT_EQ(list->getContentSize(), (engine::Size{620, 181.5f}));
    EXPECT_TRUE(list->isBounceEnabled());
    EXPECT_FALSE(list->isScrollBarEnabled());
    ASSERT_EQ(list->getItemCount(), 4u);
    // Rows are 33.5 high but their strips 36.3, and a strip is centred in its row, so it reaches
    // 1.4 beyond it above and below.
    EXPECT_FLOAT_EQ(list->getItem(0)->getContentSize().height, 33.5f);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        engine::Label* name = RankingList::nameLabelOf(list, i);
        engine::Label* score = RankingList::scoreLabelOf(list, i);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(name->getString(), RankingReply::nameText(reply.rows[i]));
        EXPECT_EQ(score->getString(), std::to_string(rows[i].score));
        // On a strip 36.3 high centred 302 from the row's left: 7 below its middle.
        EXPECT_EQ(name->getPosition(), (engine::Vec2{20, 36.3f / 2 - 7}));
        EXPECT_EQ(score->getPosition(), (engine::Vec2{568, 36.3f / 2 - 7}));
        // The name is anchored at its left end and the score at its right, so long names grow
        // rightwards and long scores leftwards.
        EXPECT_EQ(name->getAnchorPoint().x, 0);
        EXPECT_EQ(score->getAnchorPoint().x, 1);
        EXPECT_EQ(name->getParent()->getPosition(), (engine::Vec2{302, 33.5f / 2}));
        // The blink is the one action running on a label; rows of other players have none.
        const std::size_t blinking = rows[i].own ? 1 : 0;
        EXPECT_EQ(name->getNumberOfRunningActions(), blinking);
        EXPECT_EQ(score->getNumberOfRunningActions(), blinking);
    }
    // The loop compares with nameText, the same helper the reply offers; this literal pins the
    // format itself, the rank, two spaces and the name.
    EXPECT_EQ(RankingList::nameLabelOf(list, 1)->getString(), "2  Mio");
    EXPECT_EQ(screen->getAverageLabel()->getString(), "850000");
    EXPECT_EQ(screen->getTopScore(), 900000);

    // An empty reply shows an empty list and the average 0.
    screen->showRanking(RankingReply{});
    // An empty list is not the same as no list: before the first reply the getter gave nullptr.
    // The list is fetched again here because the pointer taken above belongs to the earlier reply.
    ASSERT_NE(screen->getRankingList(), nullptr);
    EXPECT_EQ(screen->getRankingList()->getItemCount(), 0u);
    EXPECT_EQ(screen->getAverageLabel()->getString(), "0");
}

}  // namespace
