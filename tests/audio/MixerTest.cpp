#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>

#include "AudioFixtures.h"
#include "audio/BankBuilder.h"
#include "audio/Engine.h"

namespace audio {
namespace {

using testing::Encoding;

constexpr int kRate = 44100;
constexpr int kStep = NullOutput::kFramesPerFrame;

class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        output = std::make_shared<NullOutput>();
        ASSERT_TRUE(engine.start(output));
        for (int i = 0; i < 4; ++i) {
            players[i] = engine.createPlayer();
        }
    }

    std::shared_ptr<const Bank> bank(const std::vector<BankInput>& inputs) {
        const std::string name = "b" + std::to_string(++banks);
        std::string error;
        EXPECT_TRUE(buildBank(inputs, dir.file(name + ".acb"), dir.file(name + ".awb"), &error)) << error;
        auto loaded = Bank::load(dir.file(name + ".acb"), dir.file(name + ".awb"), &error);
        EXPECT_NE(loaded, nullptr) << error;
        return loaded;
    }

    uint32_t play(int player, const std::shared_ptr<const Bank>& b, int cue) {
        players[player]->setCue(b, cue);
        return players[player]->start();
    }

    // Left channel of frame i of the last block.
    float left(int i) const { return output->lastBlock()[static_cast<size_t>(2 * i)]; }
    float right(int i) const { return output->lastBlock()[static_cast<size_t>(2 * i + 1)]; }
    float peak() const {
        float p = 0;
        for (float s : output->lastBlock()) {
            p = std::max(p, std::abs(s));
        }
        return p;
    }

    testing::TempDir dir;
    Engine engine;
    std::shared_ptr<NullOutput> output;
    Player* players[4] = {};
    int banks = 0;
};

TEST_F(MixerTest, PositionFollowsTheFixedStep) {
    testing::writeCounter(dir.file("c.flac"), kRate, 5);
    const auto b = bank({{0, dir.file("c.flac")}});
    for (int i = 0; i < 3; ++i) {
        output->advance();
    }
    const uint32_t id = play(0, b, 0);  // started in frame k
    EXPECT_EQ(engine.status(id), kPlaying);
    EXPECT_EQ(engine.position(id), 0);
    for (int j = 1; j <= 120; ++j) {
        output->advance();
        SCOPED_TRACE(j);
        ASSERT_EQ(engine.position(id), j * 1000 / 60);  // 16, 33, 50, 66, ...
    }
}

// A 3-minute streamed song, frame by frame: every frame mixed is the next frame of the file, the
// position is the frames delivered in ms, and a pause freezes both.
TEST_F(MixerTest, ThreeMinuteSongKeepsExactTimeThroughAPause) {
    testing::writeCounter(dir.file("song.flac"), kRate, 180);
    const auto b = bank({{0, dir.file("song.flac")}});
    ASSERT_TRUE(b->find(0)->streamed);
    const uint32_t id = play(0, b, 0);
    int64_t delivered = 0;
    int64_t lastPosition = 0;
    for (int frame = 1; frame <= 10800 + 60; ++frame) {
        const bool paused = frame > 3000 && frame <= 3060;
        if (frame == 3001) {
            players[0]->pause(true);
        }
        if (frame == 3061) {
            players[0]->pause(false);
        }
        output->advance();
        if (paused) {
            ASSERT_EQ(peak(), 0.0f) << frame;
        } else {
            ASSERT_EQ(testing::counterFrame(left(0)), delivered % 65536) << frame;
            ASSERT_EQ(testing::counterFrame(right(kStep - 1)), (delivered + kStep - 1) % 65536) << frame;
            delivered += kStep;
        }
        const int64_t position = engine.position(id);
        ASSERT_EQ(position, delivered * 1000 / kRate) << frame;
        ASSERT_GE(position, lastPosition);
        lastPosition = position;
        if (delivered == int64_t{180} * kRate) {
            break;
        }
    }
    EXPECT_EQ(delivered, int64_t{180} * kRate);
    EXPECT_EQ(engine.position(id), 180000);
    output->advance();
    EXPECT_EQ(engine.status(id), kRemoved);
    EXPECT_EQ(engine.position(id), 180000) << "a finished playback keeps its last position";
}

