// Whole plays of small charts, headless in fixed step, read from the RESULT line. The figures are
// worked out by hand from the rules:
//  - In fixed step the song reports floor(j × 1000 / 60) ms in the j-th frame after it started,
//    so the positions a play reads are 0, 16, 33, 50, 66, 83, 100, ... ms.
//  - A scripted event is dispatched at the start of the first frame whose last read position is
//    at least its time; a touch's count is the count of that position.
//  - At 100 BPM a count is 0.25 ms (count = 4 × ms); at 150 BPM 1/6 ms (count = 6 × ms).
//  - Windows: ±250, ±275, ±300 ms (perfect, great, good); judging starts 1000 counts before a
//    note, which is 250 ms at 100 BPM but only 166.7 ms at 150 BPM; a tap is judged in the frame
//    of its touch or the next; a note not hit times out once now ≥ its count + the good window.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "PlayFixture.h"
#include "PlayHarness.h"
#include "engine/Director.h"
#include "play/GameScene.h"
#include "shared/DeviceLatency.h"
#include "shared/GameTerms.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;
using playtest::PlayRun;
using playtest::Result;
using terms::kGood;
using terms::kGreat;
using terms::kMiss;
using terms::kPerfect;

std::string song(int id, const char* bpm) {
    return "{\"id\":" + std::to_string(id) +
           ",\"grp\":1,\"art\":1,\"pack\":1,\"music\":1,\"release\":0,"
           "\"title\":\"Test " +
           std::to_string(id) +
           "\",\"artist\":\"テスト\",\"artist_e\":\"Test\","
           "\"bpm\":\"" +
           bpm + "\",\"v1\":1,\"v2\":1,\"v3\":1,\"preview\":0,\"end\":0}";
}

// 192 objects in a bar with one note at `index`.
std::string objectAt(int index, int count) {
    std::string value;
    for (int i = 0; i < count; ++i) {
        value += i == index ? "01" : "00";
    }
    return value;
}

struct Expected {
    int64_t perfect, great, good, miss, maxChain, score, clearState, rank, judgeTotal, noteCount;
};

void expectResult(const Result& r, int songId, const Expected& e) {
    EXPECT_EQ(r.songId, songId);
    EXPECT_EQ(r.difficulty, 1);
    EXPECT_EQ(r.perfect, e.perfect);
    EXPECT_EQ(r.great, e.great);
    EXPECT_EQ(r.good, e.good);
    EXPECT_EQ(r.miss, e.miss);
    EXPECT_EQ(r.maxChain, e.maxChain);
    EXPECT_EQ(r.score, e.score);
    EXPECT_EQ(r.clearState, e.clearState);
    EXPECT_EQ(r.rank, e.rank);
    EXPECT_EQ(r.judgeTotal, e.judgeTotal);
    EXPECT_EQ(r.noteCount, e.noteCount);
    EXPECT_EQ(r.noResult, e.clearState == 1);
}

void expectResult(const PlayRun& run, int songId, const Expected& e) {
    ASSERT_TRUE(run.result.has_value()) << "status " << run.status << "\n" << run.out << run.err;
    expectResult(*run.result, songId, e);
}

// Plays in this process, frame by frame as the headless program does.
class ScriptedPlay : public testing::Test {
  protected:
    // A play, the grade of each of its notes in the order of the chart's lines, and its notes as
    // they ended.
    struct Graded {
        Result result;
        std::vector<int> grades;
        std::vector<playtest::EndedNote> ended;

        // The grade of the note of `lane` due at `ms`; a failure when no such note ended.
        int at(int lane, double ms) const {
            for (const playtest::EndedNote& n : ended) {
                if (n.line == lane && std::abs(n.timeMs - ms) < 0.5) {
                    return n.judgeNo;
                }
            }
            ADD_FAILURE() << "no note of lane " << lane << " ended at " << ms << " ms";
            return -1;
        }
    };
    // A song of `ms` of silence with one chart at difficulty 1, played with a script.
    Graded playScript(int id, const char* bpm, int64_t ms, const std::string& bms,
                      const std::string& script) {
        assets.addSilentSong(id, ms);
        assets.addChart(id, 1, bms);
        return replay(id, bpm, script);
    }
    Graded replay(int id, const char* bpm, const std::string& script) {
        return playGraded(id, bpm, PlayHarness::Fingers::Script, script);
    }
    Result autoplay(int id, const char* bpm) {
        return playGraded(id, bpm, PlayHarness::Fingers::Autoplay).result;
    }
    Graded playGraded(int id, const char* bpm, PlayHarness::Fingers fingers, const std::string& script = {}) {
        PlayHarness harness(assets.dir());
        harness.open(song(id, bpm), 1, fingers, script);
        EXPECT_TRUE(harness.runToResult());
        return {harness.result(), harness.grades(), harness.endedNotes()};
    }
    PlayAssets assets;
};

