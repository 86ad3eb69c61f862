/*
 * Runs the criadx2le functions end to end on sound banks built in a temporary directory, with a
 * NullOutput in place of a device. Time stands still until a test calls advance(), which mixes one
 * block of 735 frames, a sixtieth of a second at 44,100 Hz, so levels and positions can be checked
 * exactly. Engine, output and content are shared by the whole suite: slots 1 to 3 hold the effect
 * bank, slot 0 is filled by the tests that need a song, and TearDown resets the players in
 * between.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AudioFixtures.h"
#include "audio/BankBuilder.h"
#include "audio/Engine.h"
#include "engine/FileUtils.h"
#include "shared/criadx2le.h"

namespace {

using audio::testing::TempDir;

// The packaged content this test plays: the effect bank (cues 1 to 9 and 100 to 102 at constant
// levels, the menu and title music 8 and 9 looping), song 7 (a 3-second counter) and song 8 (an
// 11-second streamed level of 0.5).
class Content {
  public:
    // The steps build on each other: directories first, then the source audio, then the banks made
    // from it, and last the search path through which the tests' relative names are found.
    Content() {
        namespace fs = std::filesystem;
        fs::create_directories(dir.path() / "sound");
        fs::create_directories(dir.path() / "cue");
        fs::create_directories(dir.path() / "save");
        audio::testing::writeLevel(dir.file("effect.wav"), 44100, 1, 0.5, 0.5f);
        audio::testing::writeLevel(dir.file("touch.wav"), 44100, 1, 1.0, 0.25f);
        audio::testing::writeLevel(dir.file("music.wav"), 44100, 2, 11, 0.2f);
        audio::testing::writeCounter(dir.file("song7.flac"), 44100, 3);
        audio::testing::writeLevel(dir.file("song8.wav"), 44100, 1, 11, 0.5f);
        std::vector<audio::BankInput> se;
        for (int id = 1; id <= 7; ++id) {
            se.push_back({id, dir.file("effect.wav")});
        }
        // The third field makes the cue loop; without it the menu music would end after 11
        // seconds.
        se.push_back({8, dir.file("music.wav"), true});
        se.push_back({9, dir.file("music.wav"), true});
        for (int id = 100; id <= 102; ++id) {
            se.push_back({id, dir.file("touch.wav")});
        }
        build(se, "sound/se");
        build({{0, dir.file("song7.flac")}}, "cue/7");
        build({{0, dir.file("song8.wav")}}, "cue/8");
        // This pair exists on disk but has to be refused: a seven-byte sheet and an empty wave
        // file, for the "garbage" case below.
        audio::testing::writeFile(dir.file("cue/9.acb"), {'V', 'A', 'C', 'B', 1, 0, 0});
        audio::testing::writeFile(dir.file("cue/9.awb"), {});
        const std::string acf =
            "version 1\noutput_rate 44100\noutput_channels 2\nbuses 8\n"
            "dsp_bus_setting normal master_volume 1.0\n";
        audio::testing::writeFile(dir.file("sound/SoundGame.acf"), {acf.begin(), acf.end()});
        engine::FileUtils::instance().setWritablePath(dir.file("save"));
        // Lets names such as "cue/7.acb" resolve inside the temporary directory. FileUtils is a
        // single shared instance, so this has to be set before the suite loads its first bank.
        engine::FileUtils::instance().setSearchPaths({dir.path().string()});
    }
    // A void function of its own because ASSERT_TRUE returns from the function it stands in, which
    // a constructor does not allow. A failure therefore leaves build() only, and the constructor
    // carries on with the next bank.
    void build(const std::vector<audio::BankInput>& inputs, const std::string& name) {
        std::string error;
        ASSERT_TRUE(audio::buildBank(inputs, dir.file(name + ".acb"), dir.file(name + ".awb"), &error))
            << error;
    }
    TempDir dir;
};

class CriAdx2leTest : public ::testing::Test {
  protected:
    // Content comes first because it sets the search path the loads depend on. The output is
    // selected before initialize(), since a repeated initialize() changes nothing.
    static void SetUpTestSuite() {
        content = new Content();
        output = std::make_shared<audio::NullOutput>();
        audio::selectOutput(output);
        criadx2le::initialize();
        // Slot 0 is left empty on purpose; tests load songs there and TearDown releases it.
        for (int slot = 1; slot <= 3; ++slot) {
            ASSERT_TRUE(criadx2le::loadAcbFile(slot, "sound/se.acb", "sound/se.awb"));
        }
    }
    static void TearDownTestSuite() {
        delete content;
        content = nullptr;
    }
    void TearDown() override {
        // Must come before stopAll(): a test's listener may hold a reference to one of its local
        // variables, which is gone by now, and stopping a player would call it.
        criadx2le::engine()->setPlayerStopListener(nullptr);
        criadx2le::stopAll();
        criadx2le::releaseAcbFile(terms::kSongPlayer);
        // Volume, envelope, start time and pause belong to the player and outlast a playback, so a
        // value left here would leak into the next test.
        for (int i = 0; i < 4; ++i) {
            criadx2le::setVolume(i, 1.0f);
            criadx2le::attackReleaseDetach(i);
            criadx2le::playStartTimeDelete(i);
            criadx2le::pause(i, 0);
        }
        // Let the fading tails of stopped sounds die away (the longest release here is 500 ms).
        for (int j = 0; j < 40; ++j) {
            // 40 blocks of 735 frames are 29,400 frames, about 667 ms, which outlasts the 500 ms
            // release.
            output->advance();
        }
        ASSERT_EQ(criadx2le::engine()->mixer().activeVoices(), 0);
    }
    // Reads frame i of the last block; samples are interleaved left, right, so frame 256 is at
    // index 512.
    static float left(int i) { return output->lastBlock()[static_cast<size_t>(2 * i)]; }
    // Largest magnitude over both channels of the last block, so exactly 0 means full silence.
    static float peak() {
        float p = 0;
        for (float s : output->lastBlock()) {
            p = std::max(p, std::abs(s));
        }
        return p;
    }
    // Length in milliseconds of the song cue in slot 0, or -1 when the slot is empty or its bank
    // lacks that cue. The tests use it to tell which bank is loaded: 3000 for song 7, 11000 for
    // song 8.
    static int64_t songLength() {
        criadx2le::CueInfo info;
        return criadx2le::musicInfomation(terms::kSongPlayer, terms::kSongCue, &info) ? info.length : -1;
    }

    static inline Content* content = nullptr;
    static inline std::shared_ptr<audio::NullOutput> output;
};

TEST_F(CriAdx2leTest, InitializeTwiceCreatesNothing) {
    audio::Engine* engine = criadx2le::engine();
    audio::Player* player0 = engine->player(terms::kSongPlayer);
    criadx2le::initialize();
    EXPECT_EQ(criadx2le::engine(), engine);
    EXPECT_EQ(engine->player(terms::kSongPlayer), player0);
    EXPECT_EQ(engine->player(4), nullptr);
    EXPECT_EQ(engine->createPlayer(), nullptr) << "the four players are all there are";
}

// A load into an occupied slot fails and changes nothing; the caller has to release the slot
// first.
TEST_F(CriAdx2leTest, AnOccupiedSlotKeepsItsBankUntilReleased) {
    EXPECT_FALSE(criadx2le::alreadyLoadAcbFile(terms::kSongPlayer));
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/7.acb", "cue/7.awb"));
    EXPECT_TRUE(criadx2le::alreadyLoadAcbFile(terms::kSongPlayer));
    EXPECT_EQ(songLength(), 3000);
    EXPECT_FALSE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/8.acb", "cue/8.awb"));
    EXPECT_EQ(songLength(), 3000) << "the old bank stays";
    // Even the very files the slot already holds are refused.
    EXPECT_FALSE(criadx2le::loadAcbFile(terms::kMusicPlayer, "sound/se.acb", "sound/se.awb"));
    criadx2le::releaseAcbFile(terms::kSongPlayer);
    EXPECT_FALSE(criadx2le::alreadyLoadAcbFile(terms::kSongPlayer));
    EXPECT_EQ(songLength(), -1);
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/8.acb", "cue/8.awb"));
    EXPECT_EQ(songLength(), 11000);
}

// Comparing bank pointers shows the sharing: one decoded Bank serves three slots, and releasing
// one slot gives up that slot's hold on it while the other two keep it alive.
TEST_F(CriAdx2leTest, TheEffectBankIsDecodedOnceForItsThreeSlotsWhichAreReleasedOneByOne) {
    const audio::Bank* shared = criadx2le::bank(terms::kMusicPlayer);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(criadx2le::bank(terms::kEffectPlayer), shared);
    EXPECT_EQ(criadx2le::bank(terms::kTouchPlayer), shared);

    // Releasing slot 2 stops the effect it plays, not the music of slot 1 or the touch of slot 3.
    const uint32_t music = criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic);
    const uint32_t effect = criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel);
    const uint32_t touch = criadx2le::playCueById(terms::kTouchPlayer, terms::kCueTouchFirst);
    criadx2le::releaseAcbFile(terms::kEffectPlayer);
    EXPECT_FALSE(criadx2le::alreadyLoadAcbFile(terms::kEffectPlayer));
    EXPECT_EQ(criadx2le::getStatus(effect), terms::kStatusRemoved);
    EXPECT_EQ(criadx2le::getStatus(music), terms::kStatusPlaying);
    EXPECT_EQ(criadx2le::getStatus(touch), terms::kStatusPlaying);
    EXPECT_EQ(criadx2le::getStatus(criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel)),
              terms::kStatusRemoved)
        << "nothing to play from";
    output->advance();
    // The music's 0.2 plus the touch's 0.25; the stopped effect would have added 0.5.
    EXPECT_NEAR(left(0), 0.2 + 0.25, 1e-4) << "music and touch still sound";

    // Also refills slot 2 for the tests that follow, since TearDown does not reload it.
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kEffectPlayer, "sound/se.acb", "sound/se.awb"));
    EXPECT_EQ(criadx2le::bank(terms::kEffectPlayer), shared) << "shared again";
    EXPECT_EQ(criadx2le::getStatus(criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel)),
              terms::kStatusPlaying);
}

TEST_F(CriAdx2leTest, ABankReplacedOnDiskIsReadAgainNotShared) {
    // Slot 0 takes the effect bank's files: shared while they are unchanged...
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "sound/se.acb", "sound/se.awb"));
    EXPECT_EQ(criadx2le::bank(terms::kSongPlayer), criadx2le::bank(terms::kMusicPlayer));
    criadx2le::releaseAcbFile(terms::kSongPlayer);
    // ...and read anew once the wave bank is replaced (a new file renamed into place).
    namespace fs = std::filesystem;
    const fs::path awb = content->dir.file("sound/se.awb");
    // The copy has the same bytes, so a fresh bank afterwards shows that equal paths and equal
    // content are not enough for sharing.
    fs::copy_file(awb, awb.string() + ".new");
    fs::rename(awb.string() + ".new", awb);
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "sound/se.acb", "sound/se.awb"));
    EXPECT_NE(criadx2le::bank(terms::kSongPlayer), criadx2le::bank(terms::kMusicPlayer));
    EXPECT_EQ(songLength(), -1) << "the effect bank has no cue 0";
}

TEST_F(CriAdx2leTest, BadBanksAndPathsLeaveTheSlotEmpty) {
    // A path of 255 bytes fits the fixed buffers; 256 does not.
    const std::string name255 = "cue/" + std::string(247, 'a') + ".acb";
    const std::string name256 = "cue/" + std::string(248, 'a') + ".acb";
    ASSERT_EQ(name255.size(), 255u);
    // Both long names exist as valid sheets, so the 256-byte one can fail only for its length and
    // not for a missing file.
    std::filesystem::copy_file(content->dir.file("cue/7.acb"), content->dir.file(name255));
    std::filesystem::copy_file(content->dir.file("cue/7.acb"), content->dir.file(name256));
    struct Case {
        const char* what;
        const char* acb;
        const char* awb;
    };
    // The c_str() pointers stay valid because both strings outlive the loop. In the mismatched
    // pair each file is good on its own; only the combination is wrong.
    for (const Case c : {Case{"256-byte path", name256.c_str(), "cue/7.awb"},
                         {"null path", nullptr, "cue/7.awb"},
                         {"empty path", "", "cue/7.awb"},
                         {"missing files", "cue/70.acb", "cue/70.awb"},
                         {"mismatched pair", "cue/7.acb", "cue/8.awb"},
                         {"garbage", "cue/9.acb", "cue/9.awb"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(criadx2le::loadAcbFile(terms::kSongPlayer, c.acb, c.awb));
        EXPECT_FALSE(criadx2le::alreadyLoadAcbFile(terms::kSongPlayer));
    }
    EXPECT_FALSE(criadx2le::loadAcbFile(4, "cue/7.acb", "cue/7.awb"));
    EXPECT_FALSE(criadx2le::loadAcbFile(-1, "cue/7.acb", "cue/7.awb"));
    // Succeeds in the slot all the failed loads aimed at, so none of them left it half occupied.
    EXPECT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, name255.c_str(), "cue/7.awb"));
}

TEST_F(CriAdx2leTest, StopAllStopsMusicFirstThenSongEffectsAndTouch) {
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/7.acb", "cue/7.awb"));
    std::vector<int> order;
    criadx2le::engine()->setPlayerStopListener([&](int index) { order.push_back(index); });
    // A braced list is evaluated left to right, so the players start in the order 0, 1, 2, 3. The
    // stop order expected below differs, which shows that it comes from stopAll() and not from the
    // order of starting.
    const uint32_t ids[] = {criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue),
                            criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic),
                            criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel),
                            criadx2le::playCueById(terms::kTouchPlayer, terms::kCueTouchFirst)};
    for (uint32_t id : ids) {
        EXPECT_EQ(criadx2le::getStatus(id), terms::kStatusPlaying);
    }
    criadx2le::stopAll();
    EXPECT_EQ(order, (std::vector<int>{1, 0, 2, 3}));
    for (uint32_t id : ids) {
        EXPECT_EQ(criadx2le::getStatus(id), terms::kStatusRemoved);
    }
}

TEST_F(CriAdx2leTest, DetachedEnvelopeStartsAndStopsTheSongAtFullLevel) {
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/8.acb", "cue/8.awb"));
    criadx2le::attackReleaseTime(terms::kSongPlayer, 1000, 500);
    // Has to undo the times set just before. With the 1000 ms attack still in force, the first
    // frame would be at gain 0 instead of the full 0.5.
    criadx2le::attackReleaseDetach(terms::kSongPlayer);
    const uint32_t id = criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
    output->advance();
    EXPECT_FLOAT_EQ(left(0), 0.5f);
    criadx2le::stop(id);
    output->advance();
    // A 500 ms release would still be sounding in this block.
    EXPECT_EQ(peak(), 0.0f);

    // With the envelope the same song fades in: half a second in it is at half level.
    criadx2le::attackReleaseTime(terms::kSongPlayer, 1000, 500);
    criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
    // left(0) is the first frame of the latest block, so 31 blocks must be mixed to read the frame
    // at 30 × 735.
    for (int j = 0; j < 31; ++j) {
        output->advance();
    }
    EXPECT_NEAR(left(0), 0.25, 1e-4);  // frame 30 × 735 = 22,050 of a 44,100-frame attack
}

TEST_F(CriAdx2leTest, PlayStartTimeReplacesThePlaybackAndKeepsItsStart) {
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/7.acb", "cue/7.awb"));
    const uint32_t first = criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
    for (int j = 0; j < 10; ++j) {
        output->advance();
    }
    // 10 blocks are 7,350 frames, or 166.67 ms, rounded down.
    EXPECT_EQ(criadx2le::getSequence(first), 166);
    // Stops the playback passed in and starts another under a new id, so a caller has to go on
    // with the returned id; the old one reads as removed.
    const uint32_t second = criadx2le::playStartTime(terms::kSongPlayer, first, 0, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(criadx2le::getStatus(first), terms::kStatusRemoved);
    EXPECT_EQ(criadx2le::getSequence(second), 0);
    output->advance();
    EXPECT_EQ(audio::testing::counterFrame(left(0)), 0) << "from the beginning";

    const uint32_t third = criadx2le::playStartTime(terms::kSongPlayer, second, 0, 2000);
    EXPECT_EQ(criadx2le::getSequence(third), 2000);
    criadx2le::stop(third);
    const uint32_t fourth = criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
    // The start time is kept by the player, not the playback, so a plain playCueById() uses it too
    // until playStartTimeDelete().
    EXPECT_EQ(criadx2le::getSequence(fourth), 2000) << "the start time stays set";
    output->advance();
    // The counter signal wraps at 65,536, so frame 88,200 reads as 22,664.
    EXPECT_EQ(audio::testing::counterFrame(left(0)), 88200 % 65536);  // 2 s in
    criadx2le::playStartTimeDelete(terms::kSongPlayer);
    criadx2le::stop(fourth);
    EXPECT_EQ(criadx2le::getSequence(criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue)), 0);
}

TEST_F(CriAdx2leTest, ASongThatEndsByItselfIsRemoved) {
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/7.acb", "cue/7.awb"));
    const uint32_t id = criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
    int frames = 0;
    // The limit of 400 blocks turns a song that never ends into a failed test instead of a hang.
    while (criadx2le::getStatus(id) == terms::kStatusPlaying && frames < 400) {
        output->advance();
        ++frames;
    }
    EXPECT_EQ(criadx2le::getStatus(id), terms::kStatusRemoved);
    EXPECT_EQ(frames, 181) << "3 s is 180 frames; the end is noticed on the next";
    EXPECT_EQ(criadx2le::getSequence(id), 3000);
}

TEST_F(CriAdx2leTest, TheMenuMusicPlaysUntilItIsStopped) {
    criadx2le::attackReleaseTime(terms::kMusicPlayer, 1000, 500);
    const uint32_t id = criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic);
    for (int j = 1; j <= 900; ++j) {  // 15 s of an 11-second cue
        output->advance();
        ASSERT_EQ(criadx2le::getStatus(id), terms::kStatusPlaying) << j;
    }
    // 900 × 735 = 661,500 frames. The position counts on past the cue's 11,000 ms instead of
    // starting over with each round.
    EXPECT_EQ(criadx2le::getSequence(id), 15000);
    EXPECT_NEAR(left(0), 0.2, 1e-4);  // round again, at full level after the fade-in
    criadx2le::stop(id);
    // The id is removed at once, although the voice goes on fading below.
    EXPECT_EQ(criadx2le::getStatus(id), terms::kStatusRemoved);
    for (int j = 0; j < 30; ++j) {  // the 500 ms release: 22,050 frames
        output->advance();
    }
    // The 30th block holds frames 21,315 to 22,049 of the release, still just above silence; the
    // next one starts where the gain has reached 0.
    EXPECT_GT(peak(), 0.0f);
    output->advance();
    EXPECT_EQ(peak(), 0.0f);
}

TEST_F(CriAdx2leTest, PauseFreezesTheSongPosition) {
    ASSERT_TRUE(criadx2le::loadAcbFile(terms::kSongPlayer, "cue/8.acb", "cue/8.awb"));
    const uint32_t id = criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
    for (int j = 0; j < 6; ++j) {
        output->advance();
    }
    criadx2le::pause(terms::kSongPlayer, 1);
    for (int j = 0; j < 30; ++j) {
        output->advance();
    }
    // Six blocks are 4,410 frames, exactly 100 ms; the 30 blocks mixed during the pause add
    // nothing.
    EXPECT_EQ(criadx2le::getSequence(id), 100);
    // A paused playback still counts as playing, so status alone does not tell the two apart.
    EXPECT_EQ(criadx2le::getStatus(id), terms::kStatusPlaying);
    EXPECT_EQ(peak(), 0.0f);
    criadx2le::pause(terms::kSongPlayer, 0);
    for (int j = 0; j < 6; ++j) {
        output->advance();
    }
    EXPECT_EQ(criadx2le::getSequence(id), 200);
}

TEST_F(CriAdx2leTest, TouchVolumeFollowsTheSetting) {
    struct Case {
        int soundVolume;
        float level;
    };
    for (const Case c : {Case{0, 0.0f}, {5, 0.125f}, {10, 0.25f}}) {
        SCOPED_TRACE(c.soundVolume);
        // Maps a setting of 0 to 10 onto a gain of 0 to 1: 5 gives 0.5, and the touch level of
        // 0.25 comes out at 0.125. Set before the start, it holds from the first frame, without a
        // glide.
        criadx2le::setVolume(terms::kTouchPlayer, static_cast<float>(c.soundVolume) * 0.1f);
        criadx2le::playCueById(terms::kTouchPlayer, terms::kCueTouchFirst);
        output->advance();
        EXPECT_NEAR(left(0), c.level, 1e-6);
        // Stops this one player, so that the next case does not hear two touches added together.
        criadx2le::stopAll(terms::kTouchPlayer);
    }
    // A sound already playing follows a change at once.
    criadx2le::setVolume(terms::kTouchPlayer, 1.0f);
    criadx2le::playCueById(terms::kTouchPlayer, terms::kCueTouchFirst + 1);
    output->advance();
    criadx2le::setVolume(terms::kTouchPlayer, 0.0f);
    output->advance();
    EXPECT_GT(left(0), 0.0f) << "it glides down over 256 frames";
    // Frame 255 is the last of the glide, so from frame 256 on the new volume applies in full.
    EXPECT_EQ(left(256), 0.0f);
    output->advance();
    EXPECT_EQ(peak(), 0.0f);
}

TEST_F(CriAdx2leTest, CueQueries) {
    criadx2le::CueInfo info;
    struct Case {
        int slot, cue;
        bool exists;
        int64_t length;
    };
    // Lengths are in milliseconds. The last four cases cover a missing cue, an empty slot and slot
    // numbers outside 0 to 3, which have to give false.
    for (const Case c : {Case{1, 8, true, 11000},
                         {2, 1, true, 500},
                         {3, 102, true, 1000},
                         {3, 103, false, 0},
                         {0, 0, false, 0},
                         {7, 1, false, 0},
                         {-1, 1, false, 0}}) {
        SCOPED_TRACE(c.slot * 1000 + c.cue);
        EXPECT_EQ(criadx2le::musicExist(c.slot, c.cue), c.exists);
        EXPECT_EQ(criadx2le::musicInfomation(c.slot, c.cue, &info), c.exists);
        // info is reused from case to case, so after a failed query it may still hold an earlier
        // cue's length.
        if (c.exists) {
            EXPECT_EQ(info.length, c.length);
        }
    }
    // Cue 8 exists in this slot, so the false comes from the null result pointer.
    EXPECT_FALSE(criadx2le::musicInfomation(terms::kMusicPlayer, 8, nullptr));
    EXPECT_EQ(criadx2le::getStatus(criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue)),
              terms::kStatusRemoved)
        << "an empty slot plays nothing";
    // Without a player there is no id at all, unlike the empty slot above, which returns an id
    // that reads as removed.
    EXPECT_EQ(criadx2le::playCueById(9, 1), audio::kNoPlayback);
}

}  // namespace
