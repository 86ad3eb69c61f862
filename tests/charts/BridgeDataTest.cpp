/*
 * Checks the shared BridgeData object and its functions that turn JSON into records. The first
 * tests set and read state on the one instance, which the fixture resets around each of them. The
 * others need no instance: they parse a JSON text, pass it to a record function and inspect the
 * resulting map. The songRecord() family leaves out members it cannot use and returns an empty map
 * when it refuses, while the readSongRecord() family returns no value and a reason when a needed
 * member is missing.
 */
#include "shared/BridgeData.h"

#include <gtest/gtest.h>

#include <picojson.h>
#include <optional>

namespace {

// picojson returns an empty string on success. A typing slip in a test's JSON is therefore
// reported here, and not just as a puzzling missing member later.
picojson::value parse(const std::string& json) {
    picojson::value v;
    const std::string error = picojson::parse(v, json);
    EXPECT_TRUE(error.empty()) << error;
    return v;
}

// The instance outlives a single test, so values set in one would show up in the next. Resetting
// before and after keeps the initial-value test independent of the order in which tests run.
class BridgeDataTest : public ::testing::Test {
  protected:
    void SetUp() override { BridgeData::sharedData()->resetForTesting(); }
    void TearDown() override { BridgeData::sharedData()->resetForTesting(); }
};

TEST_F(BridgeDataTest, OneInstanceWithTheInitialValues) {
    BridgeData* b = BridgeData::sharedData();
    EXPECT_EQ(b, BridgeData::sharedData());
    EXPECT_EQ(b->getPlatform(), 1);
    // The endpoint base is compared with the server address plus "php/", so this holds whatever
    // the initial address is.
    EXPECT_EQ(b->getPhpUrl(), b->getServerUrl() + "php/");
    EXPECT_EQ(b->getStoreUrl(), "");
    EXPECT_EQ(b->getAppVersion(), 4);
    EXPECT_EQ(b->getLanguage(), 0);
    EXPECT_EQ(b->getPlayerNumber(), 0u);
    EXPECT_EQ(b->getDifficulty(), 1);
    EXPECT_EQ(b->getArtistLimit(), 7);
    EXPECT_TRUE(b->getTitleMusicPending());
    // These texts start as the character 0, not as empty strings; code that tests for "not set
    // yet" has to compare with that.
    for (const std::string& text :
         {b->getUserName(), b->getPass(), b->getEntry(), b->getSessionCode(), b->getInquiryId()}) {
        EXPECT_EQ(text, "0");
    }
    EXPECT_TRUE(b->getArtistList().empty());
    EXPECT_TRUE(b->getMusicList().empty());
    EXPECT_TRUE(b->getPackList().empty());
    EXPECT_EQ(b->getSelectedArtist(), 0);
    EXPECT_EQ(b->getCurrentResult(), PlayResult{});
    EXPECT_EQ(b->getLatestResult(), PlayResult{});
    EXPECT_EQ(b->getJudgeDisplay(), 0);
    EXPECT_FALSE(b->getDebugMode());
    EXPECT_EQ(b->getNoteSpeed(), 0);
    EXPECT_EQ(b->getNoteOffset(), 0);
    EXPECT_EQ(b->getTouchSound(), 0);
    EXPECT_EQ(b->getSoundVolume(), 10);
    EXPECT_EQ(b->getTouchSoundNo(), 100);
    EXPECT_EQ(b->getEffectPlaybackId(), 0u);
    EXPECT_EQ(b->getMusicPlaybackId(), 0u);
    EXPECT_EQ(b->getPreviewPlaybackId(), 0u);
    EXPECT_TRUE(b->getSelectMusic().empty());
}

TEST_F(BridgeDataTest, ServerUrlSetsTheEndpointBase) {
    BridgeData* b = BridgeData::sharedData();
    b->setServerUrl("https://example.test/velnari/");
    EXPECT_EQ(b->getPhpUrl(), "https://example.test/velnari/php/");
}

TEST_F(BridgeDataTest, ResultRecordsAreEditedInPlace) {
    BridgeData* b = BridgeData::sharedData();
    // This works only because the getter returns a reference to the stored record. With a copy,
    // the 3 would be added to a temporary and the next call would still read 0.
    b->getCurrentResult().noteCount += 3;
    b->getCurrentResult().score = 999999;
    EXPECT_EQ(b->getCurrentResult().noteCount, 3);
    b->setLatestResult(b->getCurrentResult());
    EXPECT_EQ(b->getLatestResult().score, 999999u);
}

TEST_F(BridgeDataTest, SelectMusicIsCopiedOutAndReplacedWhole) {
    BridgeData* b = BridgeData::sharedData();
    b->setSelectMusic({{"id", 3}, {"bpm", "150"}});
    engine::VariantMap copy = b->getSelectMusic();
    copy["id"] = 9;
    EXPECT_EQ(b->getSelectMusic().at("id").asInt(), 3);
    // Setting replaces the map and does not merge into it: id came with the first map and is gone
    // after the second.
    b->setSelectMusic({{"title", "x"}});
    EXPECT_EQ(b->getSelectMusic().count("id"), 0u);
}

TEST(CatalogueRecords, SongRecordTypesAsTheReplyIsRead) {
    // The input mixes the number types on purpose. Integer members lose their fraction towards
    // zero, so 3.9 becomes 3 and -2.7 becomes -2, while release keeps its .5 and bpm stays text.
    // The member extra is unknown and must not be carried over.
    const engine::VariantMap song = BridgeData::songRecord(parse(R"({
        "id": 12, "grp": 2, "art": 3, "pack": 1, "music": 7, "release": 20150401.5,
        "title": "曲", "artist": "アーティスト", "artist_e": "Artist", "bpm": "152.5",
        "v1": 3.9, "v2": -2.7, "v3": 11, "preview": 45000, "end": 98000, "extra": 1})"));
    struct Case {
        const char* key;
        engine::Variant value;
    };
    for (const Case& c : {Case{"id", 12},
                          {"grp", 2},
                          {"art", 3},
                          {"pack", 1},
                          {"music", 7},
                          {"release", 20150401.5},
                          {"title", "曲"},
                          {"artist", "アーティスト"},
                          {"artist_e", "Artist"},
                          {"bpm", "152.5"},
                          {"v1", 3},
                          {"v2", -2},
                          {"v3", 11},
                          {"preview", 45000},
                          {"end", 98000}}) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(song.count(c.key), 1u);
        EXPECT_EQ(song.at(c.key), c.value);
    }
    EXPECT_EQ(song.count("extra"), 0u);
}

