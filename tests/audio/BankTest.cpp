/*
 * Builds a small bank from generated audio and checks that loading gives back what went in, and
 * that damaged files are refused with a message. The fixture makes a good cue sheet and wave bank
 * for each test; most tests then read those bytes, change a copy, write it under another name and
 * load that. The byte offsets used here follow from the order and the one-letter names of the
 * fixture's cues, so changing either moves them. Builder tests go the other way and check that a
 * refused build leaves the existing bank usable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "AudioFixtures.h"
#include "audio/Bank.h"
#include "audio/BankBuilder.h"

namespace audio {
namespace {

using testing::Encoding;
using testing::TempDir;

class BankTest : public ::testing::Test {
  protected:
    // cue 1: 12,345 frames of 22,050 Hz mono WAV = 559 ms; cue 8: 12.5 s of 48 kHz stereo Ogg
    // (streamed, being over 10 s), looping; cue 100: 0.25 s of 44.1 kHz stereo FLAC, looping.
    void SetUp() override {
        testing::writeAudio(dir.file("a.wav"), Encoding::Wav16, 22050, 1, 12345,
                            [](int64_t, int) { return 0.25f; });
        testing::writeSine(dir.file("b.ogg"), Encoding::Vorbis, 48000, 2, 12.5, 440, 0.5);
        testing::writeSine(dir.file("c.flac"), Encoding::Flac16, 44100, 2, 0.25, 1000, 0.5);
        std::string error;
        // Cue 1 leaves out the loop mark and so plays once. The one-letter file names become the
        // cue names, which makes each entry in the sheet 51 bytes long. A fatal failure here keeps
        // the test body from running.
        ASSERT_TRUE(
            buildBank({{1, dir.file("a.wav")}, {8, dir.file("b.ogg"), true}, {100, dir.file("c.flac"), true}},
                      acb(), awb(), &error))
            << error;
    }
    std::string acb() const { return dir.file("se.acb"); }
    std::string awb() const { return dir.file("se.awb"); }
    std::shared_ptr<const Bank> reload(std::string* error) { return Bank::load(acb(), awb(), error); }

    // gtest makes a new fixture object for each test, so each one has its own folder and cannot
    // see files another test spoilt.
    TempDir dir;
};

TEST_F(BankTest, HoldsWhatItWasBuiltFrom) {
    std::string error;
    const auto bank = reload(&error);
    ASSERT_NE(bank, nullptr) << error;
    ASSERT_EQ(bank->cues().size(), 3u);
    struct Expect {
        int id;
        const char* name;
        int64_t frames, lengthMs;
        int channels, rate;
        bool streamed, loop;
    };
    // Only the two cues decoded at load are in this table; the streamed one is checked below, as
    // it has no resident audio. Lengths are cut down to whole milliseconds: 12,345 frames at
    // 22,050 Hz are 559.86 ms, stored as 559.
    for (const Expect e : {Expect{1, "a", 12345, 559, 1, 22050, false, false},
                           {100, "c", 11025, 250, 2, 44100, false, true}}) {
        SCOPED_TRACE(e.id);
        const CueRecord* cue = bank->find(e.id);
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(cue->name, e.name);
        EXPECT_EQ(cue->frames, e.frames);
        EXPECT_EQ(cue->lengthMs, e.lengthMs);
        EXPECT_EQ(cue->channels, e.channels);
        EXPECT_EQ(cue->sampleRate, e.rate);
        EXPECT_EQ(cue->streamed, e.streamed);
        EXPECT_EQ(cue->loop, e.loop);
        ASSERT_NE(bank->resident(e.id), nullptr);
        // The sheet's frame count must agree with what the decoder really produced, not just with
        // the number given to the builder.
        EXPECT_EQ(bank->resident(e.id)->frames(), e.frames);
    }
    const CueRecord* song = bank->find(8);
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->streamed);
    EXPECT_TRUE(song->loop);
    EXPECT_EQ(song->channels, 2);
    EXPECT_EQ(song->sampleRate, 48000);
    EXPECT_EQ(song->lengthMs, 12500);  // 600,000 frames at 48 kHz
    EXPECT_EQ(bank->resident(8), nullptr) << "a streamed cue is not decoded at load";
    EXPECT_FALSE(bank->exists(2));
    // An unknown id gives a null pointer, so callers have to test the result of find before using
    // it.
    EXPECT_EQ(bank->find(2), nullptr);
}

TEST_F(BankTest, MissingOrTruncatedFilesFailToLoad) {
    const auto sheet = testing::readFile(acb());
    const auto wave = testing::readFile(awb());
    struct Case {
        const char* what;
        size_t sheetBytes, waveBytes;
    };
    // The sheet is a 24-byte header and three entries of 51 bytes, 177 in all. So 10 bytes end
    // inside the header, 30 end six bytes into the first entry, and 176 lack just the last letter
    // of the last name. One file is cut at a time while the other stays whole, which ties the
    // refusal to the cut.
    for (const Case c : {Case{"empty cue sheet", 0, wave.size()},
                         {"cue sheet cut inside its header", 10, wave.size()},
                         {"cue sheet cut inside the first cue", 30, wave.size()},
                         {"cue sheet cut inside the last name", sheet.size() - 1, wave.size()},
                         {"empty wave bank", sheet.size(), 0},
                         {"wave bank cut in its header", sheet.size(), 8},
                         {"wave bank cut in the last cue", sheet.size(), wave.size() - 1}}) {
        SCOPED_TRACE(c.what);
        testing::writeFile(dir.file("t.acb"),
                           {sheet.begin(), sheet.begin() + static_cast<long>(c.sheetBytes)});
        testing::writeFile(dir.file("t.awb"), {wave.begin(), wave.begin() + static_cast<long>(c.waveBytes)});
        std::string error;
        EXPECT_EQ(Bank::load(dir.file("t.acb"), dir.file("t.awb"), &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_EQ(Bank::load(dir.file("none.acb"), awb(), &error), nullptr);
    // The message has to name the file that is missing, since a bank consists of two.
    EXPECT_NE(error.find("none.acb"), std::string::npos) << error;
    EXPECT_EQ(Bank::load(acb(), dir.file("none.awb"), &error), nullptr);
    // On Linux a folder can be opened for reading like a file and fails only when read, so this
    // takes another path than a missing file.
    EXPECT_EQ(Bank::load(dir.path().string(), awb(), &error), nullptr) << "a folder is not a cue sheet";
}

// Field offsets of the first cue entry: the header is 24 bytes.
TEST_F(BankTest, EveryFieldIsChecked) {
    const auto sheet = testing::readFile(acb());
    // Numbers in the sheet are stored lowest byte first: 560 is written as 30 02 00 00 in
    // hexadecimal.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    auto put64 = [](std::vector<uint8_t>& b, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    // In the header the version is at byte 4, the cue count at 8, a reserved field at 12 and the
    // wave bank size at 16. The first entry has its id at 24, flags at 28, channels at 32, rate at
    // 36, frames at 40, milliseconds at 48, audio offset at 56, audio size at 64, name length at
    // 72 and the name from 74.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const std::vector<Case> cases = {
        {"magic", [&](auto& b) { b[0] = 'X'; }},
        {"version 0", [&](auto& b) { put32(b, 4, 0); }},
        {"version 3", [&](auto& b) { put32(b, 4, 3); }},
        {"cue count beyond the file", [&](auto& b) { put32(b, 8, 4); }},
        {"absurd cue count", [&](auto& b) { put32(b, 8, 0xFFFFFFFF); }},
        {"reserved field", [&](auto& b) { put32(b, 12, 1); }},
        {"wave bank size", [&](auto& b) { put64(b, 16, 5); }},
        {"negative id", [&](auto& b) { put32(b, 24, 0x80000000u); }},
        {"unknown flag", [&](auto& b) { put32(b, 28, 4); }},
        {"loop flag in a version 1 sheet",
         [&](auto& b) {
             // Flag value 2 is the loop bit, which is valid in version 2. Lowering the version as
             // well is what makes it wrong.
             put32(b, 4, 1);
             put32(b, 28, 2);
         }},
        {"no channels", [&](auto& b) { put32(b, 32, 0); }},
        {"three channels", [&](auto& b) { put32(b, 32, 3); }},
        {"rate 0", [&](auto& b) { put32(b, 36, 0); }},
        {"rate 1 MHz", [&](auto& b) { put32(b, 36, 1000000); }},
        {"length in ms off by one", [&](auto& b) { put64(b, 48, 560); }},
        {"offset inside the wave bank header", [&](auto& b) { put64(b, 56, 4); }},
        {"offset past the end", [&](auto& b) { put64(b, 56, 1u << 30); }},
        {"size wrapping around", [&](auto& b) { put64(b, 64, ~uint64_t{0} - 8); }},
        {"empty audio", [&](auto& b) { put64(b, 64, 0); }},
        {"name longer than allowed",
         [&](auto& b) {
             // Both bytes of the name length are set, giving 65,535, far more than the whole sheet
             // holds.
             b[72] = 0xFF;
             b[73] = 0xFF;
         }},
        {"stray bytes at the end", [&](auto& b) { b.push_back(0); }},
        {"repeated id", [&](auto& b) { put32(b, 24, 100); }},
        // 12,344 frames are still 559 ms: only the frame count is wrong.
        {"one frame fewer than the audio", [&](auto& b) { put64(b, 40, 12344); }},
        {"an hour not streamed",
         [&](auto& b) {
             // An hour at 22,050 Hz is 79,380,000 frames, and the milliseconds are changed to
             // match, so the check that compares the two cannot be what refuses this sheet.
             put64(b, 40, 3600 * 22050);
             put64(b, 48, 3600000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a fresh copy, so damage from one case cannot hide a missing check in
        // the next.
        auto spoilt = sheet;
        c.spoil(spoilt);
        testing::writeFile(dir.file("t.acb"), spoilt);
        std::string error;
        EXPECT_EQ(Bank::load(dir.file("t.acb"), awb(), &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

// Version 1 sheets, written before cues could loop, have the same layout with flag bit 0 alone.
TEST_F(BankTest, AVersionOneSheetLoadsWithEveryCuePlayingOnce) {
    auto sheet = testing::readFile(acb());
    // Byte 4 is the low byte of the version. The fixture's sheet is version 2 because it has
    // looping cues.
    ASSERT_EQ(sheet[4], 2);
    sheet[4] = 1;
    // Cue 8 comes second: 24 + 50 + 1 ("a") bytes in; its flags say streamed and looping.
    const size_t secondFlags = 24 + 51 + 4;
    // The offset is 79, and 3 is streamed (1) plus looping (2). Checking the old value first
    // proves that the offset still points at the flags; otherwise the test would quietly change
    // some other field.
    ASSERT_EQ(sheet[secondFlags], 3);
    sheet[secondFlags] = 1;
    // The next entry's flags lie one entry of 51 bytes further on, at 130.
    const size_t thirdFlags = secondFlags - 4 + 51 + 4;  // cue 100, looping, after "b"
    ASSERT_EQ(sheet[thirdFlags], 2);
    sheet[thirdFlags] = 0;
    testing::writeFile(dir.file("old.acb"), sheet);
    std::string error;
    const auto bank = Bank::load(dir.file("old.acb"), awb(), &error);
    ASSERT_NE(bank, nullptr) << error;
    ASSERT_EQ(bank->cues().size(), 3u);
    for (const CueRecord& cue : bank->cues()) {
        SCOPED_TRACE(cue.id);
        EXPECT_FALSE(cue.loop);
        EXPECT_EQ(cue.streamed, cue.id == 8);
    }
    EXPECT_EQ(bank->find(100)->frames, 11025);
    EXPECT_NE(bank->resident(100), nullptr);

    // Read and written again, an old sheet stays as it was; given a looping cue it becomes version 2.
    CueSheet decoded;
    ASSERT_TRUE(decodeCueSheet(sheet, decoded, &error)) << error;
    EXPECT_EQ(decoded.version, 1u);
    EXPECT_EQ(encodeCueSheet(decoded), sheet);
    // Index 2 is cue 100. The encoder has to raise the version by itself, as version 1 cannot
    // express a loop.
    decoded.cues[2].loop = true;
    const auto upgraded = encodeCueSheet(decoded);
    EXPECT_EQ(upgraded[4], 2);
    EXPECT_EQ(upgraded[thirdFlags], 2);
    CueSheet again;
    ASSERT_TRUE(decodeCueSheet(upgraded, again, &error)) << error;
    EXPECT_TRUE(again.cues[2].loop);
    EXPECT_FALSE(again.cues[1].loop);
}

TEST_F(BankTest, GarbageNeverCrashes) {
    const auto sheet = testing::readFile(acb());
    const auto wave = testing::readFile(awb());
    // The seed is fixed and the standard defines this generator's sequence, so a failing round
    // fails again in the next run.
    std::mt19937 random(20261223);
    for (int round = 0; round < 300; ++round) {
        auto s = sheet;
        // Only the first 4096 bytes are open to damage. The resize restores the full length with
        // zeros, and the rest of the audio is copied back once the bytes have been changed.
        auto w = std::vector<uint8_t>(wave.begin(), wave.begin() + 4096);
        w.resize(wave.size());
        // A few flipped bytes in the cue sheet, or bytes thrown anywhere in the head of the wave bank.
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i) {
            if (random() % 2) {
                s[random() % s.size()] = static_cast<uint8_t>(random());
            } else {
                w[random() % 4096] = static_cast<uint8_t>(random());
            }
        }
        std::copy(wave.begin() + 4096, wave.end(), w.begin() + 4096);
        testing::writeFile(dir.file("g.acb"), s);
        testing::writeFile(dir.file("g.awb"), w);
        std::string error;
        const auto bank = Bank::load(dir.file("g.acb"), dir.file("g.awb"), &error);
        // Either outcome is allowed, as a changed byte may be harmless or may even get its old
        // value. What loads must keep its cues inside the wave bank, and what does not load must
        // say why.
        if (bank) {
            for (const CueRecord& cue : bank->cues()) {
                EXPECT_LE(cue.offset + cue.size, static_cast<int64_t>(w.size()));
            }
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    std::vector<uint8_t> noise(3000);
    for (auto& b : noise) {
        b = static_cast<uint8_t>(random());
    }
    testing::writeFile(dir.file("n.acb"), noise);
    // The same noise serves as both files, and the null error pointer shows that a caller may do
    // without the message.
    EXPECT_EQ(Bank::load(dir.file("n.acb"), dir.file("n.acb"), nullptr), nullptr);
}

TEST_F(BankTest, BuilderRefusesBadInputAndLeavesTheOldBank) {
    testing::writeFile(dir.file("text.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    testing::writeAudio(dir.file("quad.wav"), Encoding::Wav16, 44100, 4, 100,
                        [](int64_t, int) { return 0.f; });
    testing::writeAudio(dir.file("low.wav"), Encoding::Wav16, 4000, 1, 100, [](int64_t, int) { return 0.f; });
    testing::writeAudio(dir.file("empty.wav"), Encoding::Wav16, 44100, 1, 0,
                        [](int64_t, int) { return 0.f; });
    // The sheet is read before any refused build, for byte-by-byte comparison after each one.
    const auto before = testing::readFile(acb());
    struct Case {
        const char* what;
        std::vector<BankInput> inputs;
    };
    // The last two cases use good audio, so only the ids can be the cause of the refusal.
    for (const Case& c : {Case{"not audio", {{0, dir.file("text.wav")}}},
                          {"four channels", {{0, dir.file("quad.wav")}}},
                          {"4 kHz", {{0, dir.file("low.wav")}}},
                          {"no frames", {{0, dir.file("empty.wav")}}},
                          {"missing file", {{0, dir.file("none.wav")}}},
                          {"id twice", {{3, dir.file("a.wav")}, {3, dir.file("c.flac")}}},
                          {"negative id", {{-1, dir.file("a.wav")}}}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(buildBank(c.inputs, acb(), awb(), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(testing::readFile(acb()), before);
    }
    // The comparison above covers the cue sheet alone. Loading the pair again shows that the wave
    // bank still fits it.
    EXPECT_NE(reload(nullptr), nullptr);
}

}  // namespace
}  // namespace audio
