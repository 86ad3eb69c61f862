/*
 * Checks how a server's answer is accepted, in three stages: whether the exchange succeeded,
 * whether the body is usable JSON of the shape asked for, and whether a single field converts to
 * the type wanted. Responses are built in memory by response(), so the transfer's result, the
 * status and the body can be combined freely. A refusal shows as false or as an empty optional.
 */
#include "shared/ServerReply.h"

#include <gtest/gtest.h>

#include "engine/HttpRequest.h"
#include "engine/HttpResponse.h"

namespace {

// A response as the client hands it over, without a network.
engine::RefPtr<engine::HttpResponse> response(bool completed, long status, const std::string& body) {
    // No request stands behind the response. The completion flag and the status are set apart, so
    // a failed transfer can carry status 200.
    auto r = engine::adopt(new engine::HttpResponse(nullptr));
    r->setSucceed(completed);
    r->setResponseCode(status);
    r->setResponseData(body);
    return r;
}

// The range is tested at its edges: 200 and 299 pass, 199 and 300 do not. A 200 on a transfer that
// did not complete fails too.
TEST(ServerReply, OnlyACompletedExchangeWithA2xxStatusSucceeds) {
    struct Case {
        bool completed;
        long status;
        bool succeeded;
    };
    for (const Case c :
         {Case{true, 200, true}, Case{true, 201, true}, Case{true, 299, true}, Case{false, 200, false},
          Case{false, 0, false}, Case{true, 199, false}, Case{true, 300, false}, Case{true, 404, false},
          Case{true, 429, false}, Case{true, 503, false}}) {
        SCOPED_TRACE(std::to_string(c.completed) + " " + std::to_string(c.status));
        // The temporary response lives to the end of the whole expression, so the raw pointer
        // stays valid during the call.
        EXPECT_EQ(ServerReply::succeeded(response(c.completed, c.status, "{\"id\":\"1\"}").get()),
                  c.succeeded);
    }
    EXPECT_FALSE(ServerReply::succeeded(nullptr));
}

TEST(ServerReply, TheBodyMustBeWholeJsonOfTheExpectedShapeAndNotFourBytes) {
    using Shape = ServerReply::Shape;
    struct Case {
        const char* why;
        bool completed;
        long status;
        std::string body;
        Shape shape;
        bool good;
    };
    // The length rule holds whatever the content: "{  }" and "[12]" parse and have the right
    // shape, yet their four bytes get them refused. 1e999 is too large for a double, and one such
    // number refuses the whole reply although its field is never asked for.
    const Case cases[] = {
        {"an object", true, 200, R"({"id":12})", Shape::Object, true},
        {"an array", true, 200, R"([{"id":1},{"id":2}])", Shape::Array, true},
        {"white space around it", true, 200, " {\"id\":1}\r\n", Shape::Object, true},
        {"the transfer failed", false, 0, R"({"id":12})", Shape::Object, false},
        {"refused with 403", true, 403, R"({"id":12})", Shape::Object, false},
        {"overloaded: 503", true, 503, R"([{"id":1}])", Shape::Array, false},
        {"a bare null", true, 200, "null", Shape::Object, false},
        {"four bytes that are an object", true, 200, "{  }", Shape::Object, false},
        {"four bytes that are an array", true, 200, "[12]", Shape::Array, false},
        {"empty", true, 200, "", Shape::Object, false},
        {"not JSON", true, 200, "<html>busy</html>", Shape::Object, false},
        {"JSON with more after it", true, 200, R"({"id":1}{"id":2})", Shape::Object, false},
        {"cut short", true, 200, R"([{"id":1},)", Shape::Array, false},
        {"an array where an object belongs", true, 200, R"([{"id":12}])", Shape::Object, false},
        {"an object where an array belongs", true, 200, R"({"id":12})", Shape::Array, false},
        {"a number", true, 200, "12345", Shape::Object, false},
        {"a number beyond a double", true, 200, R"([{"id":1e999}])", Shape::Array, false},
        {"a negative one", true, 200, R"({"id":-1e999})", Shape::Object, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ServerReply::read(response(c.completed, c.status, c.body).get(), c.shape).has_value(),
                  c.good);
    }
}

TEST(ServerReply, NumbersAreTruncatedTowardZeroAndRefusedWhenTheyDoNotFit) {
    // The response is gone after this statement, so the object read below must not depend on it.
    const auto reply = ServerReply::object(response(true, 200, R"({
        "a": 12.9, "b": -12.9, "c": 1e30, "d": "12", "e": 2147483647, "f": 2147483648,
        "g": 9007199254740993, "h": 18446744073709551616, "i": -1, "j": 0.5, "k": true,
        "l": -2147483648, "m": -2147483649, "n": 1.8e19
    })")
                                               .get());
    ASSERT_TRUE(reply);
    const picojson::object& o = *reply;
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "a"), 12);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "b"), -12);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "c"), std::nullopt);
    EXPECT_EQ(ServerReply::integer<uint64_t>(o, "c"), std::nullopt);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "d"), std::nullopt);  // text is not a number
    // 2^31 - 1 is the largest int32_t; one more is refused there but fits in a uint64_t.
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "e"), 2147483647);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "f"), std::nullopt);
    EXPECT_EQ(ServerReply::integer<uint64_t>(o, "f"), 2147483648u);
    // Beyond a double's 53 bits, whole numbers are still read exactly.
    EXPECT_EQ(ServerReply::integer<uint64_t>(o, "g"), 9007199254740993u);
    EXPECT_EQ(ServerReply::integer<uint64_t>(o, "h"), std::nullopt);  // 2^64
    EXPECT_EQ(ServerReply::integer<uint64_t>(o, "i"), std::nullopt);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "i"), -1);
    // 0.5 truncates to 0, which is a value and not a refusal.
    EXPECT_EQ(ServerReply::integer<uint64_t>(o, "j"), 0u);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "k"), std::nullopt);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "l"), -2147483647 - 1);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "m"), std::nullopt);
    // 1.8e19 is above the signed 64-bit range but below 2^64, about 1.845e19, so it fits.
    EXPECT_EQ(ServerReply::integer<uint64_t>(o, "n"), 18000000000000000000u);
    EXPECT_EQ(ServerReply::integer<int32_t>(o, "missing"), std::nullopt);
    EXPECT_EQ(ServerReply::text(o, "d"), "12");
    // Nothing is converted between kinds: a number is not text, and number() gives 12.9
    // untruncated.
    EXPECT_EQ(ServerReply::text(o, "a"), std::nullopt);
    EXPECT_EQ(ServerReply::number(o, "a"), 12.9);
}

}  // namespace