TEST_F(ScriptedPlay, JudgementBandsAt100Bpm) {
    // Taps on lane 3 at 2400, 4800, 7237.5 (bar 4 at 3/192), 9600, 12000 and 14400 ms.
    const std::string bms =
        "#BPM 100\n#00213:01\n#00313:01\n#00413:" + objectAt(3, 192) + "\n#00513:01\n#00613:01\n#00713:01\n";
    const Graded run =
        playScript(901, "100", 16000, bms,
                   "2150 began 0 320 241   # -250 ms, -1000 counts: perfect at the window's edge\n"
                   "2200 ended 0 320 241\n"
                   "5066 began 0 320 241   # +266 ms, +1064 counts: great\n"
                   "5100 ended 0 320 241\n"
                   "7516 began 0 320 241   # +278.5 ms, +1114 counts: good\n"
                   "7550 ended 0 320 241\n"
                   "9900 began 0 320 241   # +300 ms: timed out the frame before: miss\n"
                   "9950 ended 0 320 241\n"
                   "11720 began 0 320 241  # read at 11733: -1068 counts: great, judged a frame later\n"
                   "11800 ended 0 320 241\n"
                   "14101 began 0 320 241  # read at 14116: -1136 counts, before judging starts: miss\n"
                   "14300 ended 0 320 241\n");
    // Shares 166667 × 4 then 166666 × 2: 166667 + 111111 + 55555 + 0 + 111110 + 0.
    expectResult(run.result, 901,
                 {.perfect = 1,
                  .great = 2,
                  .good = 1,
                  .miss = 2,
                  .maxChain = 3,
                  .score = 444443,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 8,
                  .noteCount = 6});
    EXPECT_EQ(run.at(3, 2400), kPerfect);
    EXPECT_EQ(run.at(3, 4800), kGreat);
    EXPECT_EQ(run.at(3, 7237.5), kGood);
    EXPECT_EQ(run.at(3, 9600), kMiss);
    EXPECT_EQ(run.at(3, 12000), kGreat);
    EXPECT_EQ(run.at(3, 14400), kMiss);
    // The four hit: -250, +266, +278.5 and -267 ms; mean 27.5 / 4 = 6.875; their squared distances
    // from it 65984.77 + 67145.77 + 73780.14 + 75007.52 over 4 is 265.48 squared; the great at
    // 12000 is early, the great and the good before it late.
    EXPECT_NE(
        run.result.line.find(",\"deviationMean\":6.88,\"deviationSpread\":265.48,\"early\":1,\"late\":2"),
        std::string::npos)
        << run.result.line;
}

TEST_F(ScriptedPlay, TheDeviceLatencyIsTakenOffTheSongPosition) {
    // Taps on lane 3 at 2400 and 4800 ms, played by a script that hears the song `late` ms after
    // it is due: each tap is seen in the first frame whose heard position is at or past it, and
    // judged at that position less the latency stored.
    const std::string bms = "#BPM 100\n#00213:01\n#00313:01\n";
    const auto lateBy = [](int late) {
        return std::to_string(2400 + late) + " began 0 320 241\n" + std::to_string(2450 + late) +
               " ended 0 320 241\n" + std::to_string(4800 + late) + " began 0 320 241\n" +
               std::to_string(4850 + late) + " ended 0 320 241\n";
    };
    struct Case {
        int late, stored;
        int grade;
        const char* timing;
    };
    const Case cases[] = {
        // 2430 and 4830 are heard at 2433 and 4833.
        {30, 30, kPerfect, "\"deviationMean\":3.00,\"deviationSpread\":0.00,\"early\":0,\"late\":0"},
        {30, 0, kPerfect, "\"deviationMean\":33.00,\"deviationSpread\":0.00,\"early\":0,\"late\":0"},
        // 2660 and 5060 are heard at 2666 and 5066: 266 ms late is past the perfect window.
        {260, 260, kPerfect, "\"deviationMean\":6.00,\"deviationSpread\":0.00,\"early\":0,\"late\":0"},
        {260, 0, kGreat, "\"deviationMean\":266.00,\"deviationSpread\":0.00,\"early\":0,\"late\":2"},
    };
    assets.addSilentSong(901, 7000);
    assets.addChart(901, 1, bms);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.late) + " ms late, " + std::to_string(c.stored) + " ms stored");
        DeviceLatency::store(c.stored);
        const Graded run = replay(901, "100", lateBy(c.late));
        EXPECT_EQ(run.at(3, 2400), c.grade);
        EXPECT_EQ(run.at(3, 4800), c.grade);
        EXPECT_NE(run.result.line.find(c.timing), std::string::npos) << run.result.line;
    }
    DeviceLatency::store(0);
}

