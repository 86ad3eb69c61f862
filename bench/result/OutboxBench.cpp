// How long the main thread works in each frame while the outbox sends 1,000 waiting results to
// a stand-in server on loopback that acknowledges each one: the frame's share is what a play or a
// screen loses to the outbox. Beside it, the same acknowledgements answered the way the outbox
// used to answer each reply: the whole queue (one property-list file) read, the entry taken out
// and the file rewritten and synced.
//
// Counters: frame_max_ms and frame_mean_ms, the longest and the mean main-thread time of one
// frame that answers a reply (the reply delivered, its entry taken out, the next one sent);
// frames, how many such frames the round took (one reply comes each frame); first_frame_ms, the
// frame that starts the round, which also reads the queue from disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/PropertyList.h"
#include "result/Outbox.h"
#include "shared/BridgeData.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kWaiting = 1000;

engine::VariantMap resultFields(size_t i) {
    PlayResult r;
    r.songId = static_cast<int>(i % 28) + 1;
    r.score = 500000 + i;
    r.clearState = 3;
    r.perfect = 100;
    r.judgeTotal = 300;
    return Outbox::fieldsOf(r, 2);
}

void routes(httplib::Server& s) {
    s.Post("/php/ranking.php", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"({"stored":true})", "application/json");
    });
}

struct FrameTimes {
    double maxMs = 0;
    double totalMs = 0;
    size_t frames = 0;
    void add(Clock::duration d) {
        const double ms = std::chrono::duration<double, std::milli>(d).count();
        maxMs = std::max(maxMs, ms);
        totalMs += ms;
        ++frames;
    }
    double firstMs = 0;
    void report(benchmark::State& state) const {
        state.counters["first_frame_ms"] = firstMs;
        state.counters["frame_max_ms"] = maxMs;
        state.counters["frame_mean_ms"] = frames ? totalMs / static_cast<double>(frames) : 0;
        state.counters["frames"] = static_cast<double>(frames);
    }
};

// The outbox as it is: one file per waiting result, a reply takes one out.
void BM_OutboxSendsAThousandWaitingResults(benchmark::State& state) {
    LoopbackServer server(routes);
    BridgeData* bridge = BridgeData::sharedData();
    engine::HttpClient* client = engine::HttpClient::getInstance();
    FrameTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        TempDir dir;
        engine::FileUtils::instance().setWritablePath(dir.path());
        std::filesystem::create_directories(Outbox::folder());
        for (size_t i = 0; i < kWaiting; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%020zu.plist", i + 1);
            std::ofstream(Outbox::folder() + name) << engine::PropertyList::serialize(
                engine::Variant(engine::VariantList{engine::Variant(resultFields(i))}));
        }
        Outbox::reload();
        bridge->setServerUrl(server.url());
        bridge->setPlayerNumber(7);
        bridge->setSessionCode("abcdefghijklmnop");
        state.ResumeTiming();

        bool finished = false;
        // The first frame reads the queue and sends the first result.
        Clock::time_point start = Clock::now();
        Outbox::flush([&finished] { finished = true; });
        times.firstMs =
            std::max(times.firstMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        while (!finished) {
            // Off the clock: the wait for the stand-in's reply, which a real frame spends drawing.
            state.PauseTiming();
            while (client->pendingCount() > 0 && !finished) {
                start = Clock::now();
                if (client->deliverResponses(false) > 0) {
                    times.add(Clock::now() - start);
                    break;
                }
            }
            state.ResumeTiming();
        }
        if (!Outbox::entries().empty()) {
            state.SkipWithError("the round left results unsent");
        }
    }
    times.report(state);
}
BENCHMARK(BM_OutboxSendsAThousandWaitingResults)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same thousand acknowledgements answered the old way: per reply, the queue file read whole,
// the oldest entry taken out and the file replaced (synced).
void BM_WholeFileRewrittenPerReply(benchmark::State& state) {
    FrameTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        TempDir dir;
        const std::string file = dir.path() + "outbox.plist";
        engine::VariantList list;
        for (size_t i = 0; i < kWaiting; ++i) {
            list.emplace_back(resultFields(i));
        }
        engine::PropertyList::writeList(file, list);
        state.ResumeTiming();
        for (size_t reply = 0; reply < kWaiting; ++reply) {
            const Clock::time_point start = Clock::now();
            engine::VariantList waiting = engine::PropertyList::readList(file);
            waiting.erase(waiting.begin());
            engine::PropertyList::writeList(file, waiting);
            times.add(Clock::now() - start);
        }
    }
    times.report(state);
}
BENCHMARK(BM_WholeFileRewrittenPerReply)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
