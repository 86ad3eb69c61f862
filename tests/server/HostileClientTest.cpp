// Clients that break HTTP's rules or try to hold what others need, against the real server: each
// is refused with its status or closed, and a player asking for a ranking meanwhile is served.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "ApiFixture.h"
#include "RawConnection.h"
#include "TestDatabase.h"

namespace servertest {
namespace {

using Clock = std::chrono::steady_clock;

std::string post(const std::string& headers, const std::string& body) {
    return "POST /php/getVersion.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "\r\n" + body;
}

std::string chunked(size_t chunks, size_t size) {
    std::string out;
    char line[32];
    for (size_t i = 0; i < chunks; ++i) {
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        out += line + std::string(size, ' ') + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string manyHeaders(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += "X-Filler-" + std::to_string(i) + ": x\r\n";
    }
    return out;
}

class HostileClients : public ApiFixture {
  protected:
    // A ranking asked for in the middle of it all comes back, and soon.
    void expectServed() {
        const auto start = Clock::now();
        const auto reply = rankingOf(1, 2);
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    }
};

TEST_F(HostileClients, EachBrokenRequestIsRefusedWithItsStatus) {
    const std::string body = "{}";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"a plain request, for comparison", post("Content-Length: 2\r\n", body), 200},
        {"two different lengths", post("Content-Length: 2\r\nContent-Length: 3\r\n", body + " "), 400},
        {"a length list that disagrees", post("Content-Length: 2, 3\r\n", body + " "), 400},
        {"a length and chunked", post("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", chunked(1, 2)),
         400},
        {"chunked and a length", post("Transfer-Encoding: chunked\r\nContent-Length: 2\r\n", chunked(1, 2)),
         400},
        {"an encoding other than chunked", post("Transfer-Encoding: gzip\r\n", body), 400},
        {"chunked, then another encoding", post("Transfer-Encoding: chunked, gzip\r\n", body), 400},
        {"a length past the endpoint's limit", post("Content-Length: 16385\r\n", ""), 413},
        {"a chunked body past the limit", post("Transfer-Encoding: chunked\r\n", chunked(40, 1024)), 413},
        {"a broken chunk size", post("Transfer-Encoding: chunked\r\n", "zz\r\n{}\r\n0\r\n\r\n"), 400},
        {"too many header fields", post(manyHeaders(200) + "Content-Length: 2\r\n", body), 431},
        {"a head past its size",
         post("X-Big: " + std::string(20000, 'a') + "\r\nContent-Length: 2\r\n", body), 431},
        {"no request line", "\r\nhello\r\n\r\n", 400},
        {"a request line of garbage", "GARBAGE\r\n\r\n", 400},
        {"a body with a GET", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection client(server_.port());
        ASSERT_TRUE(client.ok());
        client.send(c.bytes);
        const std::string reply = client.receive(3000);
        EXPECT_EQ(statusOf(reply), c.status) << reply.substr(0, 300);
        if (c.status != 200) {
            EXPECT_TRUE(client.closedWithin(3000)) << "a refused connection is closed";
        }
        expectServed();
    }
}

TEST_F(HostileClients, RepliesCarryTheSecurityHeaders) {
    for (const std::string& request :
         {std::string("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
          std::string("GET /rankings/1/2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
          post("Content-Length: 2\r\n", "{}")}) {
        SCOPED_TRACE(request.substr(0, request.find('\r')));
        RawConnection client(server_.port());
        client.send(request);
        const std::string reply = client.receive(2000);
        EXPECT_EQ(statusOf(reply), 200);
        EXPECT_NE(reply.find("\r\nContent-Security-Policy: default-src 'none'"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos);
        EXPECT_NE(reply.find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos);
    }
}

TEST_F(HostileClients, SlowHeadsAndIdleFloodsLeaveOthersServed) {
    // Slow heads: a request begun and never finished. Idle: connections that never say anything.
    // Spread over addresses, as many clients would be, within the per-address cap.
    // Each connection is a descriptor here too: as many idle ones as the limit leaves room for.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const int idle =
        static_cast<int>(std::min<rlim_t>(2000, limit.rlim_cur > 600 ? limit.rlim_cur - 600 : 0));
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 70; ++i) {
        held.push_back(std::make_unique<RawConnection>(server_.port(), "127.0.0.2"));
        held.back()->send("POST /php/getRanking.php HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
    for (int i = 0; i < idle; ++i) {
        held.push_back(
            std::make_unique<RawConnection>(server_.port(), "127.0.1." + std::to_string(1 + i / 200)));
    }
    // Kept alive after a request, doing nothing more.
    for (int i = 0; i < 200; ++i) {
        auto& c = *held.emplace_back(std::make_unique<RawConnection>(server_.port(), "127.0.2.1"));
        c.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    for (const auto& c : held) {
        ASSERT_TRUE(c->ok());
    }
    for (int i = 0; i < 5; ++i) {
        expectServed();
    }
    // A head that does not end in time is cut off; the server does not wait for it for ever.
    EXPECT_TRUE(held.front()->closedWithin(15000));
    expectServed();
}

TEST_F(HostileClients, ConnectionsOverTheirAddressCapAreClosedAtOnce) {
    ServerProcess capped;
    ASSERT_TRUE(capped.start({"--no-require-replay", "--data", data_ + "-capped", "--catalogue", catalogue_,
                              "--database", TestDatabase::fresh(), "--max-connections-per-address", "4",
                              "--max-connections", "9", "--trusted-proxy", "127.0.0.7"},
                             folder_.path() + "/capped.log"));
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(capped.port(), "127.0.0.5"));
    }
    RawConnection fifth(capped.port(), "127.0.0.5");
    EXPECT_TRUE(fifth.closedWithin(2000));
    EXPECT_FALSE(held.front()->closedWithin(200)) << "those within the cap stay";
    // A trusted balancer carries many clients: only the total caps it.
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<RawConnection>(capped.port(), "127.0.0.7"));
    }
    EXPECT_FALSE(held.back()->closedWithin(200));
    RawConnection overTotal(capped.port(), "127.0.0.8");
    EXPECT_TRUE(overTotal.closedWithin(2000));
    held.clear();
    // The seats are given back when the connections go.
    bool served = false;
    for (int i = 0; i < 50 && !served; ++i) {
        served = capped.get("/health").status == 200;
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(capped.stop(SIGTERM), 0);
}

TEST_F(HostileClients, MetricsCountRequestsByEndpointAndStatus) {
    ASSERT_EQ(rankingOf(1, 2).status, 200);
    ASSERT_EQ(rankingOf(1, 2).status, 200);
    ASSERT_EQ(server_.post("nosuch.php", {}).status, 404);
    const auto metrics = server_.get("/metrics");
    ASSERT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.body.find("velnari_requests_total{endpoint=\"getRanking.php\",status=\"200\"} 2\n"),
              std::string::npos)
        << metrics.body;
    EXPECT_NE(metrics.body.find("velnari_requests_total{endpoint=\"other\",status=\"404\"} 1\n"),
              std::string::npos);
    EXPECT_NE(metrics.body.find("velnari_request_seconds_count{endpoint=\"getRanking.php\"} 2\n"),
              std::string::npos);
    EXPECT_NE(metrics.body.find("# TYPE velnari_request_seconds histogram\n"), std::string::npos);
    EXPECT_NE(metrics.body.find("velnari_database_pool_in_use "), std::string::npos);
    EXPECT_NE(metrics.body.find("velnari_connections_open "), std::string::npos);
}

// Four servers with the default pool on one database open 8 connections each, so that with
// PostgreSQL's default of 100 connections a cluster holds them all.
TEST_F(HostileClients, EachServerOpensItsPoolsConnectionsAndNoMore) {
    if (!TestDatabase::postgres()) {
        GTEST_SKIP() << "a PostgreSQL matter";
    }
    std::vector<std::unique_ptr<ServerProcess>> more;
    for (int i = 0; i < 3; ++i) {
        more.push_back(std::make_unique<ServerProcess>());
        ASSERT_TRUE(more.back()->start(
            {"--no-require-replay", "--data", data_, "--catalogue", catalogue_, "--database", database_},
            folder_.path() + "/more.log"));
    }
    // Load on every server, so that a pool that opened connections on demand would show it.
    for (int round = 0; round < 20; ++round) {
        for (auto& s : more) {
            EXPECT_EQ(s->get("/rankings/1/2").status, 200);
        }
        EXPECT_EQ(rankingOf(1, 2).status, 200);
    }
    PGconn* db = PQconnectdb(database_.c_str());
    ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
    PGresult* rows = PQexec(db,
                            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                            "pid <> pg_backend_pid()");
    ASSERT_EQ(PQresultStatus(rows), PGRES_TUPLES_OK);
    EXPECT_EQ(std::atoi(PQgetvalue(rows, 0, 0)), 4 * 8);
    PQclear(rows);
    PQfinish(db);
    for (auto& s : more) {
        EXPECT_EQ(s->stop(SIGTERM), 0);
    }
}

}  // namespace
}  // namespace servertest