TEST_F(MixerTest, EndedAndStoppedPlaybacksAreRemovedAndIdsAreNeverReused) {
    // 0.1 s = 4,410 frames: exactly six frames of the fixed step.
    testing::writeLevel(dir.file("click.wav"), kRate, 1, 0.1, 0.5f);
    const auto b = bank({{5, dir.file("click.wav")}});
    const uint32_t id = play(2, b, 5);
    for (int j = 1; j <= 6; ++j) {
        output->advance();
        EXPECT_EQ(engine.status(id), kPlaying) << j;
    }
    output->advance();
    EXPECT_EQ(engine.status(id), kRemoved);
    EXPECT_EQ(engine.position(id), 100);
    EXPECT_EQ(peak(), 0.0f);

    std::set<uint32_t> ids{id};
    for (int i = 0; i < 200; ++i) {
        const uint32_t next = play(3, b, 5);
        EXPECT_TRUE(ids.insert(next).second) << "id " << next << " returned twice";
        if (i % 2) {
            engine.stop(next);
            EXPECT_EQ(engine.status(next), kRemoved);
        }
    }
    EXPECT_EQ(engine.status(kNoPlayback), kRemoved);
    EXPECT_EQ(engine.position(0xFFFFFF00u), -1);
}

TEST_F(MixerTest, AttackAndReleaseShapeTheMix) {
    testing::writeLevel(dir.file("level.wav"), kRate, 2, 5, 0.5f);
    const auto b = bank({{1, dir.file("level.wav")}});
    players[1]->setEnvelopeAttackTime(1000);
    players[1]->setEnvelopeReleaseTime(500);
    const uint32_t id = play(1, b, 1);
    // Attack: the gain of output frame n is n / 44,100 until it reaches 1.
    for (const int j : {0, 15, 30, 45, 60, 70}) {
        while (engine.mixer().framesMixed() < int64_t{j + 1} * kStep) {
            output->advance();
        }
        SCOPED_TRACE(j);
        const double n = static_cast<double>(j) * kStep;
        EXPECT_NEAR(left(0), 0.5 * std::min(1.0, n / kRate), 1e-4);
        EXPECT_NEAR(right(0), left(0), 1e-7);
    }
    // Release: from full level down by 1 / 22,050 a frame; the id is gone at once, the sound fades.
    engine.stop(id);
    EXPECT_EQ(engine.status(id), kRemoved);
    output->advance();
    EXPECT_NEAR(left(0), 0.5, 1e-4);
    EXPECT_NEAR(left(kStep - 1), 0.5 * (1 - (kStep - 1) / 22050.0), 1e-4);
    for (int j = 1; j <= 15; ++j) {
        output->advance();
    }
    EXPECT_NEAR(left(0), 0.25, 1e-4);  // block 15 begins 11,025 frames into the release
    for (int j = 16; j <= 30; ++j) {
        output->advance();  // block 30 begins at 22,050: silence
    }
    EXPECT_EQ(peak(), 0.0f);
    EXPECT_EQ(engine.mixer().activeVoices(), 0);
}

TEST_F(MixerTest, VolumeReachesPlayingSoundsOnlyWhenUpdated) {
    testing::writeLevel(dir.file("level.wav"), kRate, 1, 5, 0.5f);
    const auto b = bank({{100, dir.file("level.wav")}});
    const uint32_t first = play(3, b, 100);
    output->advance();
    EXPECT_FLOAT_EQ(left(0), 0.5f);
    players[3]->setVolume(0.3f);
    output->advance();
    EXPECT_FLOAT_EQ(left(0), 0.5f) << "a setting alone is for the next start";
    players[3]->updateAll();
    output->advance();
    // The volume glides from 1 to 0.3 over 256 frames: on a level of 0.5 the mix goes 0.5 → 0.15,
    // frame i at 0.5 × (1 − 0.7 × (i + 1) / 256).
    for (int i = 1; i < 256; ++i) {
        ASSERT_LT(left(i), left(i - 1)) << i;
    }
    EXPECT_NEAR(left(127), 0.325f, 1e-5);
    EXPECT_NEAR(left(255), 0.15f, 1e-5);
    EXPECT_NEAR(left(kStep - 1), 0.15f, 1e-6);
    engine.stop(first);
    players[3]->setVolume(0);
    play(3, b, 100);
    output->advance();
    EXPECT_EQ(peak(), 0.0f);
}

