#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "AudioFixtures.h"
#include "ProgramRun.h"

namespace {

using testsupport::ProgramRun;

// Runs the velnari-bank of this build with `arguments`; stderr goes to the file `errors`.
ProgramRun bankTool(const std::string& arguments, const std::string& errors) {
    // The arguments go into the command as they stand, so callers join them with spaces
    // themselves. Stderr is kept apart from the captured output, which must stay pure JSON for the
    // info command.
    return testsupport::runProgram(std::string(VELNARI_BANK_TOOL) + " " + arguments + " 2>" + errors);
}

// A file that cannot be opened reads as an empty string, so a check for an empty message passes
// for a missing file too.
std::string text(const std::string& path) {
    const auto bytes = audio::testing::readFile(path);
    return {bytes.begin(), bytes.end()};
}

TEST(BankTool, BuildsABankAndShowsItsCues) {
    audio::testing::TempDir dir;
    // 2.5 s of 48 kHz stereo Ogg and 100 ms of 22,050 Hz mono WAV.
    audio::testing::writeSine(dir.file("song.ogg"), audio::testing::Encoding::Vorbis, 48000, 2, 2.5, 440,
                              0.5);
    audio::testing::writeSine(dir.file("tap.wav"), audio::testing::Encoding::Wav16, 22050, 1, 0.1, 880, 0.5);
    const std::string bank = dir.file("b.acb") + " " + dir.file("b.awb");
    // The song loops (allowed for this test's sake); ":loop" is read off the end of the pair, the
    // rest is the file's name.
    ASSERT_EQ(bankTool("build " + bank + " --allow-loop-song 0=" + dir.file("song.ogg") +
                           ":loop 100=" + dir.file("tap.wav"),
                       dir.file("e"))
                  .status,
              0)
        << text(dir.file("e"));
    // The build command reports its cues on stderr. The name "song" is the file's name without
    // folder, extension or loop mark.
    EXPECT_NE(text(dir.file("e")).find("cue 0: song, 2500 ms, 2 ch, 48000 Hz, loops"), std::string::npos)
        << text(dir.file("e"));
    const ProgramRun info = bankTool("info " + bank, dir.file("e"));
    ASSERT_EQ(info.status, 0) << text(dir.file("e"));
    // The whole text is compared: the warning has to be there, and nothing else may be. The tap,
    // which does not loop, adds no line.
    EXPECT_EQ(text(dir.file("e")),
              "velnari-bank: warning: cue 0 loops: as a song bank's song it never ends by itself (the game "
              "ends its play at the cue's length, 2500 ms)\n");
    picojson::value json;
    // picojson returns its error message, so an empty string means success.
    ASSERT_EQ(picojson::parse(json, info.output), "") << info.output;
    const auto& cues = json.get("cues").get<picojson::array>();
    // The loop below indexes two cues, so the test must stop here if there are fewer.
    ASSERT_EQ(cues.size(), 2u);
    struct Expect {
        int64_t id, lengthMs, channels, sampleRate;
        bool loop;
    };
    const Expect expected[] = {{0, 2500, 2, 48000, true}, {100, 100, 1, 22050, false}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cues[i].get("id").get<int64_t>(), expected[i].id);
        EXPECT_EQ(cues[i].get("lengthMs").get<int64_t>(), expected[i].lengthMs);
        EXPECT_EQ(cues[i].get("channels").get<int64_t>(), expected[i].channels);
        EXPECT_EQ(cues[i].get("sampleRate").get<int64_t>(), expected[i].sampleRate);
        // The type is tested first because picojson's get does not convert: a loop stored as a
        // number would raise an error inside the library and not a readable failure.
        ASSERT_TRUE(cues[i].get("loop").is<bool>());
        EXPECT_EQ(cues[i].get("loop").get<bool>(), expected[i].loop);
        EXPECT_EQ(cues[i].get("name").get<std::string>(), i == 0 ? "song" : "tap");
    }
}

TEST(BankTool, SaysWhyABankCannotBeRead) {
    audio::testing::TempDir dir;
    audio::testing::writeFile(dir.file("g.acb"), {'V', 'A', 'C', 'B', 9, 9, 9, 9});
    audio::testing::writeFile(dir.file("g.awb"), {});
    // A bank whose streamed song (over 10 s) has lost the header of its audio.
    audio::testing::writeLevel(dir.file("song.wav"), 44100, 1, 11, 0.5f);
    ASSERT_EQ(bankTool("build " + dir.file("s.acb") + " " + dir.file("s.awb") + " 0=" + dir.file("song.wav"),
                       dir.file("e"))
                  .status,
              0);
    auto wave = audio::testing::readFile(dir.file("s.awb"));
    std::fill(wave.begin() + 16, wave.begin() + 60, uint8_t{0xEE});
    audio::testing::writeFile(dir.file("s.awb"), wave);
    struct Case {
        std::string arguments;
        std::string says;
        int status;
    };
    for (const Case& c :
         {Case{"info " + dir.file("g.acb") + " " + dir.file("g.awb"), "cannot read the bank", 1},
          {"info " + dir.file("none.acb") + " " + dir.file("none.awb"),
           "the bank's cue sheet (.acb) " + dir.file("none.acb") + " is missing", 1},
          // The cue sheet of a good bank without its wave bank beside it.
          {"info " + dir.file("s.acb") + " " + dir.file("lost.awb"),
           "the bank's wave bank (.awb) " + dir.file("lost.awb") + " is missing", 1},
          {"info " + dir.file("s.acb") + " " + dir.file("s.awb"), "cue 0", 1},
          {"build " + dir.file("x.acb") + " " + dir.file("x.awb") + " 1=" + dir.file("none.wav"), "none.wav",
           1},
          {"build " + dir.file("x.acb") + " " + dir.file("x.awb") + " one=" + dir.file("g.acb"), "ID=FILE",
           2},
          {"build " + dir.file("x.acb") + " " + dir.file("x.awb") + " 1=:loop", "ID=FILE:loop", 2},
          {"build " + dir.file("x.acb") + " " + dir.file("x.awb") + " 1=" + dir.file("song.wav") + ":looping",
           "song.wav:looping", 1},
          {"play", "usage", 2}}) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = bankTool(c.arguments, dir.file("e"));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(text(dir.file("e")).find(c.says), std::string::npos) << text(dir.file("e"));
    }
}

