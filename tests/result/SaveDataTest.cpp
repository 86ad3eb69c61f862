// The clear records: the best-result rules over a sequence of plays, the rank table, and the save
// file on disk (a broken file is kept, a failed write is reported and leaves the old file whole),
// and the outbox of results waiting to be sent.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/FileUtils.h"
#include "engine/HttpRequest.h"
#include "engine/HttpResponse.h"
#include "engine/PropertyList.h"
#include "result/Outbox.h"
#include "shared/BridgeData.h"
#include "shared/ClearRecords.h"
#include "shared/SaveFile.h"
#include "shared/Vornix.h"

namespace fs = std::filesystem;

namespace {

// The judge total is derived here as 3 per perfect, 2 per great and 1 per good, so 30, 5 and 0
// give 100. The note count is passed separately and need not equal the sum of the judgements.
// Difficulty and rank keep their defaults, because the functions under test take the difficulty as
// its own argument.
PlayResult play(int song, int clear, uint64_t score, int perfect, int great, int good, int miss, int chain,
                int notes) {
    PlayResult r;
    r.songId = song;
    r.clearState = clear;
    r.score = score;
    r.perfect = perfect;
    r.great = great;
    r.good = good;
    r.miss = miss;
    r.maxChain = chain;
    r.judgeTotal = 3 * perfect + 2 * great + good;
    r.noteCount = notes;
    return r;
}

// A missing key gives -1, a value no expectation here uses, so an absent entry cannot pass for a
// stored 0.
int intAt(const engine::Variant& record, const char* key) {
    const auto& m = record.asMap();
    const auto it = m.find(key);
    return it == m.end() ? -1 : it->second.asInt();
}

// The type is checked before the text is taken, so a score stored as a number fails the comparison
// with a readable marker.
std::string textAt(const engine::Variant& record, const char* key) {
    const auto& m = record.asMap();
    const auto it = m.find(key);
    return it == m.end() || it->second.type() != engine::Variant::Type::String ? "(not text)"
                                                                               : it->second.asString();
}

// Holds just the song, the difficulty and the score as text; the other counters are left out, and
// withPlay reads those as zero.
engine::VariantMap record(int song, int diff, const char* score) {
    engine::VariantMap m;
    m["mid"] = song;
    m["diff"] = diff;
    m["score"] = score;
    return m;
}

TEST(RankSelect, FollowsTheTableAtEveryEdge) {
    struct Case {
        int score, rank;
    };
    // The first entry names its type so that the element type of the list can be deduced; bare
    // braces alone would not compile. Bounds are tested from both sides, for example 949999 gives
    // 6 and 950000 gives 7. Zero still earns 3, while a negative score gives 0.
    for (const Case c : {Case{1000000, 8},
                         {999999, 7},
                         {950000, 7},
                         {949999, 6},
                         {900000, 6},
                         {899999, 5},
                         {850000, 5},
                         {849999, 4},
                         {800000, 4},
                         {799999, 3},
                         {0, 3},
                         {-1, 0}}) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(Vornix::rankSelect(c.score), c.rank);
    }
}