TEST_F(ScriptedPlay, JudgementBandsAt150Bpm) {
    // Taps on lane 2 at 1600, 3200, 4804.17 (bar 4 at 1/384), 6400 and 8000 ms.
    const std::string bms =
        "#BPM 150\n#00212:01\n#00312:01\n#00412:" + objectAt(1, 384) + "\n#00512:01\n#00612:01\n";
    const Graded run =
        playScript(902, "150", 10000, bms,
                   "1400 began 0 197 241  # -200 ms is perfect by its count, but judging starts at\n"
                   "1500 ended 0 197 241  # -166.7 ms: never judged, a miss\n"
                   "3466 began 0 197 241  # +266 ms, +1596 counts: great\n"
                   "3500 ended 0 197 241\n"
                   "5083 began 0 197 241  # +278.8 ms, +1673 counts: good\n"
                   "5116 ended 0 197 241\n"
                   "6216 began 0 197 241  # -184 ms, -1104 counts: perfect, judged a frame later\n"
                   "6300 ended 0 197 241\n"
                   "8000 began 0 197 241  # on time\n"
                   "8050 ended 0 197 241\n");
    // Shares of 200000: 0 + 133333 + 66666 + 200000 + 200000.
    expectResult(run.result, 902,
                 {.perfect = 2,
                  .great = 1,
                  .good = 1,
                  .miss = 1,
                  .maxChain = 4,
                  .score = 599999,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 9,
                  .noteCount = 5});
    EXPECT_EQ(run.at(2, 1600), kMiss);
    EXPECT_EQ(run.at(2, 3200), kGreat);
    EXPECT_EQ(run.at(2, 4800 + 1600.0 / 384), kGood);
    EXPECT_EQ(run.at(2, 6400), kPerfect);
    EXPECT_EQ(run.at(2, 8000), kPerfect);
}

TEST_F(ScriptedPlay, TwoTapsInOneLaneNeedTwoTouches) {
    // Taps on lane 1 at 2400 and 2412.5 ms.
    const std::string bms = "#BPM 100\n#00211:0101" + std::string(380, '0') + "\n";
    const Graded held = playScript(903, "100", 4000, bms,
                                   "2400 began 0 74 241  # hits the first; used up for the second\n"
                                   "2500 ended 0 74 241\n");
    expectResult(held.result, 903,
                 {.perfect = 1,
                  .miss = 1,
                  .maxChain = 1,
                  .score = 500000,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 3,
                  .noteCount = 2});
    EXPECT_EQ(held.at(1, 2400), kPerfect);
    EXPECT_EQ(held.at(1, 2412.5), kMiss);

    const Graded again = replay(903, "100",
                                "2400 began 0 74 241\n"
                                "2416 ended 0 74 241\n"
                                "2433 began 0 74 241  # +82 counts: perfect\n"
                                "2450 ended 0 74 241\n");
    expectResult(again.result, 903,
                 {.perfect = 2,
                  .maxChain = 2,
                  .score = 1000000,
                  .clearState = 6,
                  .rank = 8,
                  .judgeTotal = 6,
                  .noteCount = 2});
    EXPECT_EQ(again.at(1, 2412.5), kPerfect);
}

TEST_F(ScriptedPlay, ATouchHeldFromBeforeATapDoesNotHitIt) {
    const Graded run = playScript(904, "100", 6000, "#BPM 100\n#00213:01\n#00313:01\n",
                                  "1000 began 0 320 241  # already down when the first note comes\n"
                                  "3000 ended 0 320 241\n"
                                  "4800 began 0 320 241\n"
                                  "4850 ended 0 320 241\n");
    expectResult(run.result, 904,
                 {.perfect = 1,
                  .miss = 1,
                  .maxChain = 1,
                  .score = 500000,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 3,
                  .noteCount = 2});
    EXPECT_EQ(run.at(3, 2400), kMiss);
    EXPECT_EQ(run.at(3, 4800), kPerfect);
}

