// libFuzzer on the request path: the first byte picks an endpoint, the rest is the body. Every
// body goes through the JSON reader and the field rules of that endpoint; the storage behind them
// is a stand-in that answers without a database, so the run measures the parsing, not the disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/GameApi.h"
#include "api/RequestBody.h"

namespace {

class NoStorage : public server::Storage {
  public:
    server::RegisterOutcome registerPlayer(const server::NewPlayer&) override { return {}; }
    std::optional<server::StoredPlayer> playerByPass(const std::string&) override {
        return server::StoredPlayer{1, "20261224000000"};
    }
    void startSession(int64_t, const std::string&, const std::string&) override {}
    bool rename(int64_t, const std::string&, const std::string&) override { return true; }
    server::Submission submit(int64_t, const std::string&, const server::PlayResult&,
                              const server::ResultEvidence&, int64_t) override {
        return server::Submission::kStored;
    }
    server::Submission keepUnranked(int64_t, const std::string&, const server::PlayResult&,
                                    const std::string&, int64_t) override {
        return server::Submission::kStored;
    }
    std::optional<std::string> bestReplay(int64_t, int64_t, int64_t) override { return std::nullopt; }
    server::Ranking ranking(int64_t, int64_t, int) override {
        return std::make_shared<const std::vector<server::RankingRow>>(
            std::vector<server::RankingRow>{{1, "a\"b<c", 1000, 0}});
    }
    int64_t playerCount() override { return 0; }
    std::string writeProblem() override { return {}; }
    void bulkLoad(const std::vector<server::NewPlayer>&, const std::vector<server::SeedResult>&) override {}
};

const char* const kEndpoints[] = {"setEntry.php", "getEntry.php",   "login.php",     "nameChange.php",
                                  "ranking.php",  "getRanking.php", "getArtist.php", "getMusic.php",
                                  "getPack.php",  "getVersion.php"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoStorage storage;
    static std::string error;
    static const auto catalogue = server::Catalogue::parse(
        R"({"artists":[],"packs":[],"version":[],"songs":[{"id":1,"note_counts":[10,20,30]},{"id":2}]})",
        error);
    static server::SecretHasher* hasher = [] {
        // A key of its own in a private folder, removed again once it is read.
        static std::string keyError;
        char folder[] = "/tmp/velnari-fuzz-XXXXXX";
        if (!::mkdtemp(folder)) {
            return static_cast<server::SecretHasher*>(nullptr);
        }
        static auto made = server::SecretHasher::open(folder, keyError);
        ::unlink((std::string(folder) + "/" + server::SecretHasher::kKeyFile).c_str());
        ::rmdir(folder);
        return made ? &*made : nullptr;
    }();
    static server::RateLimiter attempts(1e9, 1e9);
    if (size == 0 || !catalogue || !hasher) {
        return 0;
    }
    static server::GameApi api(storage, *catalogue, *hasher, attempts);
    const std::string_view endpoint = kEndpoints[data[0] % (sizeof kEndpoints / sizeof kEndpoints[0])];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto reply = api.handle(endpoint, body, "127.0.0.1");
    // A refusal is a 4xx with a JSON error; anything the rules let through answers 200.
    if (reply.status != 200 &&
        (reply.status < 400 || reply.status >= 500 || reply.body.rfind("{\"error\":", 0) != 0)) {
        __builtin_trap();
    }
    return 0;
}