TEST_F(MixerTest, ABurstOfTouchSoundsNeverCutsOffTheSong) {
    testing::writeLevel(dir.file("song.wav"), kRate, 1, 12, 0.1f);
    testing::writeLevel(dir.file("touch.wav"), kRate, 1, 2, 0.01f);
    const auto songs = bank({{0, dir.file("song.wav")}});
    const auto effects = bank({{100, dir.file("touch.wav")}, {3, dir.file("touch.wav")}});
    const uint32_t song = play(0, songs, 0);
    std::vector<uint32_t> touches;
    for (int i = 0; i < 6; ++i) {
        touches.push_back(play(3, effects, 100));
    }
    output->advance();
    EXPECT_NEAR(left(0), 0.1f + 6 * 0.01f, 1e-4);  // 16-bit levels
    // The effect pool is full of touch sounds: an effect finds no voice of its own player to take.
    const uint32_t effect = play(2, effects, 3);
    EXPECT_EQ(engine.status(effect), kRemoved);
    // A seventh touch takes the oldest touch's voice.
    const uint32_t seventh = play(3, effects, 100);
    EXPECT_EQ(engine.status(touches[0]), kRemoved);
    for (size_t i = 1; i < touches.size(); ++i) {
        EXPECT_EQ(engine.status(touches[i]), kPlaying);
    }
    EXPECT_EQ(engine.status(seventh), kPlaying);
    for (int i = 0; i < 40; ++i) {
        play(3, effects, 100);
    }
    output->advance();
    EXPECT_EQ(engine.status(song), kPlaying);
    EXPECT_EQ(engine.position(song), 2 * 1000 / 60);
    EXPECT_NEAR(left(0), 0.1f + 6 * 0.01f, 1e-4);  // 16-bit levels
}

TEST_F(MixerTest, OtherRatesAndChannelsPlayAtTheRightPitchAndLength) {
    struct Case {
        int rate;
        int channels;
        Encoding encoding;
    };
    for (const Case c :
         {Case{48000, 2, Encoding::Vorbis}, {22050, 1, Encoding::Wav16}, {96000, 1, Encoding::Flac16}}) {
        SCOPED_TRACE(c.rate);
        // One second of 441 Hz: 882 sign changes in 44,100 output frames, then the end.
        const std::string file =
            dir.file("sine" + std::to_string(c.rate) + (c.encoding == Encoding::Vorbis ? ".ogg" : ".wav"));
        testing::writeSine(file, c.encoding, c.rate, c.channels, 1.0, 441, 0.5);
        const auto b = bank({{7, file}});
        const uint32_t id = play(2, b, 7);
        int crossings = 0;
        float previous = 0;
        for (int j = 0; j < 60; ++j) {
            output->advance();
            for (int i = 0; i < kStep; ++i) {
                if ((left(i) > 0) != (previous > 0) && (j || i)) {
                    ++crossings;
                }
                previous = left(i);
            }
        }
        EXPECT_NEAR(crossings, 882, 3);
        EXPECT_NEAR(peak(), 0.5, 0.02);
        EXPECT_EQ(engine.position(id), 1000);
        output->advance();
        output->advance();
        EXPECT_EQ(engine.status(id), kRemoved);
    }
}