TEST_F(ScriptedPlay, HoldsKeptBrokenAndPressedAgainInTime) {
    // Holds on lanes 1, 2 and 3 from 2400 to 4800 ms; the start's good window ends at 2700 ms.
    const std::string bms = "#BPM 100\n#00251:01\n#00252:01\n#00253:01\n#00351:01\n#00352:01\n#00353:01\n";
    const Graded run = playScript(905, "100", 6000, bms,
                                  "2400 began 0 74 241   # lane 1: held to the end\n"
                                  "4800 ended 0 74 241\n"
                                  "2400 began 1 197 241  # lane 2: let go after the start's window: broken\n"
                                  "3000 ended 1 197 241\n"
                                  "2400 began 2 320 241  # lane 3: let go and pressed again within it\n"
                                  "2500 ended 2 320 241\n"
                                  "2600 began 2 320 241\n"
                                  "4800 ended 2 320 241\n");
    // Shares 166667 for the three starts and the first end, 166666 for the other two ends.
    expectResult(run.result, 905,
                 {.perfect = 4,
                  .miss = 2,
                  .maxChain = 3,
                  .score = 666667,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 12,
                  .noteCount = 6});
    EXPECT_EQ(run.at(1, 2400), kPerfect);  // held to the end: the start and the release
    EXPECT_EQ(run.at(1, 4800), kPerfect);
    EXPECT_EQ(run.at(2, 2400), kMiss);  // broken: both halves
    EXPECT_EQ(run.at(2, 4800), kMiss);
    EXPECT_EQ(run.at(3, 2400), kPerfect);  // pressed again in time: the grade of its first press
    EXPECT_EQ(run.at(3, 4800), kPerfect);
}

TEST_F(ScriptedPlay, AReleaseIsGradedByTheMomentOfLifting) {
    const Graded run = playScript(906, "100", 6000, "#BPM 100\n#00255:01\n#00355:01\n",
                                  "2400 began 0 566 241\n"
                                  "5066 ended 0 566 241  # +1064 counts: great\n");
    // A full chain with a great: clear state 6, rank 4.
    expectResult(run.result, 906,
                 {.perfect = 1,
                  .great = 1,
                  .maxChain = 2,
                  .score = 833333,
                  .clearState = 6,
                  .rank = 4,
                  .judgeTotal = 5,
                  .noteCount = 2});
    EXPECT_EQ(run.at(5, 2400), kPerfect);
    EXPECT_EQ(run.at(5, 4800), kGreat);
}

TEST_F(ScriptedPlay, AFlickNeedsMoreThanFiveUnits) {
    const Graded run = playScript(907, "100", 6000, "#BPM 100\n#00214:02\n#00314:02\n",
                                  "2000 began 0 443 241  # resting on the lane before the window opens\n"
                                  "2450 moved 0 443 246  # 5 units up: not fired\n"
                                  "2600 ended 0 443 246\n"
                                  "4400 began 0 443 241\n"
                                  "4850 moved 0 443 247  # 6 units up: fired\n"
                                  "4900 ended 0 443 247\n");
    expectResult(run.result, 907,
                 {.perfect = 1,
                  .miss = 1,
                  .maxChain = 1,
                  .score = 500000,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 3,
                  .noteCount = 2});
    EXPECT_EQ(run.at(4, 2400), kMiss);
    EXPECT_EQ(run.at(4, 4800), kPerfect);
}

TEST_F(ScriptedPlay, AFingerSlidingBetweenLanes) {
    // Seven notes, so that the first (the right flick) has one point more than the others.
    const std::string bms = "#BPM 100\n#00212:05\n#00314:04\n#00415:010101\n#00251:01\n#00351:01\n";
    const Graded run =
        playScript(908, "100", 6000, bms,
                   "2400 began 0 74 241   # presses the hold on lane 1\n"
                   "2400 began 1 240 241  # engages the right flick on lane 2\n"
                   "2450 moved 1 262 241  # crosses into lane 3: the right flick fires\n"
                   "2500 ended 1 262 241\n"
                   "3000 moved 0 197 241  # slides out of lane 1: the hold is let go\n"
                   "3100 ended 0 197 241\n"
                   "4800 began 2 400 241  # engages the left flick on lane 4\n"
                   "4850 moved 2 520 241  # goes right into lane 5: a left flick does not fire\n"
                   "4900 ended 2 520 241\n");
    // Shares 142858 for the right flick, 142857 for the rest: only the right flick is hit, and
    // the three taps of bar 4 and both halves of the hold are missed.
    expectResult(run.result, 908,
                 {.perfect = 1,
                  .miss = 6,
                  .maxChain = 1,
                  .score = 142858,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 3,
                  .noteCount = 7});
    EXPECT_EQ(run.at(2, 2400), kPerfect);  // the right flick
    EXPECT_EQ(run.at(4, 4800), kMiss);     // the left flick
    EXPECT_EQ(run.at(1, 2400), kMiss);     // the hold let go
    EXPECT_EQ(run.at(1, 4800), kMiss);
    EXPECT_EQ(run.at(5, 7200), kMiss);
}

