// The replay file as the game writes it and as every reader takes it: what is written reads back
// equal, field for field and float bit for bit, a two-minute play stays small, and a broken or
// hostile file is refused with a message naming its fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <zstd.h>

#include "ReplayFixtures.h"
#include "replay/ByteWriter.h"
#include "replay/ChartDigest.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayReader.h"
#include "replay/ReplayWriter.h"

namespace fmt = replayformat;

namespace {

// A refusal fails the calling test with the writer's reason but does not stop it; the caller then
// gets an empty string.
std::string write(const Replay& replay) {
    std::string why;
    std::string file = ReplayWriter::write(replay, &why);
    EXPECT_FALSE(file.empty()) << why;
    return file;
}

// Comparing bits tells -0 from 0, which comparing floats cannot.
uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The version follows the magic low byte first, so version 2 is the bytes 02 00.
std::string preamble(uint16_t version = fmt::kVersion) {
    return std::string(fmt::kMagic) + static_cast<char>(version & 0xff) + static_cast<char>(version >> 8);
}

// A compressed stream, with or without its unpacked length in the frame header.
std::string pack(const std::string& body, bool declareSize = true) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    // The streaming call below is handed its whole input with ZSTD_e_end, so zstd could still
    // record the length. Turning the flag off is what keeps it out of the frame header.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, declareSize ? 1 : 0);
    // ZSTD_compressBound is the worst case, so either call can finish in one go without running
    // out of room. The string is cut to the real length at the end.
    std::string out(ZSTD_compressBound(body.size()), '\0');
    size_t packed = 0;
    if (declareSize) {
        packed = ZSTD_compress2(cctx, out.data(), out.size(), body.data(), body.size());
    } else {
        ZSTD_inBuffer in{body.data(), body.size(), 0};
        ZSTD_outBuffer o{out.data(), out.size(), 0};
        ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end);
        packed = o.pos;
    }
    ZSTD_freeCCtx(cctx);
    out.resize(packed);
    return out;
}

// The body of a replay field by field, each field open to a case that breaks it.
struct Body {
    // The defaults together make a valid replay, which the test of broken files asserts before its
    // cases. A case that changes one field is therefore refused for that field and no other.
    uint64_t songId = 7;
    uint64_t difficulty = 2;
    // The digest is written without a length, so it has to be exactly 32 bytes for the fields
    // after it to be read from the right place.
    std::string digest = std::string(32, 'd');
    int64_t speed = 0;
    int64_t offset = 0;
    // Kept as bits rather than as a float, so that a case can put in an exact NaN pattern.
    uint32_t bpmBits = bitsOf(120.0f);
    uint64_t flags = 0;
    std::string version = "0.1.0";
    // The frames as written after the header, their count included.
    std::function<void(ByteWriter&)> frames = [](ByteWriter& out) {
        out.unsignedVarint(2);
        out.unsignedVarint(1 << fmt::kFrameCountShift);  // one touch, before the song
        out.signedVarint(0);
        out.unsignedVarint(static_cast<uint64_t>(3) << fmt::kTouchIdShift);  // began, id 3
        // Coordinates are written in 1/256ths: 74 becomes 18944 and 120 becomes 30720.
        out.signedVarint(74 * 256);
        out.signedVarint(120 * 256);
        // The second frame has the flag and a touch count of zero, so only its position follows.
        out.unsignedVarint(fmt::kFrameSongStarted);
        // Positions are written as the step from the frame before, here from 0 to 16 ms.
        out.signedVarint(16);
    };
    // Bytes put after the last frame, where a valid replay has none.
    std::string tail;

    // The order here is the file's own: the header fields carry no tags, so a reader knows them by
    // their place alone. The version is the one field with its length in front, taken from the
    // string so that the two agree.
    std::string bytes() const {
        ByteWriter out;
        out.unsignedVarint(songId);
        out.unsignedVarint(difficulty);
        out.bytes(digest);
        out.signedVarint(speed);
        out.signedVarint(offset);
        out.word32(bpmBits);
        out.unsignedVarint(flags);
        out.unsignedVarint(version.size());
        out.bytes(version);
        frames(out);
        out.bytes(tail);
        return out.take();
    }
    std::string file() const { return preamble() + pack(bytes()); }
};

