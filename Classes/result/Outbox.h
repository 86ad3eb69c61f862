#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/Variant.h"
#include "rules/ResultContract.h"

struct PlayResult;

namespace engine {
class HttpResponse;
}

// Results that the server has not yet acknowledged, oldest first. A result goes in before it is
// recorded anywhere else and comes out once the server has answered for it, so a result made
// while the network is down, or in a run that ends (or is killed) before the reply, is sent
// again later; the server keeps each player's best, so a resend is harmless.
//
// On disk each waiting result is a file of its own in "save/outbox/" of the writable directory,
// named by its place in the queue ("00000000000000000042.plist", a property list holding a list
// of one dict of the result's fields; more keys may join them). Taking one out removes its file
// and rewrites nothing else, so a long queue costs each reply the same little work. The queue is
// read once per run, when first used. A result that cannot be written there is still sent from
// memory in this run, said once; a file that cannot be read is kept aside as
// "NAME.broken-DATE" and said. A queue of an older version ("save/outbox.plist") is taken over.
//
// The queue holds at most kMaxEntries results: past that, the oldest one that another waiting
// result of its song and difficulty beats (the server would keep that one) goes first, else the
// oldest, and it is said.
class Outbox {
  public:
    Outbox() = delete;

    static constexpr const char* kRelativeFolder = "save/outbox/";
    static constexpr const char* kLegacyFile = "save/outbox.plist";
    static constexpr std::size_t kMaxEntries = 1000;
    // Far more than the fields of a result (a recorded play included); a larger file is not read.
    static constexpr std::size_t kMaxEntryBytes = std::size_t{4} << 20;
    static constexpr const char* kEntrySuffix = ".plist";

    static std::string folder();

    // The submission fields of a result, every value text as the server takes it: "mid",
    // "diff", "clear", "score", "total", "perfect", "great", "good", "miss", "chain".
    static engine::VariantMap fieldsOf(const PlayResult& result, int difficulty);
    // The same with the play's replay (its file's bytes), which the server re-simulates before
    // it ranks the result; a replay too large to submit is left out, said on stderr.
    static engine::VariantMap fieldsOf(const PlayResult& result, int difficulty, const std::string& replay);

    // The waiting entries, oldest first.
    static engine::VariantList entries();
    // Appends an entry (the bound may drop an older one). False, said on stderr, when it could
    // not be written to disk: it then waits in memory and is still sent in this run.
    static bool add(const engine::VariantMap& fields);
    // Takes out the oldest entry equal to `fields`; false when there is none.
    static bool remove(const engine::VariantMap& fields);
    // Forgets the queue in memory: the next use reads the folder again, as a new run does.
    static void reload();

    // Sends the entries one at a time, oldest first, each once the one before has been answered,
    // and stops at the first that has to wait (no reply, a redirect, a status other than a
    // refusal for good); while the player has no number nothing is sent. A call while a round is
    // under way starts none: that round goes on to entries added meanwhile. `finished` runs when
    // the round under way ends.
    static void flush(std::function<void()> finished = {});
    static bool isFlushing();

    // What a reply to a submission means for its entry: a 2xx acknowledges it; only a 400 or 422
    // carrying the server's JSON error (the result itself is wrong) refuses it for good; anything
    // else, no reply included, means try later.
    enum class Verdict { Acknowledged, TryLater, Refused };
    static Verdict verdictOf(const engine::HttpResponse* response);

    static constexpr const char* kFields[] = {
        terms::field::kSong,       terms::field::kDifficulty, terms::field::kClear, terms::field::kScore,
        terms::field::kJudgeTotal, terms::field::kPerfect,    terms::field::kGreat, terms::field::kGood,
        terms::field::kMiss,       terms::field::kChain};

  private:
    static void sendOldest();
    static void endRound();
};
