// The chart tool writes its JSON itself; what it writes must be what picojson wrote for the same
// values, byte for byte, so that the output of `velnari-chart inspect` never changes.
#include "JsonWriter.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <cmath>
#include <limits>

namespace {

TEST(JsonWriter, NumbersAreWrittenAsPicojsonWritesThem) {
    // picojson prints whole numbers below 2^53 in full and other numbers with 17 significant
    // digits, so 0.1 becomes 0.10000000000000001. The list has values on both sides of that limit,
    // a negative zero, and the largest and smallest positive doubles.
    const double doubles[] = {0.0,
                              -0.0,
                              1.0,
                              -3.0,
                              2400.5,
                              0.1,
                              1.0 / 3.0,
                              133.30000305175781,
                              41666.666666666664,
                              9007199254740991.0,
                              9007199254740992.0,
                              -9007199254740994.0,
                              1e21,
                              1.5e300,
                              std::numeric_limits<double>::max(),
                              1e-5,
                              -1.25e-7,
                              std::numeric_limits<double>::denorm_min(),
                              24000000606.291012};
    for (const double d : doubles) {
        SCOPED_TRACE(d);
        JsonWriter json;
        json.value(d);
        EXPECT_EQ(json.text(), picojson::value(d).serialize());
    }
    // Integers must not pass through a double, which cannot hold the largest int64_t exactly. The
    // smallest one has no positive counterpart, so a writer that negates it first would overflow.
    for (const int64_t i : {int64_t{0}, int64_t{-1}, int64_t{9600}, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max()}) {
        SCOPED_TRACE(i);
        JsonWriter json;
        json.value(i);
        EXPECT_EQ(json.text(), picojson::value(i).serialize());
    }
    JsonWriter json;
    // JSON has no NaN or infinity and picojson refuses to make a value of them, so the expected
    // text is written out here.
    json.beginArray().value(std::nan("")).value(-INFINITY).null().endArray();
    EXPECT_EQ(json.text(), "[null,null,null]");
}

TEST(JsonWriter, TextIsEscapedAsPicojsonEscapesIt) {
    std::string every;
    // Every byte but zero, including those above 127 that are not valid UTF-8 in this order. The
    // counter is an int because a char could not reach 256.
    for (int c = 1; c < 256; ++c) {
        every.push_back(static_cast<char>(c));
    }
    for (const std::string& text :
         {every, std::string("#BPM 'a\"b\\c/d'"), std::string("テスト"), std::string()}) {
        JsonWriter json;
        json.value(text);
        EXPECT_EQ(json.text(), picojson::value(text).serialize());
    }
}

TEST(JsonWriter, ObjectsAndArraysNestWithCommasBetweenTheirMembers) {
    JsonWriter json;
    // The keys are given in alphabetical order because picojson keeps an object's members sorted,
    // and the texts could not match otherwise. An empty array comes first to show that the next
    // key still gets its comma.
    json.beginObject().key("a").beginArray().endArray().key("b").beginArray();
    json.beginObject().key("line").value(int64_t{3}).key("message").value("x").endObject();
    // Closing a nested object or array must bring back the comma state of the one around it. The
    // whole text is {"a":[],"b":[{"line":3,"message":"x"},{},1,[0.5]],"c":2}.
    json.beginObject().endObject().value(int64_t{1}).beginArray().value(0.5).endArray();
    json.endArray().key("c").value(int64_t{2}).endObject();

    picojson::object first;
    first["line"] = picojson::value(int64_t{3});
    first["message"] = picojson::value("x");
    picojson::array b{picojson::value(first), picojson::value(picojson::object()),
                      picojson::value(int64_t{1}), picojson::value(picojson::array{picojson::value(0.5)})};
    picojson::object root;
    root["a"] = picojson::value(picojson::array());
    root["b"] = picojson::value(b);
    root["c"] = picojson::value(int64_t{2});
    EXPECT_EQ(json.text(), picojson::value(root).serialize());
}

}  // namespace

namespace {

// The layout a person reads: a member or element a line, two spaces a level; what is inside a
// text is left as it is, braces, commas, colons and escaped quotes included.
TEST(JsonIndent, LaysCompactJsonOutLineByLine) {
    struct Case {
        const char* compact;
        const char* indented;
    };
    // Empty objects and arrays stay on one line, even as members. In the last case an escaped
    // quote must not end the text, while the quote after an escaped backslash must.
    for (const Case c : {
             Case{"{}", "{}"},
             Case{"[]", "[]"},
             Case{"{\"a\":1}", "{\n  \"a\": 1\n}"},
             Case{"{\"a\":[],\"b\":{}}", "{\n  \"a\": [],\n  \"b\": {}\n}"},
             Case{"[1,[2,3]]", "[\n  1,\n  [\n    2,\n    3\n  ]\n]"},
             Case{"{\"t\":\"{a, b: [c]}\",\"q\":\"say \\\"hi\\\", \\\\\"}",
                  "{\n  \"t\": \"{a, b: [c]}\",\n  \"q\": \"say \\\"hi\\\", \\\\\"\n}"},
         }) {
        SCOPED_TRACE(c.compact);
        EXPECT_EQ(JsonWriter::indent(c.compact), c.indented);
    }
}

}  // namespace