// One song and difficulty played four times; each row is one play and what the record must hold
// after it, worked out from the rules: the judgement counts follow the best total (a tie keeps
// the earlier), clear state, chain and score are the best seen, speed and note count the last.
TEST(ClearRecords, KeepTheBestOfASequenceOfPlays) {
    // The rows below fill these members by position, so a new member or a changed order means
    // editing each row.
    struct Step {
        PlayResult r;
        int speed;
        // expected record
        int total, perfect, great, good, miss, clear, chain;
        const char* score;
        int play, note;
    };
    // Each row starts from the record the row above left behind, so rows cannot be reordered or
    // removed without working out the later ones again. In the last row the total stays 110 with
    // 35 perfects, though clear state, chain and score all rise.
    const Step steps[] = {
        // first play: everything from it
        {play(5, 2, 800000, 30, 5, 0, 2, 20, 40), 3, 100, 30, 5, 0, 2, 2, 20, "800000", 1, 40},
        // higher score, lower total (25*3+7*2+1 = 90): the counts stay, the score is taken
        {play(5, 3, 900000, 25, 7, 1, 4, 15, 40), 5, 100, 30, 5, 0, 2, 3, 20, "900000", 2, 40},
        // lower score, higher total (35*3+2*2+1 = 110) on a chart of 41 notes
        {play(5, 2, 850000, 35, 2, 1, 0, 25, 41), 1, 110, 35, 2, 1, 0, 3, 25, "900000", 3, 41},
        // the same total from other counts (36*3+0+2 = 110): the earlier counts stay
        {play(5, 6, 1000000, 36, 0, 2, 0, 38, 41), 0, 110, 35, 2, 1, 0, 6, 38, "1000000", 4, 41},
    };
    // Two records that must not match the play: another song, and the same song at difficulty 1.
    // The first play therefore appends a third record, and later plays update it, which keeps the
    // size at 3.
    engine::VariantList saved = {engine::Variant(record(6, 1, "1")), engine::Variant(record(5, 1, "2"))};
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++n);
        // The returned list is fed back in as the saved one, which turns the separate calls into a
        // sequence.
        saved = ClearRecords::withPlay(saved, s.r, 2, s.speed);
        // Stops the test here on a wrong size, since the indexes below would run past the end.
        ASSERT_EQ(saved.size(), 3u);
        // the other records keep their order; the updated one is last
        EXPECT_EQ(intAt(saved[0], "mid"), 6);
        // Song 5 appears twice in the list, so it is the difficulty that shows this is the
        // untouched record.
        EXPECT_EQ(intAt(saved[1], "diff"), 1);
        const engine::Variant& got = saved[2];
        EXPECT_EQ(intAt(got, "mid"), 5);
        EXPECT_EQ(intAt(got, "diff"), 2);
        EXPECT_EQ(intAt(got, "speed"), s.speed);
        EXPECT_EQ(intAt(got, "note"), s.note);
        EXPECT_EQ(intAt(got, "total"), s.total);
        EXPECT_EQ(intAt(got, "perfect"), s.perfect);
        EXPECT_EQ(intAt(got, "great"), s.great);
        EXPECT_EQ(intAt(got, "good"), s.good);
        EXPECT_EQ(intAt(got, "miss"), s.miss);
        EXPECT_EQ(intAt(got, "clear"), s.clear);
        EXPECT_EQ(intAt(got, "chain"), s.chain);
        EXPECT_EQ(textAt(got, "score"), s.score);
        EXPECT_EQ(intAt(got, "play"), s.play);
    }
}

// The bare record matches on song and difficulty alone, so it is updated in place of a second one
// being added, and each absent counter takes part in the comparisons as 0.
TEST(ClearRecords, AMissingKeyReadsAsZero) {
    engine::VariantMap bare;
    bare["mid"] = 7;
    bare["diff"] = 3;
    const engine::VariantList out =
        ClearRecords::withPlay({engine::Variant(bare)}, play(7, 2, 500, 1, 0, 0, 9, 1, 10), 3, 2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(intAt(out[0], "total"), 3);  // 0 < 3: the new counts
    EXPECT_EQ(intAt(out[0], "perfect"), 1);
    EXPECT_EQ(intAt(out[0], "miss"), 9);
    EXPECT_EQ(intAt(out[0], "clear"), 2);
    EXPECT_EQ(intAt(out[0], "chain"), 1);
    EXPECT_EQ(textAt(out[0], "score"), "500");
    EXPECT_EQ(intAt(out[0], "play"), 1);  // 0 + 1
}

TEST(ClearRecords, TheLastOfTwoMatchingRecordsIsThePreviousOneAndTheBest) {
    engine::VariantMap early = record(4, 2, "700000");
    early["play"] = 5;
    engine::VariantMap late = record(4, 2, "600000");
    late["play"] = 9;
    const engine::VariantList saved = {engine::Variant(early), engine::Variant(record(4, 1, "990000")),
                                       engine::Variant(late)};
    // Position decides, not height: the later 600000 is returned although 700000 stands earlier in
    // the list.
    EXPECT_EQ(ClearRecords::bestScore(saved, 4, 2), 600000);
    EXPECT_EQ(ClearRecords::bestScore(saved, 4, 1), 990000);
    // No record for this difficulty, which reads as a best of 0.
    EXPECT_EQ(ClearRecords::bestScore(saved, 4, 3), 0);

    // The score 650000 lies between the two stored ones. It beats 600000 in the last record, so it
    // is taken; compared with the earlier 700000 it would have been dropped.
    const engine::VariantList out = ClearRecords::withPlay(saved, play(4, 2, 650000, 1, 0, 0, 0, 1, 1), 2, 0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(intAt(out[0], "play"), 5);  // the earlier one is left as it was
    // 9 + 1, counted on from the later record and not from the 5 of the earlier one.
    EXPECT_EQ(intAt(out[2], "play"), 10);
    EXPECT_EQ(textAt(out[2], "score"), "650000");
}

TEST(ClearRecords, ThePlayCountStopsAtItsLimit) {
    struct Case {
        int64_t before;
        int after;
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    // A negative count is one that wrapped in an older version: it had reached the limit.
    for (const Case c :
         {Case{kMax - 1, kMax}, {kMax, kMax}, {int64_t{kMax} + 5, kMax}, {-2147483647 - 1, kMax}}) {
        SCOPED_TRACE(c.before);
        engine::VariantMap saved = record(3, 1, "1");
        saved["play"] = c.before;
        const engine::VariantList out =
            ClearRecords::withPlay({engine::Variant(saved)}, play(3, 2, 2, 1, 0, 0, 0, 1, 1), 1, 0);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].asMap().at("play").asInt64(), c.after);
    }
}

// ---- the file ---------------------------------------------------------------------------------

class SaveFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/velnari-save-XXXXXX";
        dir_ = mkdtemp(pattern);
        // The path is set on a shared instance, so the save file and the outbox both land in this
        // test's own folder and each test starts with neither.
        engine::FileUtils::instance().setWritablePath(dir_.string() + "/");
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a failed cleanup cannot fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Binary mode keeps the bytes as they are on disk, which the whole-file comparisons rely on. A
    // file that cannot be opened gives an empty string.
    static std::string readAll(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The iterator throws if the save folder does not exist, so call this only after something has
    // created it. The order of the result is unspecified.
    std::vector<fs::path> keptFiles() const {
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(dir_ / "save")) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (entry.path().filename().string().rfind("save.plist.broken-", 0) == 0) {
                kept.push_back(entry.path());
            }
        }
        return kept;
    }
    fs::path dir_;
};

