#pragma once

#include <functional>
#include <string>

#include "engine/Variant.h"
#include "rules/ResultContract.h"

struct PlayResult;

namespace engine {
class HttpResponse;
}

// Results that the server has not yet acknowledged, oldest first, in "save/outbox.plist" of the
// writable directory (replaced atomically). A result goes in before it is sent and comes out on
// a 2xx reply, so a result made while the network is down, or in a run that ends before the
// reply, is sent again later; the server keeps each player's best, so a resend is harmless. A
// result the server refuses for good (malformed, implausible) comes out too, said on stderr,
// so that it cannot hold back the results behind it.
class Outbox {
  public:
    Outbox() = delete;

    static constexpr const char* kRelativePath = "save/outbox.plist";
    static std::string path();

    // The submission fields of a result, every value text as the server takes it: "mid",
    // "diff", "clear", "score", "total", "perfect", "great", "good", "miss", "chain".
    static engine::VariantMap fieldsOf(const PlayResult& result, int difficulty);

    // The waiting entries, oldest first; empty when there are none or the file cannot be read.
    static engine::VariantList entries();
    // Appends an entry; false (said on stderr) when the file could not be written.
    static bool add(const engine::VariantMap& fields);
    // Takes out the oldest entry equal to `fields`; false when there is none or the file could
    // not be written.
    static bool remove(const engine::VariantMap& fields);

    // Sends the entries one at a time, oldest first, each once the one before has been answered,
    // and stops at the first that has to wait (no reply, 5xx, not logged in, overloaded); while
    // the player has no number nothing is sent. A call
    // while a round is under way starts none: that round goes on to entries added meanwhile.
    // `finished` runs when the round under way ends.
    static void flush(std::function<void()> finished = {});
    static bool isFlushing();

    // What a reply to a submission means for its entry.
    enum class Verdict { Acknowledged, TryLater, Refused };
    static Verdict verdictOf(const engine::HttpResponse* response);

    static constexpr const char* kFields[] = {
        terms::field::kSong,       terms::field::kDifficulty, terms::field::kClear, terms::field::kScore,
        terms::field::kJudgeTotal, terms::field::kPerfect,    terms::field::kGreat, terms::field::kGood,
        terms::field::kMiss,       terms::field::kChain};

  private:
    static bool write(const engine::VariantList& list);
    static void sendOldest();
    static void endRound();
};