TEST_F(MixerTest, StartTimeBeginsInsideTheCue) {
    testing::writeCounter(dir.file("song.flac"), kRate, 12);
    const auto b = bank({{0, dir.file("song.flac")}});
    players[0]->setStartTime(1000);
    const uint32_t id = play(0, b, 0);
    EXPECT_EQ(engine.position(id), 1000);
    output->advance();
    EXPECT_EQ(testing::counterFrame(left(0)), 44100);  // 1 s in
    EXPECT_EQ(engine.position(id), 1016);
    players[0]->setStartTime(0);
    engine.stop(id);
    const uint32_t again = play(0, b, 0);
    output->advance();
    EXPECT_EQ(testing::counterFrame(left(0)), 0);
    EXPECT_EQ(engine.position(again), 16);
}

TEST_F(MixerTest, ASongKeepsItsLastPositionThroughABurstOfTouchesAfterIt) {
    testing::writeLevel(dir.file("song.wav"), kRate, 1, 0.5, 0.1f);
    testing::writeLevel(dir.file("touch.wav"), kRate, 1, 0.01, 0.1f);
    const auto songs = bank({{0, dir.file("song.wav")}});
    const auto effects = bank({{100, dir.file("touch.wav")}});
    const uint32_t song = play(0, songs, 0);
    for (int j = 0; j < 31; ++j) {
        output->advance();
    }
    ASSERT_EQ(engine.status(song), kRemoved);
    for (int i = 0; i < 500; ++i) {
        play(3, effects, 100);
        output->advance();
    }
    EXPECT_EQ(engine.position(song), 500);
}

TEST_F(MixerTest, AStartAtOrPastTheEndPlaysNothing) {
    testing::writeLevel(dir.file("short.wav"), kRate, 1, 1, 0.5f);
    testing::writeCounter(dir.file("long.flac"), kRate, 11);
    const auto b = bank({{1, dir.file("short.wav")}, {0, dir.file("long.flac")}});
    struct Case {
        int player, cue;
        int64_t startMs;
    };
    for (const Case c : {Case{2, 1, 1000}, {2, 1, INT64_MAX}, {0, 0, 11000}, {0, 0, INT64_MAX}}) {
        SCOPED_TRACE(c.startMs);
        players[c.player]->setStartTime(c.startMs);
        EXPECT_EQ(engine.status(play(c.player, b, c.cue)), kRemoved);
    }
    players[2]->setStartTime(999);  // from frame 44,055 (999 × 44.1 rounded down): the last 45 frames
    const uint32_t id = play(2, b, 1);
    output->advance();
    EXPECT_FLOAT_EQ(left(44), 0.5f);
    EXPECT_EQ(left(45), 0.0f);
    output->advance();
    EXPECT_EQ(engine.status(id), kRemoved);
}

TEST_F(MixerTest, AStreamedCueWhoseAudioIsGarbagePlaysNothing) {
    testing::writeLevel(dir.file("song.wav"), kRate, 1, 11, 0.5f);
    ASSERT_TRUE(buildBank({{0, dir.file("song.wav")}}, dir.file("g.acb"), dir.file("g.awb"), nullptr));
    auto wave = testing::readFile(dir.file("g.awb"));
    for (size_t i = 16; i < 80; ++i) {
        wave[i] = static_cast<uint8_t>(i * 37);  // the WAV header
    }
    testing::writeFile(dir.file("g.awb"), wave);
    const auto b = Bank::load(dir.file("g.acb"), dir.file("g.awb"), nullptr);
    ASSERT_NE(b, nullptr) << "a streamed cue is only decoded when it plays";
    const uint32_t id = play(0, b, 0);
    EXPECT_EQ(engine.status(id), kRemoved);
    output->advance();
    EXPECT_EQ(peak(), 0.0f);
}

// The test signal of the looping cues: a different tone on each side, so that every frame differs
// from its neighbours and a frame lost or repeated at the seam shows.
float twoTones(int64_t n, int channel) {
    return static_cast<float>(
        0.4 * std::sin(2 * std::numbers::pi * (440 + 220 * channel) * static_cast<double>(n) / kRate));
}