TEST_F(SaveFileTest, AMissingFileReadsAsEmptyAndTheFirstWriteCreatesTheFolder) {
    // Starts as true so that the check below proves read() clears the flag for a missing file,
    // which is empty but not broken.
    bool broken = true;
    EXPECT_TRUE(SaveFile::read(&broken).empty());
    EXPECT_FALSE(broken);
    EXPECT_TRUE(Vornix::getSaveData().empty());
    ASSERT_TRUE(SaveFile::write({engine::Variant(record(3, 1, "42"))}));
    const engine::VariantList back = Vornix::getSaveData();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(textAt(back[0], "score"), "42");
}

TEST_F(SaveFileTest, ABrokenFileIsKeptBesideTheNewOneAndNeverOverwritten) {
    fs::create_directories(dir_ / "save");
    const std::string first = "<?xml version=\"1.0\"?><plist><array><dict><key>mid</key>";  // cut off
    const std::string second = "not a property list at all";
    // The second round writes its damaged text over the good file left by the first, so both
    // rounds begin with a broken file and the second also has a kept file to avoid.
    for (const std::string& damaged : {first, second}) {
        SCOPED_TRACE(damaged);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the read.
        std::ofstream(dir_ / "save/save.plist") << damaged;
        bool broken = false;
        EXPECT_TRUE(SaveFile::read(&broken).empty());
        EXPECT_TRUE(broken);
        testing::internal::CaptureStderr();
        // It is the write that sets the damaged file aside and names it on stderr; the read before
        // it only reports the damage.
        ASSERT_TRUE(SaveFile::write({engine::Variant(record(1, 1, "10"))}));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("save.plist.broken-"), std::string::npos) << err;
        EXPECT_EQ(Vornix::getSaveData().size(), 1u);
    }
    // Both damaged files are there, each whole, under names of their own (the same second too).
    const std::vector<fs::path> kept = keptFiles();
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> contents = {readAll(kept[0]), readAll(kept[1])};
    // Directory order is not fixed, so the contents are sorted: the text starting with "<" comes
    // before the one starting with "n".
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents[0], first);
    EXPECT_EQ(contents[1], second);

    // A readable file is simply replaced: nothing more is kept.
    ASSERT_TRUE(SaveFile::write({}));
    EXPECT_EQ(keptFiles().size(), 2u);
}