TEST_F(ScriptedPlay, AMissingChartIsANoResultPlay) {
    assets.addSilentSong(909, 3000);
    expectResult(autoplay(909, "120"), 909, {.clearState = 1});
}

TEST_F(ScriptedPlay, APlayWithoutItsSongStillEnds) {
    assets.addChart(910, 1, "#BPM 100\n#00213:01\n#00311:02\n");
    expectResult(autoplay(910, "100"), 910,
                 {.perfect = 2,
                  .maxChain = 2,
                  .score = 1000000,
                  .clearState = 6,
                  .rank = 8,
                  .judgeTotal = 6,
                  .noteCount = 2});
}

TEST_F(ScriptedPlay, NotesAfterTheEndOfTheSongAreStillPlayed) {
    assets.addSilentSong(911, 3000);
    assets.addChart(911, 1, "#BPM 100\n#00213:01\n#00313:01\n");  // the second note comes at 4800 ms
    expectResult(autoplay(911, "100"), 911,
                 {.perfect = 2,
                  .maxChain = 2,
                  .score = 1000000,
                  .clearState = 6,
                  .rank = 8,
                  .judgeTotal = 6,
                  .noteCount = 2});
}

// 120 BPM: 4.8 counts a millisecond; windows ±1200, 1320, 1440 counts (250, 275, 300 ms); a
// note is judged from 1000 counts (208 ms) before it. Five holds from 2000 ms (count 9600) to
// 6000 ms (28800), one a lane, let go at different moments. Reads near the end: 5600 (j = 336),
// 5800 (348), 5816 (349), 5900 (354), 6050 (363), 6266 (376), 6283 (377), 6300 (378).
//  - Every release is armed in the frame that reads 5800 ms (27840 > 28800 - 1000, inside the
//    good window) while its lane is held; every start has taken the grade of its press (perfect,
//    on time) from 28800 - 1440 = 27360 (5700 ms) on, while held.
//  - Lane 1, let go at 5900: dispatched with the count of 5900, 28320, -480: perfect.
//  - Lane 2, let go at 5816: the count of 5816, 27916, -884 (-184 ms): perfect.
//  - Lane 3, let go at 5600 (-400 ms), before the release could be armed and before 5700: the
//    hold is broken, its start has no grade yet, and both halves are missed.
//  - Lane 4, let go at 6050: 29040, +240: perfect.
//  - Lane 5, let go at 6260: first read at least 6260 is 6266, 30076, +1276: great; the frame
//    that grades it reads 6283 (30158), short of the timeout at 28800 + 1440 = 30240.
// Ten notes of 100000 points: 7 perfect, 1 great (66666), 2 missed: 766666.
constexpr const char* kFiveHoldsScript =
    "2000 began 0 74 241\n2000 began 1 197 241\n2000 began 2 320 241\n2000 began 3 443 241\n"
    "2000 began 4 566 241\n"
    "5900 ended 0 74 241\n5816 ended 1 197 241\n5600 ended 2 320 241\n6050 ended 3 443 241\n"
    "6260 ended 4 566 241\n";
constexpr const char* kHoldStarts = "#00251:01\n#00252:01\n#00253:01\n#00254:01\n#00255:01\n";
constexpr const char* kHoldEnds = "#00451:01\n#00452:01\n#00453:01\n#00454:01\n#00455:01\n";

TEST_F(ScriptedPlay, AHoldLetGoNearItsEndIsGradedByTheMomentOfLettingGo) {
    // Starts listed first: notes 1 to 5 are the starts of lanes 1 to 5, 6 to 10 their ends.
    assets.addSilentSong(915, 8000);
    assets.addChart(915, 1, std::string("#BPM 120\n") + kHoldStarts + kHoldEnds);
    const Graded startsFirst = playGraded(915, "120", PlayHarness::Fingers::Script, kFiveHoldsScript);
    EXPECT_EQ(startsFirst.grades, (std::vector<int>{3, 3, 0, 3, 3, 3, 3, 0, 3, 2}));
    // In the frame that reads 6000 ms (28800) the starts end in list order with the two ends
    // already graded: chain 1, 2, miss, 1, 2, then ends 3, 4; later lane 4 (5), lane 5 (6),
    // then lane 3's end times out at 6300 ms.
    expectResult(startsFirst.result, 915,
                 {.perfect = 7,
                  .great = 1,
                  .miss = 2,
                  .maxChain = 6,
                  .score = 766666,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 23,
                  .noteCount = 10});

    // Ends listed first: notes 1 to 5 are the ends, 6 to 10 the starts; the same grades.
    assets.addSilentSong(916, 8000);
    assets.addChart(916, 1, std::string("#BPM 120\n") + kHoldEnds + kHoldStarts);
    const Graded endsFirst = playGraded(916, "120", PlayHarness::Fingers::Script, kFiveHoldsScript);
    EXPECT_EQ(endsFirst.grades, (std::vector<int>{3, 3, 0, 3, 2, 3, 3, 0, 3, 3}));
    // At 6000 ms: ends of lanes 1, 2 (chain 2), starts 1, 2 (4), miss, starts 4, 5 (2); then
    // lanes 4 and 5 (4).
    expectResult(endsFirst.result, 916,
                 {.perfect = 7,
                  .great = 1,
                  .miss = 2,
                  .maxChain = 4,
                  .score = 766666,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 23,
                  .noteCount = 10});
}

