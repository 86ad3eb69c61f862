/*
 * Exercises the HTTP client against a small server on the loopback interface. A test builds a
 * request whose callback copies the response into a Reply, sends it, and then calls
 * deliverResponses, which runs the callback on the test's own thread. The server records what it
 * received, so both ends of an exchange can be checked. The client is one shared instance, so its
 * timeouts, cookie file and pending requests carry over from test to test unless the fixture puts
 * them back.
 */
#include "engine/HttpClient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../services/TempDir.h"
#include "LoopbackServer.h"
#include "engine/FileUtils.h"
#include "engine/HttpRequest.h"
#include "engine/HttpResponse.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

// What one reply looked like when its callback ran.
struct Reply {
    bool called = false;
    bool succeeded = false;
    // No exchange reports -1: a failed one gives 0, so -1 shows that the callback did not run.
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    std::thread::id thread;
};

void routes(httplib::Server& s) {
    // Answers 201 and not the usual 200, so a test can tell that the status came from this
    // handler.
    s.Post("/echo", [](const httplib::Request& q, httplib::Response& r) {
        r.status = 201;
        r.set_content(q.body, "application/octet-stream");
    });
    s.Get("/status/404", [](const httplib::Request&, httplib::Response& r) {
        r.status = 404;
        r.set_content("no such page", "text/plain");
    });
    s.Get("/status/503", [](const httplib::Request&, httplib::Response& r) {
        r.status = 503;
        r.set_content("busy", "text/plain");
    });
    s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& r) {
        r.set_header("Set-Cookie", "session=abc123; Path=/");
        r.set_content("set", "text/plain");
    });
    // Sends the request's Cookie header back as the body, which shows a test what the client sent.
    // Without the header the body is empty.
    s.Get("/cookie", [](const httplib::Request& q, httplib::Response& r) {
        r.set_content(q.get_header_value("Cookie"), "text/plain");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
        // Five times the 300 ms limit that the timeout test sets, so a loaded machine does not
        // blur the result.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        r.set_content("late", "text/plain");
    });
    s.Get("/huge", [](const httplib::Request&, httplib::Response& r) {
        // One byte over the limit, the smallest body that must be refused.
        r.set_content(std::string(HttpClient::kMaxResponseBytes + 1, 'x'), "text/plain");
    });
}

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running against a server that did not
        // start.
        ASSERT_TRUE(server.ok());
        // The client's default cookie file is placed under the writable path, so this keeps it
        // inside the test's own directory.
        engine::FileUtils::instance().setWritablePath(dir.path());
    }
    void TearDown() override {
        // Comes first, because replies still on their way hold references to local variables of
        // the test body, which are gone by now.
        client->shutdown();
        client->setTimeouts(HttpClient::kConnectTimeoutMs, HttpClient::kTotalTimeoutMs);
        // Changing the file makes the client forget its cookies. Without it the session of a
        // cookie test would be sent along in the next test, and the first one expects no Cookie
        // header.
        client->enableCookies(dir.path() + "unused-cookies.txt");
    }

    // A request whose reply is written into `into`.
    engine::RefPtr<HttpRequest> request(const std::string& url, Reply& into,
                                        HttpRequest::Type type = HttpRequest::Type::Get) {
        auto r = engine::adopt(new HttpRequest());
        r->setUrl(url);
        r->setRequestType(type);
        // Captures the Reply by reference, so it must live until the reply is delivered or dropped
        // by shutdown().
        r->setResponseCallback([&into](HttpClient*, HttpResponse* response) {
            into.called = true;
            into.succeeded = response->isSucceed();
            into.code = response->getResponseCode();
            into.body = response->getResponseData();
            into.error = response->getErrorBuffer();
            into.tag = response->getHttpRequest()->getTag();
            into.thread = std::this_thread::get_id();
        });
        return r;
    }
    // Sends; the client keeps the request until its reply is delivered.
    void send(const engine::RefPtr<HttpRequest>& r) { client->send(r); }
    // Sends and waits in one call. The local Reply is complete before it is returned only because
    // deliverResponses(true) waits for the reply.
    Reply fetch(const std::string& url) {
        Reply reply;
        send(request(url, reply));
        client->deliverResponses(true);
        return reply;
    }

    // Members are destroyed in reverse order, so the server stops before its directory goes. The
    // client is only a pointer to the shared instance and is not owned here.
    TempDir dir;
    LoopbackServer server{routes};
    HttpClient* client = HttpClient::getInstance();
};