// At the output's rate, sample by sample: after its last frame a looping cue plays its first again,
// round and round, short cues and streamed ones alike. Its status stays playing, its position counts
// every frame heard (past the cue's length), and a stop fades it out over the release while it
// still runs round.
TEST_F(MixerTest, ALoopingCueRunsFromItsEndStraightIntoItsStart) {
    struct Case {
        const char* file;
        Encoding encoding;
        int channels;
        int64_t frames;
        int64_t startMs;
        int blocks;  // of 735 frames, before the stop
        bool streamed;
    };
    for (const Case c : {
             Case{"short.wav", Encoding::Wav16, 1, 22050, 0, 100, false},  // 3.3 rounds
             {"short.flac", Encoding::Flac16, 2, 11025, 100, 40, false},   // from 4,410: 2.3 rounds
             {"song.flac", Encoding::Flac16, 1, 485100, 0, 1500, true},    // 11 s: 2.3 rounds
             {"song.ogg", Encoding::Vorbis, 2, 463050, 9800, 120, true},  // 10.5 s, from 0.7 s before its end
         }) {
        SCOPED_TRACE(c.file);
        testing::writeAudio(dir.file(c.file), c.encoding, kRate, c.channels, c.frames, twoTones);
        const testing::FileSamples x = testing::readSamples(dir.file(c.file));
        ASSERT_EQ(x.frames(), c.frames);
        const auto b = bank({{8, dir.file(c.file), true}});
        ASSERT_EQ(b->find(8)->streamed, c.streamed);
        players[1]->setStartTime(c.startMs);
        players[1]->setEnvelopeReleaseTime(200);  // 8,820 frames
        const uint32_t id = play(1, b, 8);
        const int64_t first = c.startMs * kRate / 1000;
        // Frame i of the block, as the file has it `played` frames after the start, at `gain`.
        auto expectBlock = [&](int64_t played, auto gainAt) {
            for (int i = 0; i < kStep; ++i) {
                const int64_t f = (first + played + i) % c.frames;
                const float gain = gainAt(played + i);
                ASSERT_NEAR(left(i), x.samples[static_cast<size_t>(f * c.channels)] * gain, 1e-6)
                    << "frame " << played + i;
                ASSERT_NEAR(right(i), x.samples[static_cast<size_t>(f * c.channels + c.channels - 1)] * gain,
                            1e-6)
                    << "frame " << played + i;
            }
        };
        int64_t played = 0;
        for (int j = 0; j < c.blocks; ++j) {
            output->advance();
            expectBlock(played, [](int64_t) { return 1.0f; });
            played += kStep;
            ASSERT_EQ(engine.status(id), kPlaying) << "block " << j;
            ASSERT_EQ(engine.position(id), c.startMs + played * 1000 / kRate) << "block " << j;
        }
        EXPECT_GT(engine.position(id), b->find(8)->lengthMs);
        engine.stop(id);
        EXPECT_EQ(engine.status(id), kRemoved);
        const int64_t stoppedAt = played;
        // 12 blocks are 8,820 frames: the release, at 1 − k / 8,820 for the k-th frame after the stop.
        for (int j = 0; j < 12; ++j) {
            output->advance();
            expectBlock(played,
                        [&](int64_t n) { return 1.0f - static_cast<float>(n - stoppedAt) / 8820.0f; });
            played += kStep;
        }
        output->advance();
        EXPECT_EQ(peak(), 0.0f);
        EXPECT_EQ(engine.mixer().activeVoices(), 0);
        EXPECT_EQ(engine.position(id), c.startMs + stoppedAt * 1000 / kRate);
    }
}

