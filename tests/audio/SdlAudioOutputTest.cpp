#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "AudioFixtures.h"
#include "audio/BankBuilder.h"
#include "audio/Engine.h"
#include "audio/Mixer.h"
#include "sdl/SdlAudioOutput.h"

namespace {

// SDL's disk driver writes what the device would play to a file, paced like a real device: the
// tone must be in the file at the moment it was started and at the level it was made.
// A list of drivers is tried one at a time in its order: with no sound server and no card here,
// the dummy at its end is the one that plays (silently, keeping time).
TEST(SdlAudioOutput, AListOfDriversIsTriedInTurnAndItsLastEntryPlays) {
    ::setenv("SDL_AUDIODRIVER", "nosuchdriver,,alsa,dummy", 1);
    audio::Mixer mixer;
    sdl::SdlAudioOutput output(512);
    ASSERT_TRUE(output.start(mixer));
    EXPECT_EQ(output.driver(), "dummy");
    EXPECT_EQ(output.triedDrivers(), (std::vector<std::string>{"nosuchdriver", "alsa", "dummy"}));
    output.stop();
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "nosuchdriver,,alsa,dummy");
    ::unsetenv("SDL_AUDIODRIVER");
}

TEST(SdlAudioOutput, PlaysABankThroughTheDevice) {
    audio::testing::TempDir dir;
    const std::string raw = dir.file("out.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    audio::testing::writeSine(dir.file("tone.wav"), audio::testing::Encoding::Wav16, 44100, 1, 0.5, 1000,
                              0.5);
    std::string error;
    ASSERT_TRUE(audio::buildBank({{1, dir.file("tone.wav")}}, dir.file("t.acb"), dir.file("t.awb"), &error))
        << error;
    const auto bank = audio::Bank::load(dir.file("t.acb"), dir.file("t.awb"), &error);
    ASSERT_NE(bank, nullptr) << error;

    int64_t mixedAtStart = 0;
    int64_t mixedAfterStart = 0;
    int64_t mixedInAll = 0;
    int buffer = 0;
    {
        auto output = std::make_shared<sdl::SdlAudioOutput>(512);
        audio::Engine engine;
        ASSERT_TRUE(engine.start(output)) << "the disk driver could not be opened";
        buffer = output->bufferFrames();
        ASSERT_GT(buffer, 0);
        audio::Player* player = engine.createPlayer();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        player->setCue(bank, 1);
        mixedAtStart = engine.mixer().framesMixed();
        const uint32_t id = player->start();
        mixedAfterStart = engine.mixer().framesMixed();
        int64_t last = 0;
        // Polled until the tone ends (0.5 s of audio; three seconds allow for a busy machine).
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int64_t mixedBefore = engine.mixer().framesMixed();
            const int64_t position = engine.position(id);
            const int64_t mixedAfter = engine.mixer().framesMixed();
            if (engine.status(id) != audio::kPlaying) {
                break;
            }
            EXPECT_GE(position, last);
            // Heard lags what the voice has mixed by one to two buffers; the voice itself may have
            // missed the first buffer after mixedAfterStart.
            EXPECT_LE(position, (mixedAfter - mixedAtStart) * 1000 / 44100);
            EXPECT_GE(position, (mixedBefore - mixedAfterStart - 3 * buffer) * 1000 / 44100 - 1);
            last = position;
        }
        EXPECT_EQ(engine.status(id), audio::kRemoved);
        EXPECT_EQ(engine.position(id), 500);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // some silence after the tone
        output->stop();                                               // every buffer mixed is in the file now
        mixedInAll = engine.mixer().framesMixed();
    }
    const auto bytes = audio::testing::readFile(raw);
    const size_t frames = bytes.size() / 4;
    auto sample = [&](size_t frame, int channel) {
        int16_t v;
        std::memcpy(&v, bytes.data() + frame * 4 + static_cast<size_t>(channel) * 2, 2);
        return v / 32768.0;
    };
    // SDL plays silence of its own until the device is unpaused; what follows is the mix, frame for
    // frame.
    ASSERT_GE(frames, static_cast<size_t>(mixedInAll));
    const size_t lead = frames - static_cast<size_t>(mixedInAll);
    size_t onset = 0;
    while (onset < frames && std::abs(sample(onset, 0)) < 0.01) {
        ++onset;
    }
    // The sine's first frame is 0, its second 0.5 × sin(2π × 1000 / 44,100) = 0.071; the cue starts in
    // the first buffer mixed once start() has returned.
    EXPECT_GE(onset, lead + static_cast<size_t>(mixedAtStart) + 1);
    EXPECT_LE(onset, lead + static_cast<size_t>(mixedAfterStart) + 1);
    // 22,050 frames of a 0.5 sine: RMS 0.5 / sqrt(2) on both sides, then silence.
    double sum[2] = {0, 0};
    for (size_t i = onset; i < onset + 22050; ++i) {
        for (int c = 0; c < 2; ++c) {
            sum[c] += sample(i, c) * sample(i, c);
        }
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(std::sqrt(sum[c] / 22050), 0.5 / std::sqrt(2.0), 0.005) << c;
    }
    double after = 0;
    for (size_t i = onset + 22051; i < std::min(frames, onset + 30000); ++i) {
        after = std::max(after, std::abs(sample(i, 0)));
    }
    EXPECT_LT(after, 0.001);
}

}  // namespace