// 100 BPM: 4 counts a millisecond, windows ±1000, 1100, 1200 counts; judged from 250 ms before.
// An up flick on lane 4 at 2400 ms (9600).
TEST_F(ScriptedPlay, ALaterTouchWithTheSameIdIsNotTheFlicksTouch) {
    // A tap on lane 3 at 4800 ms makes it a play with a result: shares of 500000.
    const Graded run = playScript(917, "100", 6000, "#BPM 100\n#00214:02\n#00313:01\n",
                                  "2400 began 0 443 241  # engages the flick\n"
                                  "2450 ended 0 443 241  # lifted where it touched: no movement\n"
                                  "2500 began 0 197 400  # id 0 again, on lane 2, 159 units higher\n"
                                  "2550 ended 0 197 400\n"
                                  "4800 began 0 320 241\n"
                                  "4850 ended 0 320 241\n");
    // The flick's touch has ended and lane 4 has not moved: it times out at 10800.
    EXPECT_EQ(run.grades, (std::vector<int>{0, 3}));
    expectResult(run.result, 917,
                 {.perfect = 1,
                  .miss = 1,
                  .maxChain = 1,
                  .score = 500000,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 3,
                  .noteCount = 2});
}

TEST_F(ScriptedPlay, AFlickEngagedByOneFingerIsFinishedByAnotherOnItsLane) {
    const Graded run =
        playScript(918, "100", 4000, "#BPM 100\n#00214:02\n",
                   "2350 began 0 443 241  # read at 2366 (9464, -136): engaged, perfect\n"
                   "2400 began 1 443 241  # a second finger on the lane\n"
                   "2450 ended 0 443 241  # the first lifts: the lane is released\n"
                   "2500 moved 1 443 261  # the second moves 20 up: the lane's location fires it\n"
                   "2550 ended 1 443 261\n");
    EXPECT_EQ(run.grades, (std::vector<int>{3}));
    expectResult(run.result, 918,
                 {.perfect = 1,
                  .maxChain = 1,
                  .score = 1000000,
                  .clearState = 6,
                  .rank = 8,
                  .judgeTotal = 3,
                  .noteCount = 1});
}

TEST_F(ScriptedPlay, AHoldStartWithoutAnEndIsATap) {
    // Taps on lane 1 at 2400 and 4800 ms, and a lone hold start on lane 3 at 2400 ms. It keeps
    // its place after the other notes in the note list: shares 333334, 333333, 333333.
    const Graded run = playScript(919, "100", 6000, "#BPM 100\n#00211:01\n#00311:01\n#00253:01\n",
                                  "2400 began 0 320 241  # the lone start, on time\n"
                                  "2450 ended 0 320 241\n"
                                  "4800 began 0 74 241   # the second tap; the first is missed\n"
                                  "4850 ended 0 74 241\n");
    EXPECT_EQ(run.grades, (std::vector<int>{0, 3, 3}));
    // The start ends at 2400 ms (chain 1), the first tap times out at 2700 (chain 0), the second
    // tap ends at 4800 (chain 1).
    expectResult(run.result, 919,
                 {.perfect = 2,
                  .miss = 1,
                  .maxChain = 1,
                  .score = 666666,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 6,
                  .noteCount = 3});

    const Graded automatic = playGraded(919, "100", PlayHarness::Fingers::Autoplay);
    EXPECT_EQ(automatic.grades, (std::vector<int>{3, 3, 3}));
    expectResult(automatic.result, 919,
                 {.perfect = 3,
                  .maxChain = 3,
                  .score = 1000000,
                  .clearState = 6,
                  .rank = 8,
                  .judgeTotal = 9,
                  .noteCount = 3});
}