// At another rate the mixer bends the cue to 44,100 Hz through the seam as anywhere else: a sine
// whose loop holds whole periods comes out as one unbroken sine.
TEST_F(MixerTest, ALoopingCueAtAnotherRateStaysOnItsCurveThroughTheSeam) {
    // 441 Hz at 22,050 Hz: 50 frames a period, 100 periods in 5,000 frames.
    testing::writeAudio(dir.file("hum.wav"), Encoding::Wav16, 22050, 1, 5000, [](int64_t n, int) {
        return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * static_cast<double>(n) / 50));
    });
    const auto b = bank({{9, dir.file("hum.wav"), true}});
    const uint32_t id = play(1, b, 9);
    int64_t n = 0;
    for (int j = 0; j < 60; ++j) {  // 44,100 output frames: four and a half rounds
        output->advance();
        for (int i = 0; i < kStep; ++i, ++n) {
            if (n < 4) {
                continue;  // the curve leans on a frame before the first, which a start does not have
            }
            ASSERT_NEAR(left(i), 0.5 * std::sin(2 * std::numbers::pi * static_cast<double>(n) / 100), 2e-3)
                << "frame " << n;
        }
    }
    EXPECT_EQ(engine.status(id), kPlaying);
    EXPECT_EQ(engine.position(id), 1000);
}

// A streamed cue is not decoded when its bank loads, so its sheet's length is taken on trust: a
// round is as long as the sheet says, and audio that ends sooner ends the playback rather than
// looping what there is or waiting for frames that never come.
TEST_F(MixerTest, ALoopingStreamWhoseSheetLengthIsWrongNeitherHangsNorOverruns) {
    testing::writeCounter(dir.file("song.flac"), kRate, 11);  // 485,100 frames
    ASSERT_TRUE(buildBank({{0, dir.file("song.flac"), true}}, dir.file("s.acb"), dir.file("s.awb"), nullptr));
    const auto sheet = testing::readFile(dir.file("s.acb"));
    auto withLength = [&](int64_t frames) {
        auto b = sheet;
        for (int i = 0; i < 8; ++i) {
            b[40 + i] = static_cast<uint8_t>(frames >> (8 * i));
            b[48 + i] = static_cast<uint8_t>((frames * 1000 / kRate) >> (8 * i));
        }
        testing::writeFile(dir.file("w.acb"), b);
        auto loaded = Bank::load(dir.file("w.acb"), dir.file("s.awb"), nullptr);
        EXPECT_NE(loaded, nullptr);
        return loaded;
    };
    {
        SCOPED_TRACE("a sheet that says 10.5 s: the round is 463,050 frames");
        const uint32_t id = play(0, withLength(463050), 0);
        int64_t played = 0;
        for (int j = 0; j < 700; ++j) {  // 514,500 frames
            output->advance();
            for (int i = 0; i < kStep; ++i, ++played) {
                ASSERT_EQ(testing::counterFrame(left(i)), (played % 463050) % 65536) << played;
            }
        }
        EXPECT_EQ(engine.status(id), kPlaying);
        engine.stop(id);
    }
    {
        SCOPED_TRACE("a sheet that says 12 s: the audio ends after 485,100 frames, and so does the cue");
        const uint32_t id = play(0, withLength(529200), 0);
        for (int j = 0; j < 660; ++j) {  // 485,100 frames
            output->advance();
        }
        EXPECT_EQ(testing::counterFrame(left(kStep - 1)), (485100 - 1) % 65536);
        output->advance();
        EXPECT_EQ(peak(), 0.0f);
        EXPECT_EQ(engine.status(id), kRemoved);
        EXPECT_EQ(engine.position(id), 11000);
    }
}