TEST_F(HttpClientTest, APostBodyArrivesUnchangedWithNoHeaderOfItsTypeAndTheReplyComesAtTheNextFrame) {
    // The length is given because the body holds a zero byte: 11 bytes of JSON, the zero and
    // "tail" make 16. Without it the string would end after the JSON.
    const std::string body = std::string("{\"a\":\"\xe6\x97\xa5\"}\0tail", 16);
    Reply reply;
    const engine::RefPtr<HttpRequest> r = request(server.url() + "echo", reply, HttpRequest::Type::Post);
    r->setRequestData(body);
    r->setTag("Echo");
    send(r);
    // Nothing is delivered between frames: only the frame's call runs the callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reply.called);
    // A request counts as pending until its callback has been run, even if the server has already
    // answered.
    EXPECT_EQ(client->pendingCount(), 1u);
    EXPECT_EQ(client->deliverResponses(true), 1u);

    ASSERT_TRUE(reply.called);
    EXPECT_EQ(reply.thread, std::this_thread::get_id());
    EXPECT_TRUE(reply.succeeded);
    EXPECT_EQ(reply.code, 201);
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(reply.tag, "Echo");
    EXPECT_EQ(client->pendingCount(), 0u);
    const std::vector<LoopbackServer::Seen> seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/echo");
    EXPECT_EQ(seen[0].body, body);
    // The client must not add headers the caller did not ask for: a guessed type for the body, or
    // an Expect that makes it wait for the server's go-ahead.
    EXPECT_FALSE(seen[0].hasHeader("Content-Type"));
    EXPECT_FALSE(seen[0].hasHeader("Expect"));
    EXPECT_FALSE(seen[0].hasHeader("Cookie"));
}

TEST_F(HttpClientTest, AStatusIsGivenAsItCameAndTheExchangeStillCountsAsCompleted) {
    for (const long status : {404L, 503L}) {
        SCOPED_TRACE(status);
        const Reply reply = fetch(server.url() + "status/" + std::to_string(status));
        ASSERT_TRUE(reply.called);
        // isSucceed() tells whether the exchange was completed, not whether the server was
        // content. Callers have to look at the code as well.
        EXPECT_TRUE(reply.succeeded);
        EXPECT_EQ(reply.code, status);
        EXPECT_EQ(reply.error, "");
    }
}

TEST_F(HttpClientTest, RepliesComeInTheOrderTheirRequestsWereSent) {
    std::string order;
    // The three answers have different codes, so the collected string shows the order.
    for (const char* path : {"status/503", "echo", "status/404"}) {
        auto r = engine::adopt(new HttpRequest());
        r->setUrl(server.url() + path);
        // The server knows /echo only as a POST; a GET would not bring the 201.
        r->setRequestType(std::string(path) == "echo" ? HttpRequest::Type::Post : HttpRequest::Type::Get);
        r->setResponseCallback([&order](HttpClient*, HttpResponse* response) {
            order += std::to_string(response->getResponseCode()) + " ";
        });
        send(r);
    }
    EXPECT_EQ(client->deliverResponses(true), 3u);
    EXPECT_EQ(order, "503 201 404 ");
}