// A touch made while the song has not started yet is no touch at count 0: a tap at 600 counts
// (150 ms) is not judged by it, and times out at 1800 counts; the tap at 2400 ms is hit.
TEST_F(ScriptedPlay, TouchesInTheLeadInAreNotJudged) {
    assets.addSilentSong(920, 4000);
    assets.addChart(920, 1, "#BPM 100\n#00113:" + objectAt(1, 16) + "\n#00213:01\n");
    PlayHarness harness(assets.dir());
    harness.open(song(920, "100"), 1, PlayHarness::Fingers::Script,
                 "2400 began 0 320 241\n2450 ended 0 320 241\n");
    GameScene* game = harness.game();
    for (int i = 0; i < 600 && !game->isRunning(); ++i) {
        harness.step();
    }
    ASSERT_TRUE(game->isRunning());
    for (int i = 0; i < 60; ++i) {
        harness.step();  // one second into the lead-in
    }
    ASSERT_FALSE(game->isMusicStarted());
    engine::Director::instance().handleTouch(engine::TouchPhase::Began, 5, 320, 241);
    harness.step();
    engine::Director::instance().handleTouch(engine::TouchPhase::Ended, 5, 320, 241);
    harness.step();
    ASSERT_TRUE(harness.runToResult());
    EXPECT_EQ(harness.grades(), (std::vector<int>{0, 3}));
    expectResult(harness.result(), 920,
                 {.perfect = 1,
                  .miss = 1,
                  .maxChain = 1,
                  .score = 500000,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 3,
                  .noteCount = 2});
}

// The velnari program itself, headless: the command line, the catalogue and the RESULT line.
class Program : public testing::Test {
  protected:
    PlayAssets assets{true};
};

TEST_F(Program, PlaysAScriptAndPrintsTheResult) {
    assets.addSongRecord(song(901, "100"));
    assets.addSilentSong(901, 5000);
    assets.addChart(901, 1, "#BPM 100\n#00213:01\n#00313:01\n");
    assets.writeCatalogue();
    const std::string path = assets.writeFile("work/input.txt",
                                              "2400 began 0 320 241\n"
                                              "2450 ended 0 320 241\n"
                                              "5066 began 0 320 241  # +1064 counts: great\n"
                                              "5100 ended 0 320 241\n");
    const PlayRun run = assets.play({"--play", "901:1", "--input", path});
    EXPECT_EQ(run.status, 0) << run.err;
    expectResult(run, 901,
                 {.perfect = 1,
                  .great = 1,
                  .maxChain = 2,
                  .score = 833333,
                  .clearState = 6,
                  .rank = 4,
                  .judgeTotal = 5,
                  .noteCount = 2});
    // On time, then 266 ms late: mean 133, each 133 from it; the great is late. The timing comes
    // after the counts, before the kept replay's name.
    EXPECT_NE(run.result->line.find("\"noResult\":false,\"deviationMean\":133.00,\"deviationSpread\":133.00,"
                                    "\"early\":0,\"late\":1,\"replay\":"),
              std::string::npos)
        << run.out;
}

TEST_F(Program, HoldsLetGoNearTheirEnds) {
    // The five holds of AHoldLetGoNearItsEndIsGradedByTheMomentOfLettingGo, through the program.
    assets.addSongRecord(song(915, "120"));
    assets.addSilentSong(915, 8000);
    assets.addChart(915, 1, std::string("#BPM 120\n") + kHoldStarts + kHoldEnds);
    assets.writeCatalogue();
    const std::string path = assets.writeFile("work/holds.txt", kFiveHoldsScript);
    const PlayRun run = assets.play({"--play", "915:1", "--input", path});
    EXPECT_EQ(run.status, 0) << run.err;
    expectResult(run, 915,
                 {.perfect = 7,
                  .great = 1,
                  .miss = 2,
                  .maxChain = 6,
                  .score = 766666,
                  .clearState = 2,
                  .rank = 3,
                  .judgeTotal = 23,
                  .noteCount = 10});
}

// Keys are fingers: the same play made with the default keys (D, F, Space, J, K on lanes 1 to 5,
// the arrows moving 20 units) and with touches at the lanes' points, ids 15 to 19 as the keys
// have them. 100 BPM: 4 counts a millisecond, windows ±1000, 1100, 1200 counts.
//  - a tap on lane 1 at 2400 ms, touched at 2666 (read at 2666): +1064 counts, great;
//  - a chord on lanes 2 and 4 at 4800, on time: perfect, perfect;
//  - a hold on lane 3 from 7200 to 9600 with a tap on lane 5 beside it at 8400: the start and the
//    tap perfect; let go at 9866 (read at 9866): +1064, great;
//  - an up flick on lane 2 at 12000, moved up 20 units at 12050: perfect;
//  - a hold on lane 4 from 14400 to 16800 ending in a left flick, moved left at 16800: perfect.
// Nine notes; the tap of lane 1 comes first in the note list (111112 points), the rest 111111:
// greats 74074 and 74074, seven perfects 777777: 925925, a full chain of 9.
constexpr const char* kKeysChart =
    "#BPM 100\n#00211:01\n#00312:01\n#00314:01\n#00453:01\n#00553:01\n#00415:0001\n#00612:02\n"
    "#00754:04\n#00854:04\n";