// Mixed without the decoding that an output would run, a stream plays its first block, then waits in
// silence with its position held, and goes on from the very next frame once decoding catches up.
TEST(MixerStreaming, AStarvedStreamWaitsWithoutLosingAFrame) {
    testing::TempDir dir;
    testing::writeCounter(dir.file("song.flac"), kRate, 11);
    ASSERT_TRUE(buildBank({{0, dir.file("song.flac")}}, dir.file("s.acb"), dir.file("s.awb"), nullptr));
    StartRequest request;
    request.bank = Bank::load(dir.file("s.acb"), dir.file("s.awb"), nullptr);
    ASSERT_NE(request.bank, nullptr);
    Mixer mixer;
    const uint32_t id = mixer.start(request);
    std::vector<float> block(2 * 3000);
    mixer.render(block.data(), 3000);
    // The first 2,048 frames were decoded when the cue started; the mixer keeps two frames ahead
    // of the one it plays, so 2,046 are heard.
    EXPECT_EQ(testing::counterFrame(block[2 * 2045]), 2045);
    EXPECT_EQ(block[2 * 2046], 0.0f);
    EXPECT_EQ(mixer.position(id), 2046 * 1000 / kRate);  // 46 ms
    mixer.render(block.data(), 3000);
    EXPECT_EQ(*std::max_element(block.begin(), block.end()), 0.0f);
    EXPECT_EQ(mixer.position(id), 46);
    EXPECT_EQ(mixer.status(id), kPlaying);
    mixer.fillStreams();
    mixer.render(block.data(), 3000);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(testing::counterFrame(block[static_cast<size_t>(2 * i)]), 2046 + i) << i;
    }
    EXPECT_EQ(mixer.position(id), (2046 + 3000) * 1000 / kRate);  // 114 ms
}

TEST_F(MixerTest, NothingToPlayStillGivesARemovedId) {
    testing::writeLevel(dir.file("level.wav"), kRate, 1, 1, 0.5f);
    const auto b = bank({{1, dir.file("level.wav")}});
    for (const uint32_t id : {play(2, b, 99), play(2, nullptr, 1)}) {
        EXPECT_NE(id, kNoPlayback);
        EXPECT_EQ(engine.status(id), kRemoved);
    }
    output->advance();
    EXPECT_EQ(peak(), 0.0f);
}