TEST_F(HttpClientTest, AReplyForAnOwnerThatHasGoneIsDroppedWithoutTouchingIt) {
    struct Screen : engine::Ref {
        int replies = 0;
    };
    auto* gone = new Screen();
    auto* staying = new Screen();
    for (Screen* owner : {gone, staying}) {
        auto r = engine::adopt(new HttpRequest());
        r->setUrl(server.url() + "status/404");
        // The owner is handed over beside the callback, so the client can tell that it has gone.
        // The lambda's own raw pointer could not show that.
        r->setResponseCallback(owner, [owner](HttpClient*, HttpResponse*) { ++owner->replies; });
        send(r);
    }
    gone->release();  // deleted: a call into it would be a use after free (AddressSanitizer)
    // Both replies are counted as delivered, though only one callback runs.
    EXPECT_EQ(client->deliverResponses(true), 2u);
    EXPECT_EQ(staying->replies, 1);
    staying->release();
}

TEST_F(HttpClientTest, CookiesAreSentBackAndKeptInAnOwnerOnlyFileForLaterRuns) {
    const std::string jar = dir.path() + "cookies.txt";
    client->enableCookies();
    EXPECT_EQ(client->getCookieFilename(), jar);
    ASSERT_TRUE(fetch(server.url() + "set-cookie").succeeded);
    EXPECT_EQ(fetch(server.url() + "cookie").body, "session=abc123");

    struct stat st {};
    // The file is looked at right after the replies, so the client must have written it by the
    // time they are delivered.
    ASSERT_EQ(::stat(jar.c_str(), &st), 0);
    // The mask leaves the permission bits. 0600 lets only the owner read the file, which holds the
    // session.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(jar);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("abc123"), std::string::npos);

    // Another file forgets them; the first one brings them back as a new run would read it.
    client->enableCookies(dir.path() + "other.txt");
    EXPECT_EQ(fetch(server.url() + "cookie").body, "");
    client->enableCookies(jar);
    EXPECT_EQ(fetch(server.url() + "cookie").body, "session=abc123");
}

TEST_F(HttpClientTest, AServerThatIsNotThereOrTooSlowOrTooLargeEndsInAFailedResponse) {
    std::string closed;
    {
        // Started only to obtain a port, then destroyed, so that nothing listens at the address
        // any more.
        LoopbackServer gone{routes};
        closed = gone.url();
    }
    const Reply refused = fetch(closed + "cookie");
    ASSERT_TRUE(refused.called);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.code, 0);
    // rfind with position 0 tests for a prefix; the detail in the brackets is left open.
    EXPECT_EQ(refused.error.rfind("the server cannot be reached (", 0), 0u) << refused.error;

    client->setTimeouts(1000, 300);
    const Reply slow = fetch(server.url() + "slow");
    ASSERT_TRUE(slow.called);
    EXPECT_FALSE(slow.succeeded);
    EXPECT_EQ(slow.error.rfind("timed out after 0.3 s (", 0), 0u) << slow.error;

    // The normal limits come back first, or the large reply might fail by the 300 ms timeout and
    // not by its size.
    client->setTimeouts(HttpClient::kConnectTimeoutMs, HttpClient::kTotalTimeoutMs);
    const Reply huge = fetch(server.url() + "huge");
    ASSERT_TRUE(huge.called);
    EXPECT_FALSE(huge.succeeded);
    // The part already received is not handed on, so a caller never sees a cut-off body.
    EXPECT_EQ(huge.body, "");
    EXPECT_EQ(huge.error, "the reply is larger than the limit of 16 MiB");
}

TEST_F(HttpClientTest, TheTemporaryCookieFileOfAKilledRunIsRemovedWhenTheCookiesAreFirstUsed) {
    // A process that has ended: its number names the leftover as a killed writer's would.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // The child leaves by _exit, which skips the exit handlers and does not write out output
    // buffers copied from the test process.
    if (gone == 0) {
        ::_exit(0);
    }
    // Until it is waited for, an ended child still occupies its process number and would look
    // alive to a check by number.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string jar = dir.path() + "cookies.txt";
    const std::string leftover = jar + ".tmp." + std::to_string(gone) + ".0";
    // Carries this process's own number, which is certainly alive, so the cleanup has to leave it
    // alone.
    const std::string live = jar + ".tmp." + std::to_string(::getpid()) + ".7";  // a writer at work
    for (const std::string& file : {leftover, live}) {
        std::ofstream(file) << "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc123\n";
    }
    client->enableCookies();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(live));
}