constexpr const char* kKeyScript =
    "2666 key down D\n2700 key up D\n"
    "4800 key down F\n4800 key down J\n4850 key up F\n4850 key up J\n"
    "7200 key down Space\n8400 key down K\n8450 key up K\n9866 key up Space\n"
    "12000 key down F\n12050 key down Up\n12100 key up Up\n12100 key up F\n"
    "14400 key down J\n16800 key down Left\n16850 key up J\n16850 key up Left\n";
constexpr const char* kTouchTwinScript =
    "2666 began 15 74 241\n2700 ended 15 74 241\n"
    "4800 began 16 197 241\n4800 began 18 443 241\n4850 ended 16 197 241\n4850 ended 18 443 241\n"
    "7200 began 17 320 241\n8400 began 19 566 241\n8450 ended 19 566 241\n9866 ended 17 320 241\n"
    "12000 began 16 197 241\n12050 moved 16 197 261\n12100 ended 16 197 261\n"
    "14400 began 18 443 241\n16800 moved 18 423 241\n16850 ended 18 423 241\n";

TEST_F(Program, AKeyScriptPlaysAsItsTouchTwin) {
    assets.addSongRecord(song(931, "100"));
    assets.addSilentSong(931, 18000);
    assets.addChart(931, 1, kKeysChart);
    assets.writeCatalogue();
    const PlayRun keys =
        assets.play({"--play", "931:1", "--input", assets.writeFile("work/keys.txt", kKeyScript)});
    const PlayRun touches =
        assets.play({"--play", "931:1", "--input", assets.writeFile("work/touches.txt", kTouchTwinScript)});
    EXPECT_EQ(keys.status, 0) << keys.err;
    EXPECT_EQ(touches.status, 0) << touches.err;
    expectResult(keys, 931, {7, 2, 0, 0, 9, 925925, 6, 6, 25, 9});
    expectResult(touches, 931, {7, 2, 0, 0, 9, 925925, 6, 6, 25, 9});
    ASSERT_TRUE(keys.result && touches.result);
    // The two lines differ only in the replay each play kept.
    const auto figures = [](const std::string& out) {
        return std::regex_replace(out.substr(out.find("RESULT ")), std::regex(",\"replay\":\"[^\"]*\""), "");
    };
    EXPECT_EQ(figures(keys.out), figures(touches.out));
}

TEST_F(Program, ASongRecordThatCannotBePlayedIsRefused) {
    for (const char* bpm : {"0", "0.001", "-5", "fast", ""}) {
        SCOPED_TRACE(bpm);
        PlayAssets local(true);
        local.addSongRecord(song(912, bpm));
        local.addSilentSong(912, 3000);
        local.addChart(912, 1, "#BPM 100\n#00213:01\n");
        local.writeCatalogue();
        const PlayRun run = local.play({"--play", "912:1", "--autoplay"});
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(run.result.has_value());
        EXPECT_NE(run.err.find("912"), std::string::npos) << run.err;
    }
}

TEST_F(Program, AMalformedScriptNamesItsLine) {
    assets.addSongRecord(song(913, "100"));
    assets.addSilentSong(913, 3000);
    assets.addChart(913, 1, "#BPM 100\n#00213:01\n");
    assets.writeCatalogue();
    const std::string path =
        assets.writeFile("work/bad.txt", "# fine\n2400 began 0 320 241\n2450 lifted 0 320 241\n");
    const PlayRun run = assets.play({"--play", "913:1", "--input", path});
    EXPECT_NE(run.status, 0);
    EXPECT_FALSE(run.result.has_value());
    EXPECT_NE(run.err.find("bad.txt:3:"), std::string::npos) << run.err;
}

}  // namespace

namespace {

TEST_F(Program, AScriptThatLeavesThePlayPausedEndsTheRun) {
    assets.addSongRecord(song(914, "100"));
    assets.addSilentSong(914, 6000);
    assets.addChart(914, 1, "#BPM 100\n#00213:01\n#00313:01\n");  // notes still to come at 3000 ms
    assets.writeCatalogue();
    const std::string path = assets.writeFile("work/pause.txt",
                                              "3000 began 0 45 1091  # the pause button\n"
                                              "3000 ended 0 45 1091\n");
    const PlayRun run = assets.play({"--play", "914:1", "--input", path});
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(run.result.has_value());
    EXPECT_NE(run.err.find("paused"), std::string::npos) << run.err;
}

}  // namespace