TEST_F(SaveFileTest, ARootThatIsNotAListCountsAsBroken) {
    fs::create_directories(dir_ / "save");
    // Well-formed XML with a dictionary as its root: being parseable is not enough, the root must
    // be an array.
    std::ofstream(dir_ / "save/save.plist")
        << "<?xml version=\"1.0\"?><plist "
           "version=\"1.0\"><dict><key>mid</key><integer>1</integer></dict></plist>";
    bool broken = false;
    EXPECT_TRUE(SaveFile::read(&broken).empty());
    EXPECT_TRUE(broken);
}

// A write that the file system refuses (here: a file size limit, which holds for root as well)
// is said on stderr, and the file from before stays as it was.
TEST_F(SaveFileTest, AFailedWriteIsReportedAndKeepsThePreviousFile) {
    ASSERT_TRUE(SaveFile::write({engine::Variant(record(2, 2, "123"))}));
    const std::string before = readAll(dir_ / "save/save.plist");
    engine::VariantList many;
    for (int i = 0; i < 200; ++i) {
        many.emplace_back(record(i, 1, "999999"));
    }
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead, so this must come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Room for the one-record file plus 16 bytes, far too little for 200 records. Only the soft
    // limit is changed, because a process without privileges could not raise a lowered hard limit
    // again.
    small.rlim_cur = static_cast<rlim_t>(before.size() + 16);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool written = SaveFile::write(many);
    const std::string err = testing::internal::GetCapturedStderr();
    // The limit and the handler belong to the whole process. They are restored before any
    // expectation runs, and no ASSERT may stand between lowering and restoring, since its early
    // return would leave both in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_NE(err.find("cannot write the save file"), std::string::npos) << err;
    EXPECT_EQ(readAll(dir_ / "save/save.plist"), before);
}

// ---- the outbox ------------------------------------------------------------------------------

TEST(Outbox, TheSubmissionFieldsAreTheResultAsText) {
    PlayResult r = play(12, 6, 1000000, 40, 0, 0, 0, 40, 40);
    const engine::VariantMap fields = Outbox::fieldsOf(r, 2);
    const std::pair<const char*, const char*> expected[] = {
        {"mid", "12"},     {"diff", "2"},  {"clear", "6"}, {"score", "1000000"}, {"total", "120"},
        {"perfect", "40"}, {"great", "0"}, {"good", "0"},  {"miss", "0"},        {"chain", "40"}};
    // Equal sizes rule out extra fields, so the note count of 40 passed to play() is not sent
    // under some other key.
    EXPECT_EQ(fields.size(), std::size(expected));
    for (const auto& [key, value] : expected) {
        // Has to be an ASSERT, because at() below throws for a missing key.
        ASSERT_TRUE(fields.count(key)) << key;
        EXPECT_EQ(fields.at(key).type(), engine::Variant::Type::String) << key;
        EXPECT_EQ(fields.at(key).asString(), value) << key;
    }
}

// Uses the save file fixture for its fresh folder, which is why the outbox can be expected to
// start empty.
TEST_F(SaveFileTest, TheOutboxKeepsItsEntriesInOrderAndTakesOutOnlyTheOneAnswered) {
    EXPECT_TRUE(Outbox::entries().empty());
    const engine::VariantMap a = Outbox::fieldsOf(play(1, 3, 10, 1, 0, 0, 0, 1, 1), 1);
    const engine::VariantMap b = Outbox::fieldsOf(play(2, 3, 20, 1, 0, 0, 0, 1, 1), 1);
    ASSERT_TRUE(Outbox::add(a));
    ASSERT_TRUE(Outbox::add(b));
    // The same fields again are a second entry; duplicates are not merged.
    ASSERT_TRUE(Outbox::add(a));
    EXPECT_EQ(Outbox::entries(),
              (engine::VariantList{engine::Variant(a), engine::Variant(b), engine::Variant(a)}));
    // One call takes out one entry, the earliest match: a, b, a becomes b, a. Removing the last
    // match would leave a, b, and removing both would leave only b.
    ASSERT_TRUE(Outbox::remove(a));
    EXPECT_EQ(Outbox::entries(), (engine::VariantList{engine::Variant(b), engine::Variant(a)}));
    // Fields that match no entry give false and leave the two remaining entries alone.
    EXPECT_FALSE(Outbox::remove(Outbox::fieldsOf(play(3, 3, 30, 1, 0, 0, 0, 1, 1), 1)));
    EXPECT_EQ(Outbox::entries().size(), 2u);
}

}  // namespace