TEST_F(HttpClientTest, PlainHttpReachesOnlyLoopbackAndNamedServersAndNoOtherSchemeIsFetched) {
    // Every address here is refused before anything is sent, or is the test's own server: no
    // packet leaves the machine. The IPv4-mapped form of 127.0.0.1 does not count as a loopback
    // name, so it stands for a server the player names.
    const std::string port = std::to_string(server.port());
    const std::string mapped = "http://[::ffff:127.0.0.1]:" + port;
    // Two of the cases below begin with this very text and then run on, so comparing by prefix
    // would wrongly let them through.
    client->allowPlainHttp("http://192.0.2.7");
    struct Case {
        std::string url;
        bool refused;
    };
    for (const Case& c : {Case{"http://example.com/php/login.php", true}, Case{"http://192.0.2.70/", true},
                          Case{"http://192.0.2.7.example.org/", true}, Case{"ftp://127.0.0.1/", true},
                          Case{"file:///etc/passwd", true}, Case{"no address at all", true},
                          Case{mapped + "/status/404", true}}) {
        SCOPED_TRACE(c.url);
        Reply reply;
        send(request(c.url, reply));
        // A refusal needs no network: it is there at once.
        client->deliverResponses(false);
        ASSERT_TRUE(reply.called);
        EXPECT_FALSE(reply.succeeded);
        EXPECT_EQ(reply.code, 0);
        // There are three wordings, for a plain address that is not allowed, a foreign scheme and
        // a text that is no address; any of them will do.
        const bool sawRefusal = reply.error.find("refused for") != std::string::npos ||
                                reply.error.find("only http and https") != std::string::npos ||
                                reply.error.find("not a web address") != std::string::npos;
        EXPECT_TRUE(sawRefusal) << reply.error;
    }
    // The mapped address does lead to this server, so an empty list proves that the refusal came
    // before sending.
    EXPECT_TRUE(server.seen().empty());
    client->allowPlainHttp(mapped);
    for (const std::string& url : {mapped + "/status/404", "http://localhost:" + port + "/status/404",
                                   "http://127.0.0.1:" + port + "/status/404"}) {
        const Reply reply = fetch(url);
        EXPECT_EQ(reply.code, 404) << url << ": " << reply.error;
    }
}

TEST_F(HttpClientTest, HttpsIsVerifiedAgainstTheSystemsCertificates) {
    const std::string cert = dir.path() + "cert.pem";
    const std::string key = dir.path() + "key.pem";
    // Makes a certificate signed with its own key. -nodes leaves the key without a passphrase and
    // -subj answers the questions about the name, so the command runs without input.
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key + " -out " +
        cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl is needed (scripts/setup-deps)";
    LoopbackServer tls{routes, cert, key};
    ASSERT_TRUE(tls.ok());
    // A certificate nobody vouches for: the exchange fails before anything is sent.
    const Reply reply = fetch(tls.url() + "status/404");
    ASSERT_TRUE(reply.called);
    EXPECT_FALSE(reply.succeeded);
    EXPECT_EQ(reply.code, 0);
    // The server saw no request, so the exchange ended while the connection was being set up and
    // no path or header was given away.
    EXPECT_TRUE(tls.seen().empty());
}

TEST_F(HttpClientTest, ShutdownDropsTheRepliesStillOnTheirWayAndTheNextSendStartsAgain) {
    Reply late;
    send(request(server.url() + "slow", late));
    EXPECT_EQ(client->pendingCount(), 1u);
    // Called while the server is still holding the answer back, so an exchange is really under way
    // when the client stops.
    client->shutdown();
    EXPECT_EQ(client->pendingCount(), 0u);
    EXPECT_EQ(client->deliverResponses(false), 0u);
    EXPECT_FALSE(late.called);
    // No call is needed to start the client again after shutdown(); sending does it.
    EXPECT_EQ(fetch(server.url() + "status/404").code, 404);
}

}  // namespace