// Frames of one touch, written by hand to put any value in any field.
std::function<void(ByteWriter&)> oneTouch(uint64_t head, std::function<void(ByteWriter&)> rest) {
    // Captured by value, because the returned function is called long after the arguments are
    // gone.
    return [head, rest](ByteWriter& out) {
        out.unsignedVarint(1);
        // The frame's head holds both the touch count, shifted up, and the flags in the low bits.
        out.unsignedVarint((1 << fmt::kFrameCountShift) | fmt::kFrameSongStarted);
        out.signedVarint(100);
        out.unsignedVarint(head);
        // The caller writes all that follows the touch's head, and must match the flags it set
        // there: an own position first if there is one, then x and y.
        rest(out);
    };
}

// Writes both coordinates as plain 32-bit floats, the form that kTouchRawCoordinates announces. It
// is the way to put in a value that 1/256ths cannot hold, such as infinity.
void rawXY(ByteWriter& out, float x, float y) {
    out.word32(bitsOf(x));
    out.word32(bitsOf(y));
}

}  // namespace

TEST(ReplayFormat, WhatIsWrittenReadsBackEqualBitForBit) {
    const Replay replay = replaytest::sample();
    const ReplayRead read = ReplayReader::read(write(replay));
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(*read.replay, replay);
    // operator== takes -0 for 0; the file keeps the sign and every other bit.
    const ReplayTouch& cancelled = read.replay->frames[5].touches[0];
    EXPECT_EQ(bitsOf(cancelled.x), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(cancelled.y), bitsOf(1e-3f));
    // 201.37 * 256 is not a whole number, so rounding it to 1/256ths would change these bits.
    EXPECT_EQ(bitsOf(read.replay->frames[3].touches[1].x), bitsOf(201.37f));
    EXPECT_EQ(bitsOf(read.replay->header.recordBpm), bitsOf(151.5f));
}

TEST(ReplayFormat, HeaderFlagsAndAnEmptyPlayRoundTrip) {
    Replay replay;
    replay.header = replaytest::sample().header;
    replay.header.autoplay = true;
    replay.header.musicMissing = true;
    // No tempo, no version text and no frames at all are still a valid replay, so the empty end of
    // each range has to be accepted by writer and reader alike.
    replay.header.recordBpm = 0;
    replay.header.gameVersion.clear();
    const ReplayRead read = ReplayReader::read(write(replay));
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(*read.replay, replay);
}

TEST(ReplayFormat, ATwoMinuteHardPlayTakesAFewKilobytes) {
    const Replay replay = replaytest::twoMinuteHard();
    const std::string file = write(replay);
    // 16 KiB over 7,200 frames is less than 2.3 bytes a frame, which leaves no room for storing
    // each position and coordinate in full.
    EXPECT_LT(file.size(), 16u * 1024) << file.size() << " bytes";
    const ReplayRead read = ReplayReader::read(file);
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(*read.replay, replay);
}