// Two sound systems, one heard and one that nobody listens to, given the same starts, stops,
// pauses and volumes: unheard, nothing is decoded or mixed, and yet every playback's status and
// position, and the voices in use, are the same frame for frame. The cues cover streams and
// short cues, loops, a start inside the cue, another rate, an attack, a release and a pause.
TEST(UnheardMix, CountsEveryPlaybackThroughExactlyAsTheHeardOneMixesIt) {
    testing::TempDir dir;
    testing::writeCounter(dir.file("song.flac"), kRate, 12);  // streamed
    testing::writeSine(dir.file("slow.ogg"), Encoding::Vorbis, 22050, 1, 11, 300, 0.5);
    testing::writeSine(dir.file("round.flac"), Encoding::Flac16, kRate, 2, 10.5, 200, 0.5);
    testing::writeLevel(dir.file("tap.wav"), kRate, 1, 0.3, 0.5f);
    testing::writeLevel(dir.file("hum.wav"), kRate, 2, 0.25, 0.5f);
    std::string error;
    ASSERT_TRUE(buildBank({{0, dir.file("song.flac")},
                           {1, dir.file("slow.ogg")},
                           {2, dir.file("round.flac"), true},
                           {3, dir.file("tap.wav")},
                           {4, dir.file("hum.wav"), true}},
                          dir.file("b.acb"), dir.file("b.awb"), &error))
        << error;
    const auto bank = Bank::load(dir.file("b.acb"), dir.file("b.awb"), &error);
    ASSERT_NE(bank, nullptr) << error;

    struct System {
        std::shared_ptr<NullOutput> output;
        Engine engine;
        std::vector<Player*> players;
        std::vector<uint32_t> ids;
        std::shared_ptr<const Bank> bank;
        System(NullOutput::Listener listener, std::shared_ptr<const Bank> b)
            : output(std::make_shared<NullOutput>(listener)), bank(std::move(b)) {
            engine.start(output);
            for (int i = 0; i < 4; ++i) {
                players.push_back(engine.createPlayer());
            }
        }
        void start(int player, int cue, int64_t startMs, float attackMs, float releaseMs) {
            Player* p = players[static_cast<size_t>(player)];
            p->setStartTime(startMs);
            p->setEnvelopeAttackTime(attackMs);
            p->setEnvelopeReleaseTime(releaseMs);
            p->setCue(bank, cue);
            ids.push_back(p->start());
        }
    };
    System heard(NullOutput::Listener::Someone, bank);
    System unheard(NullOutput::Listener::NoOne, bank);

    // What happens at which frame, to both.
    const auto script = [](System& s, int frame) {
        switch (frame) {
            case 0:
                s.start(0, 0, 0, 0, 0);
                break;  // the song, whole
            case 3:
                s.start(1, 3, 0, 0, 0);
                break;  // a tap
            case 10:
                s.start(1, 1, 2500, 40, 200);
                break;  // another rate, from 2.5 s
            case 20:
                s.start(2, 2, 9000, 0, 300);
                break;  // a loop, near its end
            case 25:
                s.start(3, 4, 0, 100, 50);
                break;  // a short loop with an attack
            case 40:
                s.players[1]->setVolume(0.3f);
                s.players[1]->updateAll();
                break;
            case 90:
                s.players[0]->pause(true);
                break;
            case 150:
                s.players[0]->pause(false);
                break;
            case 200:
                s.engine.stop(s.ids[2]);
                break;  // a release
            case 260:
                s.players[3]->stop();
                break;
            case 300:
                s.start(1, 3, 100, 0, 0);
                break;
            default:
                break;
        }
    };
    for (int frame = 0; frame < 900; ++frame) {
        script(heard, frame);
        script(unheard, frame);
        heard.output->advance();
        unheard.output->advance();
        SCOPED_TRACE(frame);
        ASSERT_EQ(heard.ids, unheard.ids);
        for (const uint32_t id : heard.ids) {
            ASSERT_EQ(heard.engine.status(id), unheard.engine.status(id)) << "playback " << id;
            ASSERT_EQ(heard.engine.position(id), unheard.engine.position(id)) << "playback " << id;
        }
        ASSERT_EQ(heard.engine.mixer().activeVoices(), unheard.engine.mixer().activeVoices());
        ASSERT_TRUE(std::all_of(unheard.output->lastBlock().begin(), unheard.output->lastBlock().end(),
                                [](float x) { return x == 0; }));
    }
    // By then the song has ended on its own and the loop goes round still.
    EXPECT_EQ(heard.engine.status(heard.ids[0]), kRemoved);
    EXPECT_EQ(unheard.engine.position(unheard.ids[0]), 12000);
    EXPECT_EQ(unheard.engine.status(unheard.ids[3]), kPlaying);
    EXPECT_GT(unheard.engine.position(unheard.ids[3]), 10500);
}

}  // namespace
}  // namespace audio

namespace audio {
namespace {

// A device that cannot be opened.
class BrokenOutput final : public Output {
  public:
    bool start(Mixer&) override { return false; }
    void stop() override {}
    bool realTime() const override { return true; }
    int64_t latencyFrames() const override { return 0; }
};

TEST(EngineStart, ADeviceThatCannotOpenLeavesASilentClockSoSongsStillMoveOn) {
    testing::TempDir dir;
    testing::writeLevel(dir.file("song.wav"), 44100, 1, 12, 0.5f);
    ASSERT_TRUE(buildBank({{0, dir.file("song.wav")}}, dir.file("s.acb"), dir.file("s.awb"), nullptr));
    const auto bank = Bank::load(dir.file("s.acb"), dir.file("s.awb"), nullptr);
    ASSERT_NE(bank, nullptr);
    Engine engine;
    EXPECT_FALSE(engine.start(std::make_shared<BrokenOutput>()));
    EXPECT_TRUE(engine.output().realTime());
    Player* player = engine.createPlayer();
    player->setCue(bank, 0);
    const uint32_t id = player->start();
    const auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t position = engine.position(id);
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
            .count();
    // Within a block (12 ms) or so of the wall clock, and never ahead of it.
    EXPECT_GE(position, 150);
    EXPECT_LE(position, elapsedMs + 12);
}

}  // namespace
}  // namespace audio