// A song that loops would make its play run for ever: cue 0 is refused a loop mark unless the
// bank is built for a test of that very case.
TEST(BankTool, RefusesALoopingSongUnlessAskedBeforeTheCues) {
    audio::testing::TempDir dir;
    audio::testing::writeSine(dir.file("song.wav"), audio::testing::Encoding::Wav16, 22050, 1, 0.2, 440, 0.5);
    const std::string bank = dir.file("b.acb") + " " + dir.file("b.awb");
    const std::string song = dir.file("song.wav");
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    // The option works only for cues that come after it, so putting it last does not help, and
    // with no cues at all it is a usage error. The rule concerns cue 0 alone: cue 7 may loop
    // without the option. The first case compares the whole message, the others just a telling
    // part.
    for (const Case& c : {
             Case{"build " + bank + " 0=" + song + ":loop", 2,
                  "velnari-bank: '0=" + song +
                      ":loop': cue 0 is a song bank's song and must not loop (it would never end); give "
                      "--allow-loop-song before the cues to build it all the same\n"},
             Case{"build " + bank + " 1=" + song + " 0=" + song + ":loop", 2, "cue 0 is a song bank's song"},
             Case{"build " + bank + " 0=" + song + ":loop --allow-loop-song", 2,
                  "cue 0 is a song bank's song"},
             Case{"build " + bank + " --allow-loop-song", 2, "usage: velnari-bank build"},
             Case{"build " + bank + " 0=" + song + " 7=" + song + ":loop", 0, ""},
             Case{"build " + bank + " --allow-loop-song 0=" + song + ":loop", 0, ""},
         }) {
        SCOPED_TRACE(c.arguments);
        // A sheet left by an earlier case would make the checks below pass or fail wrongly, so it
        // is removed first. Removing a file that does not exist is no error.
        std::filesystem::remove(dir.file("b.acb"));
        const ProgramRun run = bankTool(c.arguments, dir.file("e"));
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_TRUE(std::filesystem::exists(dir.file("b.acb")));
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.file("b.acb")));
            EXPECT_NE(text(dir.file("e")).find(c.says), std::string::npos) << text(dir.file("e"));
        }
    }
}

// A malformed Ogg stream is refused with the file's name, and nothing of the decoder is left
// behind (the sanitizer run checks that for leaks).
TEST(BankTool, RefusesMalformedOggStreams) {
    audio::testing::TempDir dir;
    audio::testing::writeSine(dir.file("good.ogg"), audio::testing::Encoding::Vorbis, 44100, 2, 0.5, 440,
                              0.5);
    const auto good = audio::testing::readFile(dir.file("good.ogg"));
    // With more than 400 bytes the cut file loses over half of the stream, and at least 29 bytes
    // get flipped in the other.
    ASSERT_GT(good.size(), 400u);
    auto flipped = good;
    // The first 200 bytes stay as they are, so the file still starts as an Ogg stream and the
    // damage meets the decoder later on. XOR with a value other than zero changes each byte it
    // touches.
    for (size_t i = 200; i < flipped.size(); i += 7) {
        flipped[i] ^= 0x5A;
    }
    audio::testing::writeFile(dir.file("cut.ogg"), {good.begin(), good.begin() + 200});
    audio::testing::writeFile(dir.file("flipped.ogg"), flipped);
    for (const char* name : {"cut.ogg", "flipped.ogg"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = bankTool(
            "build " + dir.file("x.acb") + " " + dir.file("x.awb") + " 1=" + dir.file(name), dir.file("e"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(
            text(dir.file("e")).find("velnari-bank: cue 1 (" + dir.file(name) + "): not decodable audio"),
            std::string::npos)
            << text(dir.file("e"));
        // Neither run may leave a cue sheet behind; both use the same name, so one written by the
        // first would also show in the second.
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.acb")));
    }
}

TEST(BankTool, VersionPrintsTheVersion) {
    audio::testing::TempDir dir;
    const ProgramRun version = bankTool("--version", dir.file("e"));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("velnari-bank ", 0), 0u) << version.output;
    EXPECT_EQ(text(dir.file("e")), "");
}

TEST(BankTool, HelpPrintsTheUsageAndSucceeds) {
    audio::testing::TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProgramRun help = bankTool(option, dir.file("e"));
        EXPECT_EQ(help.status, 0);
        // Position 0 means that the output begins with the usage line; more text may follow it.
        EXPECT_EQ(help.output.find("usage: velnari-bank build ACB AWB [--allow-loop-song] ID=FILE[:loop]..."),
                  0u)
            << help.output;
        // Help that was asked for goes to standard output with status 0, whereas the usage shown
        // for a wrong command goes to stderr with status 2.
        EXPECT_EQ(text(dir.file("e")), "");
    }
}

}  // namespace