TEST(CatalogueRecords, ArtistAndPackRecords) {
    const engine::VariantMap artist = BridgeData::artistRecord(parse(
        R"({"id": 5.99, "artist": "名", "artist_e": "Name", "link": "https://a.test/", "release": 3})"));
    EXPECT_EQ(artist.at("id"), engine::Variant(5));
    EXPECT_EQ(artist.at("link"), engine::Variant("https://a.test/"));
    // A whole number in the JSON is still stored as a floating-point value for release, hence 3.0
    // and not 3.
    EXPECT_EQ(artist.at("release"), engine::Variant(3.0));
    // The size proves that nothing beyond the five members given was added.
    EXPECT_EQ(artist.size(), 5u);

    const engine::VariantMap pack = BridgeData::packRecord(
        parse(R"({"id": 1, "grp": 4, "pack": 2, "detail": "説明", "detail_e": "About", "release": 1.25})"));
    EXPECT_EQ(pack.at("grp"), engine::Variant(4));
    EXPECT_EQ(pack.at("detail_e"), engine::Variant("About"));
    EXPECT_EQ(pack.at("release"), engine::Variant(1.25));
    EXPECT_EQ(pack.size(), 6u);
}

TEST(CatalogueRecords, WrongTypesNeverBreakARecord) {
    const engine::VariantMap song =
        BridgeData::songRecord(parse(R"({"id": "12", "title": 5, "v1": 3, "grp": null})"));
    // A member of the wrong type is left out, not converted: the text "12" does not become the
    // number 12. The members around it are still read, and an array in place of an object gives an
    // empty record.
    EXPECT_EQ(song.count("id"), 0u);
    EXPECT_EQ(song.count("title"), 0u);
    EXPECT_EQ(song.count("grp"), 0u);
    EXPECT_EQ(song.at("v1"), engine::Variant(3));
    EXPECT_TRUE(BridgeData::songRecord(parse("[1, 2]")).empty());
}

// A number out of its integer's range is refused with the record, never clamped into another
// value: an id of 2^40 must not play as song 2147483647. In range, numbers still truncate.
TEST(CatalogueRecords, NumbersOutOfTheirRangeRefuseTheRecord) {
    struct Case {
        const char* json;
        const char* refusal;  // "" when the record is kept
        int id;
    };
    // The limits are tested on both sides. 2147483648 is one too many, but 2147483647.9 is kept,
    // since it truncates to the largest int. In the fourth case id is fine and grp alone refuses
    // the whole record. The lowest int is written as -2147483647 - 1 because 2147483648 does not
    // fit an int before the minus is applied.
    for (const Case& c : {
             Case{R"({"id": 1099511627776, "bpm": "120"})",
                  "\"id\" 1099511627776 is outside the range of an integer", 0},
             Case{R"({"id": -1099511627776})", "\"id\" -1099511627776 is outside the range of an integer", 0},
             Case{R"({"id": 2147483648})", "\"id\" 2147483648 is outside the range of an integer", 0},
             Case{R"({"id": 3, "grp": -2147483649})",
                  "\"grp\" -2147483649 is outside the range of an integer", 0},
             Case{R"({"id": 1.9})", "", 1},
             Case{R"({"id": -1.9})", "", -1},
             Case{R"({"id": 2147483647.9})", "", 2147483647},
             Case{R"({"id": -2147483648})", "", -2147483647 - 1},
         }) {
        SCOPED_TRACE(c.json);
        std::string refusal;
        const engine::VariantMap song = BridgeData::songRecord(parse(c.json), &refusal);
        EXPECT_EQ(refusal, c.refusal);
        if (*c.refusal != '\0') {
            EXPECT_TRUE(song.empty());
        } else {
            EXPECT_EQ(song.at("id"), engine::Variant(c.id));
        }
    }
    std::string refusal;
    EXPECT_TRUE(BridgeData::artistRecord(parse(R"({"id": 1099511627776, "artist": "a"})"), &refusal).empty());
    EXPECT_EQ(refusal, "\"id\" 1099511627776 is outside the range of an integer");
}

// A member no screen reads cannot spoil its record: beyond its range it is only left out.
TEST(CatalogueRecords, AnUnreadNumberOutOfItsRangeIsLeftOutAndTheRecordStands) {
    for (const char* key : {"music", "preview", "end", "v1", "v3"}) {
        SCOPED_TRACE(key);
        std::string refusal;
        // The first raw string ends with the quote that opens the key and the second starts with
        // the one that closes it, so music gives "music": 1e300.
        const engine::VariantMap song = BridgeData::songRecord(
            parse(std::string(R"({"id": 3, "bpm": "120", ")") + key + R"(": 1e300})"), &refusal);
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(song.at("id"), engine::Variant(3));
        EXPECT_EQ(song.count(key), 0u);
    }
    std::string refusal;
    // 4294967296 is 2^32, too large for an int, yet only the pack member goes; the same size of
    // number in id would refuse the record.
    const engine::VariantMap pack =
        BridgeData::packRecord(parse(R"({"id": 1, "pack": 4294967296})"), &refusal);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(pack.at("id"), engine::Variant(1));
    EXPECT_EQ(pack.count("pack"), 0u);
}

// An element of a server reply must hold what the screens need; each refusal says what is missing.
TEST(CatalogueRecords, AReplyElementWithoutWhatTheScreensNeedIsRefusedWithTheReason) {
    // Kept without braces so that a case can append further members before closing the object.
    const std::string song = R"("id": 1, "grp": 1, "art": 1, "pack": 1, "title": "T", "bpm": "120")";
    struct Case {
        std::string json;
        // A plain function pointer is enough because the three readers are static members with the
        // same signature.
        std::optional<engine::VariantMap> (*read)(const picojson::value&, std::string*);
        const char* why;  // "" when the record stands
    };
    // Only the first missing member is named: {} lacks artist as well, but the reason speaks of
    // id. A member of the wrong type counts as missing, as with grp given as "1". A pack needs
    // just its id, and an end out of range does not spoil a song.
    for (const Case& c : {
             Case{"{}", &BridgeData::readArtistRecord, R"(it has no "id" (a number))"},
             Case{R"({"id": 4})", &BridgeData::readArtistRecord, R"(it has no "artist" (text))"},
             Case{R"({"id": 4, "artist": "A"})", &BridgeData::readArtistRecord, ""},
             Case{"[]", &BridgeData::readArtistRecord, "it is not an object"},
             Case{"{" + song + "}", &BridgeData::readSongRecord, ""},
             Case{R"({"id": 1, "grp": 1, "art": 1, "pack": 1, "title": "T"})", &BridgeData::readSongRecord,
                  R"(it has no "bpm" (text))"},
             Case{R"({"id": 1, "grp": "1", "art": 1, "pack": 1, "title": "T", "bpm": "1"})",
                  &BridgeData::readSongRecord, R"(it has no "grp" (a number))"},
             Case{"{" + song + R"(, "end": 1e300, "release": 1})", &BridgeData::readSongRecord, ""},
             Case{R"({"grp": 1})", &BridgeData::readPackRecord, R"(it has no "id" (a number))"},
             Case{R"({"id": 2})", &BridgeData::readPackRecord, ""},
         }) {
        SCOPED_TRACE(c.json);
        std::string why;
        const std::optional<engine::VariantMap> record = c.read(parse(c.json), &why);
        EXPECT_EQ(why, c.why);
        // Value and reason exclude each other: a record is returned exactly when the reason stays
        // empty.
        EXPECT_EQ(record.has_value(), *c.why == '\0');
    }
}

}  // namespace
