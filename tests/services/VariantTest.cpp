/*
 * Checks the value type through its public readers: which kind a value reports, what each scalar
 * reads as in the other kinds, and how containers nest, compare and change kind. The first two
 * tests run tables of cases, where one row holds a value and everything expected of it. The later
 * ones take the edges singly: out-of-range numbers, digits kept in text, and reading a container
 * that is not there.
 */
#include "engine/Variant.h"

#include <gtest/gtest.h>

#include <limits>

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

namespace {

// An integer too wide for 32 bits, such as 2 to the power 40, must still be the same Integer kind
// as 7. A boolean is not a number here, although the next test reads it as 1 or 0.
TEST(Variant, KeepsTheKindItWasMadeWith) {
    struct Case {
        Variant value;
        Variant::Type type;
        bool number;
    };
    for (const Case& c :
         {Case{Variant(), Variant::Type::Null, false}, Case{Variant(7), Variant::Type::Integer, true},
          Case{Variant(int64_t{1} << 40), Variant::Type::Integer, true},
          Case{Variant(2.5f), Variant::Type::Float, true}, Case{Variant(2.5), Variant::Type::Double, true},
          Case{Variant(true), Variant::Type::Boolean, false},
          Case{Variant("text"), Variant::Type::String, false},
          Case{Variant(VariantMap{}), Variant::Type::Map, false},
          Case{Variant(VariantList{}), Variant::Type::List, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.isNumber(), c.number);
        EXPECT_EQ(c.value.isNull(), c.type == Variant::Type::Null);
    }
}

TEST(Variant, ConvertsBetweenScalars) {
    struct Case {
        Variant value;
        int64_t asInt;
        double asDouble;
        bool asBool;
        std::string asString;
    };
    // Text counts as true unless it is empty, "0" or "false", so "abc" is true while its number is
    // 0. Leading space and a plus sign are skipped for numbers, yet the text itself comes back
    // unchanged.
    for (const Case& c : {
             Case{Variant(), 0, 0.0, false, ""},
             Case{Variant(42), 42, 42.0, true, "42"},
             Case{Variant(-3), -3, -3.0, true, "-3"},
             Case{Variant(0), 0, 0.0, false, "0"},
             Case{Variant(2.75), 2, 2.75, true, "2.75"},
             Case{Variant(-2.75), -2, -2.75, true, "-2.75"},  // toward zero
             Case{Variant(0.5f), 0, 0.5, true, "0.5"},
             Case{Variant(true), 1, 1.0, true, "true"},
             Case{Variant(false), 0, 0.0, false, "false"},
             Case{Variant("123"), 123, 123.0, true, "123"},
             Case{Variant(" +17"), 17, 17.0, true, " +17"},
             Case{Variant("4.9"), 4, 4.9, true, "4.9"},
             Case{Variant("1e3"), 1000, 1000.0, true, "1e3"},
             Case{Variant("9876543210123"), 9876543210123, 9876543210123.0, true, "9876543210123"},
             Case{Variant("abc"), 0, 0.0, true, "abc"},
             Case{Variant("0"), 0, 0.0, false, "0"},
             Case{Variant("false"), 0, 0.0, false, "false"},
             Case{Variant(""), 0, 0.0, false, ""},
             Case{Variant(VariantList{Variant(1)}), 0, 0.0, false, ""},
         }) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.asInt64(), c.asInt);
        // The narrow reader is expected to keep the low 32 bits, not to clamp: 9876543210123
        // becomes -1881570677.
        EXPECT_EQ(c.value.asInt(), static_cast<int>(c.asInt));
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
}

// Casting a double outside the range of int64_t is undefined in C++, so the conversion has to test
// the range first. Text with too many digits follows the same limit.
TEST(Variant, HugeAndNotANumberClampInsteadOfOverflowing) {
    EXPECT_EQ(Variant(1e300).asInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Variant(-1e300).asInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Variant(std::numeric_limits<double>::quiet_NaN()).asInt64(), 0);
    EXPECT_EQ(Variant("99999999999999999999999").asInt64(), std::numeric_limits<int64_t>::max());
}

// Seventeen significant digits are enough to bring any double back exactly; fewer could return a
// neighbouring value.
TEST(Variant, DoublesKeepEveryDigitAsText) {
    EXPECT_EQ(Variant(0.1).asString(), "0.10000000000000001");
    EXPECT_DOUBLE_EQ(Variant(Variant(0.1).asString()).asDouble(), 0.1);
}

TEST(Variant, MapsAndListsNestAndCompare) {
    VariantMap record{{"mid", 12}, {"score", "987654"}, {"tags", VariantList{Variant("a"), Variant(2)}}};
    const Variant value(record);
    EXPECT_EQ(value.asMap().at("mid").asInt(), 12);
    EXPECT_EQ(value.asMap().at("score").asInt64(), 987654);
    EXPECT_EQ(value.asMap().at("tags").asList().size(), 2u);
    EXPECT_EQ(value.asMap().at("tags").asList()[1], Variant(2));
    EXPECT_EQ(value, Variant(record));
    // The value made earlier must hold its own copy, so this change is not seen through it.
    record["mid"] = 13;
    EXPECT_FALSE(value == Variant(record));
    EXPECT_FALSE(Variant(1) == Variant(1.0));  // kinds differ
}

TEST(Variant, ReadingTheWrongContainerGivesAnEmptyOne) {
    // Being const, this picks the readers that cannot change the value, so it stays an integer.
    const Variant number(5);
    EXPECT_TRUE(number.asMap().empty());
    EXPECT_TRUE(number.asList().empty());
    Variant turned(5);
    turned.asList().push_back(Variant("x"));  // the mutable reader makes it a list
    EXPECT_EQ(turned.type(), Variant::Type::List);
    EXPECT_EQ(turned.asList().size(), 1u);
    // Asking for a map replaces the list in turn; only a reader of the matching kind leaves the
    // content alone, as the size check above shows.
    turned.asMap()["k"] = true;
    EXPECT_EQ(turned.type(), Variant::Type::Map);
    EXPECT_TRUE(turned.asMap().at("k").asBool());
}

}  // namespace
