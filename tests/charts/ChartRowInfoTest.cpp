/*
 * Checks the text form of chart rows in both directions against one table of hand-made pairs. Each
 * pair is formatted and then parsed back, so a field written and read at the same wrong offset
 * still fails against the fixed text. Separate tests cover values too wide for their place and
 * texts that must be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "charts/ChartRowInfo.h"
#include "shared/GameTerms.h"

namespace {

using Info = ChartRowInfo;

// Each text worked out by hand from the row layouts: type, valid flag, then the fields zero-padded to
// their widths.
struct Case {
    // Fields a row does not name keep their defaults and take part in the comparison after
    // parsing.
    Info info;
    std::string text;
};

// The first note row splits as 3, 1, 000, 002, 004, 0, 1, 01, 000: type, valid flag, bar,
// position, split, side, line, kind and pair number.
const Case kRows[] = {
    {{.type = Info::kHeader, .measureCount = 5, .songId = 7}, "0100507"},
    {{.type = Info::kHeader, .measureCount = 256, .songId = 123}, "01256123"},
    {{.type = Info::kBar, .barIndex = 0, .numerator = 3, .denominator = 4}, "110000304"},
    {{.type = Info::kBar, .barIndex = 12, .numerator = 13, .denominator = 16}, "110121316"},
    {{.type = Info::kTempo, .barIndex = 0, .position = 0, .split = 0}, "21000000000"},
    {{.type = Info::kTempo, .barIndex = 255, .position = 1, .split = 8}, "21255001008"},
    {{.type = Info::kNote,
      .barIndex = 0,
      .position = 2,
      .split = 4,
      .side = 0,
      .line = 1,
      .kind = terms::kTap},
     "310000020040101000"},
    {{.type = Info::kNote,
      .barIndex = 3,
      .position = 4,
      .split = 8,
      .side = 1,
      .line = 5,
      .kind = terms::kHoldStart,
      .pairNo = 15},
     "310030040081506015"},
    {{.type = Info::kNote,
      .valid = false,
      .barIndex = 9,
      .position = 999,
      .split = 999,
      .line = 3,
      .kind = 7},
     "300099999990307000"},
};

TEST(ChartRowInfo, FormatsEachRowTypeAtItsOffsets) {
    for (const Case& c : kRows) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.info.format(), c.text);
    }
}

TEST(ChartRowInfo, ParsesWhatItFormats) {
    for (const Case& c : kRows) {
        SCOPED_TRACE(c.text);
        const std::optional<Info> back = Info::parse(c.text);
        // Reading an empty optional below would be undefined, so a refused row ends the test here.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.info);
        EXPECT_EQ(back->format(), c.text);
    }
}

TEST(ChartRowInfo, FieldsWiderThanTheirPlaceTakeMoreDigits) {
    // As "%02i" prints it: a song id of 1234 takes four places, and reads back whole.
    const Info header{.type = Info::kHeader, .measureCount = 1, .songId = 1234};
    // The song id is the last field, so its extra digits shift no other field and the parser can
    // take everything after the measure count.
    EXPECT_EQ(header.format(),
              "01001"
              "1234");
    EXPECT_EQ(Info::parse("010011234")->songId, 1234);
    // The minus sign counts towards the width of three, giving -01. The outer parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((Info{.type = Info::kBar, .barIndex = -1, .numerator = 4, .denominator = 4}.format()),
              "11-010404");
}

TEST(ChartRowInfo, RefusesTextThatIsNoRow) {
    // Besides unknown types and stray letters, the list holds rows one character short of their
    // full width: 17 of 18 for a note, 8 of 9 for a bar, 10 of 11 for a tempo.
    for (const char* text : {"", "3", "41000", "x1000", "3x0000020040101000", "31000002004010100",
                             "3100000200401010a0", "11000030", "2100000000", "010"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Info::parse(text).has_value());
    }
    // A header needs only its measure count: the loader takes nothing else from it.
    const std::optional<Info> bare = Info::parse("01005");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->measureCount, 5);
    EXPECT_EQ(bare->songId, 0);
}

}  // namespace
