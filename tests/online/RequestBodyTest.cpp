/*
 * Follows a request from its fields to the bytes a server receives. getJsonData() gives the
 * identity block from the shared BridgeData, a test adds its own fields, jsonBody() turns them
 * into text, and postJson() sends that text. Two tests compare the text alone; the last one posts
 * it to a loopback server and looks at what arrived. BridgeData is one object for the whole
 * process, so it is reset before and after each test.
 */
#include <gtest/gtest.h>

#include "../services/TempDir.h"
#include "LoopbackServer.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/HttpResponse.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {

picojson::value text(const std::string& s) {
    return picojson::value(s);
}

class RequestBodyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        // The cookie file lies in the writable directory, so the path is set before the first
        // request.
        engine::FileUtils::instance().setWritablePath(dir.path());
        bridge->resetForTesting();
        bridge->setServerUrl(server.url());
    }
    void TearDown() override {
        // The client is shut down while the server is still up: the members are destroyed after
        // TearDown().
        engine::HttpClient::getInstance()->shutdown();
        bridge->resetForTesting();
    }

    TempDir dir;
    LoopbackServer server{[](httplib::Server& s) {
        s.Post(R"(/php/.*)",
               [](const httplib::Request&, httplib::Response& r) { r.set_content("[]", "text/plain"); });
    }};
    BridgeData* bridge = BridgeData::sharedData();
};

TEST_F(RequestBodyTest, TheIdentityBlockIsThePlayerNumberAndTheSessionCodeAsText) {
    EXPECT_EQ(Vornix::jsonBody(Vornix::getJsonData()), R"({"code":"0","player":"0"})");
    // 2^64 - 1 is beyond what a double holds exactly; as text it keeps all 20 digits.
    bridge->setPlayerNumber(18446744073709551615u);
    bridge->setSessionCode("aB3dE5gH7jK9mN1p");
    EXPECT_EQ(Vornix::jsonBody(Vornix::getJsonData()),
              R"({"code":"aB3dE5gH7jK9mN1p","player":"18446744073709551615"})");
}

TEST_F(RequestBodyTest, BodiesAreCompactWithKeysInByteOrderAndEveryValueText) {
    // Upper case sorts before lower case, and "_" (0x5f) between them; escapes as JSON needs.
    picojson::object fields;
    fields["name"] = text("a \"quoted\"\\ name\n");
    fields["Zed"] = text("1");
    fields["a_b"] = text("2");
    fields["aB"] = text("3");
    fields["ja"] = text("\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(Vornix::jsonBody(fields),
              "{\"Zed\":\"1\",\"aB\":\"3\",\"a_b\":\"2\",\"ja\":\"\xe6\x97\xa5\xe6\x9c\xac\","
              "\"name\":\"a \\\"quoted\\\"\\\\ name\\n\"}");
}

TEST_F(RequestBodyTest, ARequestGoesToThePhpUrlAsAPostOfExactlyItsBody) {
    bridge->setPlayerNumber(7);
    bridge->setSessionCode("s3ss10nC0de00000");
    // The ranking query of music 12 at difficulty 2: code, diff, mid, player, room.
    picojson::object fields = Vornix::getJsonData();
    // Added out of order; the object sorts its keys, which gives the order in the body below.
    fields["mid"] = text(std::to_string(12));
    fields["diff"] = text(std::to_string(2));
    fields["room"] = text(std::to_string(0));
    int replies = 0;
    std::string tag;
    // The test keeps its own reference to the owner until the reply has been delivered. The
    // callback writes to locals of this test, so the delivery has to happen before they go out of
    // scope.
    auto* owner = new engine::Ref();
    Vornix::postJson("getRanking.php", "GetRanking", fields, owner,
                     [&](engine::HttpClient*, engine::HttpResponse* response) {
                         ++replies;
                         tag = response->getHttpRequest()->getTag();
                     });
    engine::HttpClient::getInstance()->deliverResponses(true);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(tag, "GetRanking");
    owner->release();

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/php/getRanking.php");
    EXPECT_EQ(seen[0].body, R"({"code":"s3ss10nC0de00000","diff":"2","mid":"12","player":"7","room":"0"})");
    EXPECT_FALSE(seen[0].hasHeader("Content-Type"));
    // Cookies are on, in the client's file of the writable directory.
    EXPECT_EQ(engine::HttpClient::getInstance()->getCookieFilename(), dir.path() + "cookies.txt");
}

}  // namespace