TEST(ReplayFormat, AReplayBelongsToItsChartOnly) {
    const std::string chart = "#TITLE a\n#00111:01\n";
    Replay replay = replaytest::sample();
    replay.header.chartDigest = ChartDigest::of(chart);
    const std::string file = write(replay);
    // The chart's text is the optional second argument; the other tests leave it out and read a
    // replay without matching it to a chart.
    EXPECT_TRUE(ReplayReader::read(file, chart).replay);
    // One added space is enough to change the digest, even where the notes stay the same.
    const ReplayRead other = ReplayReader::read(file, chart + " ");
    EXPECT_FALSE(other.replay);
    EXPECT_NE(other.error.find("another chart"), std::string::npos) << other.error;
    // The message names the digest of the chart the replay was played on, so that the right chart
    // can be found.
    EXPECT_NE(other.error.find(ChartDigest::hex(ChartDigest::of(chart))), std::string::npos) << other.error;
    // The digest is SHA-256 itself.
    EXPECT_EQ(ChartDigest::hex(ChartDigest::of("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ReplayFormat, TheWriterWritesNothingTheReaderWouldRefuse) {
    struct Case {
        const char* name;
        std::function<void(Replay&)> breakIt;
        const char* why;
    };
    const Case cases[] = {
        {"difficulty", [](Replay& r) { r.header.difficulty = 4; }, "the difficulty 4"},
        {"touch id", [](Replay& r) { r.frames[3].touches[0].id = 64; }, "a touch id 64"},
        {"nan", [](Replay& r) { r.frames[3].touches[0].x = std::nanf(""); }, "not a finite number"},
        {"own position", [](Replay& r) { r.frames[4].touches[0].positionMs = 100000; }, "distance in ms"},
        {"version", [](Replay& r) { r.header.gameVersion = "1.0\n"; }, "printable ASCII"},
        {"frames", [](Replay& r) { r.frames.resize(fmt::kMaxFrames + 1); }, "frames"},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one fault from hiding the next.
        Replay replay = replaytest::sample();
        c.breakIt(replay);
        std::string why;
        // A refusal is an empty string together with a reason; both are checked, as the wrong
        // reason would mean that another check caught it.
        EXPECT_TRUE(ReplayWriter::write(replay, &why).empty()) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

TEST(ReplayFormat, BrokenFilesAreRefusedWithTheirFault) {
    // Faults in the preamble and the stream are cut from a file the writer made; faults inside the
    // body come from Body, since the writer refuses to make them.
    const std::string good = write(replaytest::sample());
    // Were the default body refused, the cases below could pass without testing their own fault,
    // so the test stops here.
    ASSERT_TRUE(ReplayReader::read(Body{}.file()).replay) << ReplayReader::read(Body{}.file()).error;
    const auto body = [](std::function<void(Body&)> change) {
        Body b;
        // The change is made before packing, so the compressed stream itself is intact and the
        // reader gets as far as the body.
        change(b);
        return b.file();
    };
    struct Case {
        const char* name;
        std::string file;
        const char* why;
    };
    // The cases go from the outside in: preamble, stream, header, then frames. Some fields have
    // two cases because two checks guard them: a song id of 0 is out of range, while 1 << 40 is
    // refused as too large. In the varint of eleven 0xff bytes each byte says that another
    // follows, though ten are enough for 64 bits.
    const Case cases[] = {
        {"empty", "", "not a replay file"},
        {"another format", "PK\3\4" + good.substr(4), "not a replay file"},
        {"no version", std::string(fmt::kMagic) + "\1", "before its format version"},
        {"a newer version", preamble(2) + good.substr(fmt::kPreambleBytes), "format version 2 is not one"},
        {"no stream", preamble(), "not a zstd frame"},
        {"stream cut short", good.substr(0, good.size() - 3), "cut short or broken"},
        {"bytes after the stream", good + "x", "1 bytes follow the compressed stream"},
        {"two streams", good + good.substr(fmt::kPreambleBytes), "follow the compressed stream"},
        {"no unpacked length", preamble() + pack(Body{}.bytes(), false), "does not say how long"},
        {"unpacks too large", preamble() + pack(std::string(fmt::kMaxBodyBytes + 1, '\0')), "more than"},
        {"file too large", good + std::string(fmt::kMaxFileBytes, 'x'), "larger than"},
        {"song id 0", body([](Body& b) { b.songId = 0; }), "the song id 0 is outside 1 to 999999"},
        {"song id huge", body([](Body& b) { b.songId = 1ull << 40; }),
         "the song id 1099511627776 is more than"},
        {"difficulty", body([](Body& b) { b.difficulty = 4; }), "the difficulty 4 is more than 3"},
        {"digest cut", body([](Body& b) {
             // The other fields are emptied so that they cannot fill the gap: 20 bytes of digest,
             // then 1 + 1 for speed and offset, 4 for the tempo, 1 for the flags and 1 for the
             // version length make 28, short of the 32 a digest takes.
             b.digest.resize(20);
             b.speed = b.offset = 0;
             b.frames = [](ByteWriter&) {};
             b.version.clear();
         }),
         "the replay ends in the middle of"},
        {"speed", body([](Body& b) { b.speed = 5000; }), "the speed setting 5000"},
        {"offset", body([](Body& b) { b.offset = -5000; }), "the timing offset -5000"},
        {"tempo nan", body([](Body& b) { b.bpmBits = 0x7fc00000; }), "tempo is not a number"},
        {"tempo huge", body([](Body& b) { b.bpmBits = bitsOf(1e6f); }), "tempo is not a number"},
        {"unknown flag", body([](Body& b) { b.flags = 8; }), "bits this game does not know"},
        {"version length", body([](Body& b) { b.version = std::string(40, 'v'); }),
         "game version's length 40"},
        {"version bytes", body([](Body& b) { b.version = "1\x01"; }), "printable ASCII"},
        {"varint too long",
         body([](Body& b) { b.frames = [](ByteWriter& out) { out.bytes(std::string(11, '\xff')); }; }),
         "the replay ends in the middle of the frame count"},
        {"too many frames",
         body([](Body& b) { b.frames = [](ByteWriter& out) { out.unsignedVarint(fmt::kMaxFrames + 1); }; }),
         "the frame count 108001 is more than 108000"},
        {"frames the body lacks",
         body([](Body& b) { b.frames = [](ByteWriter& out) { out.unsignedVarint(1000); }; }),
         "is more than the replay holds"},
        {"truncated frame", body([](Body& b) {
             b.frames = [](ByteWriter& out) {
                 out.unsignedVarint(1);
                 out.unsignedVarint(fmt::kFrameSongStarted);
                 // The high bit promises another byte, and the body ends there.
                 out.bytes("\x80");
             };
         }),
         "frame 0: the replay ends in the middle of a frame's position"},
        {"bytes after the frames", body([](Body& b) { b.tail = "zz"; }), "2 bytes follow the last frame"},
        {"too many touches in a frame", body([](Body& b) {
             b.frames = [](ByteWriter& out) {
                 out.unsignedVarint(1);
                 // Nothing follows the head, so the count has to be refused before the position is
                 // read; otherwise the message would be about a replay that ends too soon.
                 out.unsignedVarint((fmt::kMaxTouchesPerFrame + 1) << fmt::kFrameCountShift);
             };
         }),
         "frame 0: a frame"},
        {"touches the body lacks", body([](Body& b) {
             b.frames = [](ByteWriter& out) {
                 out.unsignedVarint(1);
                 // 500 touches pass the limit for one frame, so this reaches the other check, of
                 // the count against the bytes that are left.
                 out.unsignedVarint(500 << fmt::kFrameCountShift);
                 out.signedVarint(0);
             };
         }),
         "the touch count 500 is more than the replay holds"},
        {"position", body([](Body& b) {
             b.frames = [](ByteWriter& out) {
                 out.unsignedVarint(2);
                 out.unsignedVarint(0);
                 // The first frame sits right on the limit and is accepted. The second step
                 // doubles it, so the sum has to be checked and not just the step, and the message
                 // names frame 1.
                 out.signedVarint(fmt::kMaxPositionMs);
                 out.unsignedVarint(0);
                 out.signedVarint(fmt::kMaxPositionMs);
             };
         }),
         "frame 1: a song position"},
        {"back before the song", body([](Body& b) {
             b.frames = [](ByteWriter& out) {
                 out.unsignedVarint(2);
                 out.unsignedVarint(fmt::kFrameSongStarted);
                 out.signedVarint(0);
                 // The position still moves forward; the only fault is that the song-started flag,
                 // once set, is gone again.
                 out.unsignedVarint(0);
                 out.signedVarint(16);
             };
         }),
         "frame 1 is before the song"},
        {"touch id", body([](Body& b) {
             // 64 is the first id refused, and the writer's test above uses the same value.
             b.frames = oneTouch(uint64_t{64} << fmt::kTouchIdShift, [](ByteWriter& out) {
                 out.signedVarint(0);
                 out.signedVarint(0);
             });
         }),
         "a touch event"},
        {"coordinate", body([](Body& b) {
             b.frames = oneTouch(0, [](ByteWriter& out) {
                 // Far beyond any coordinate: 1 << 40 in 1/256ths is 1 << 32 units. The 64-bit
                 // type is needed for the shift itself.
                 out.signedVarint(int64_t{1} << 40);
                 out.signedVarint(0);
             });
         }),
         "a touch's x"},
        {"raw nan", body([](Body& b) {
             b.frames = oneTouch(fmt::kTouchRawCoordinates, [](ByteWriter& out) {
                 // Infinity is refused as NaN is, and it stands in y behind a valid x, so both
                 // coordinates have to be checked.
                 rawXY(out, 1, std::numeric_limits<float>::infinity());
             });
         }),
         "not a finite number"},
        {"raw cut", body([](Body& b) {
             // Only the four bytes of x are there, so the message must name y.
             b.frames = oneTouch(fmt::kTouchRawCoordinates, [](ByteWriter& out) { out.word32(0); });
         }),
         "the replay ends in the middle of a touch's y"},
        {"own position far", body([](Body& b) {
             b.frames = oneTouch(fmt::kTouchOwnPosition, [](ByteWriter& out) {
                 // A touch's own position is written as its distance from the frame's, ahead of x
                 // and y. This one is a single millisecond over the limit.
                 out.signedVarint(fmt::kMaxOwnPositionGapMs + 1);
                 out.signedVarint(0);
                 out.signedVarint(0);
             });
         }),
         "distance from its frame"},
    };
    for (const Case& c : cases) {
        const ReplayRead read = ReplayReader::read(c.file);
        // A failed expectation lets the loop go on, so one run reports every case that fails, by
        // its name.
        EXPECT_FALSE(read.replay) << c.name;
        EXPECT_NE(read.error.find(c.why), std::string::npos) << c.name << ": " << read.error;
    }
}
