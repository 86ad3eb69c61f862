/*
 * Keeps finished results in a queue, mirrored on disk file by file, and posts them to the server
 * one after another. add writes an entry's file before the entry joins the queue; flush opens a
 * round in which sendOldest posts the front entry, and the reply takes it out and calls sendOldest
 * again until endRound closes the round. The queue, the round flag and the callbacks are
 * function-local statics that nothing here locks, so calls and replies must come on one thread.
 * The queue is reached through loaded, which reads the folder first if the writable directory is
 * new to it.
 */
#include "result/Outbox.h"

#include <picojson.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/FileRead.h"
#include "engine/FileUtils.h"
#include "engine/HttpResponse.h"
#include "engine/PropertyList.h"
#include "replay/ReplayBase64.h"
#include "shared/BridgeData.h"
#include "shared/BrokenFile.h"
#include "shared/ServerReply.h"
#include "shared/Vornix.h"

namespace fs = std::filesystem;

namespace {

// Enough digits for any sequence number, so that the names sort as the numbers do.
constexpr int kNameDigits = 20;

// One result in the queue. Its seq is both its place in the order and the number in its file name,
// and a reply finds its entry again by it. It is at least 1 once queued, since 0 stands for no
// entry in Queue::inFlight.
struct Waiting {
    uint64_t seq = 0;
    engine::VariantMap fields;
    std::string file;  // "" while it waits in memory only
};

struct Queue {
    std::string folder;  // where it was read from; "" before it is read
    std::deque<Waiting> entries;
    // Kept above the numbers met in the folder, those of unreadable files included.
    uint64_t nextSeq = 1;
    uint64_t inFlight = 0;  // the entry sent and not yet answered; 0 for none
};

Queue& queue() {
    static Queue value;
    return value;
}

// True from flush to endRound. It lives outside Queue, so replacing the queue in reload does not
// end a round whose reply is still to come.
bool& flushing() {
    static bool value = false;
    return value;
}

// The callbacks owed when the round under way ends, from the call that began it and from calls
// that joined it.
std::vector<std::function<void()>>& roundFinished() {
    static std::vector<std::function<void()>> callbacks;
    return callbacks;
}

std::string text(int value) {
    return std::to_string(value);
}

// A missing field reads as "?". victimOf builds its keys from this too, so results without a song
// or difficulty are compared with one another.
std::string fieldText(const engine::VariantMap& fields, const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string("?") : it->second.asString();
}

// "song 12 at difficulty 2, score 800000": which result a message is about.
std::string described(const engine::VariantMap& fields) {
    return "song " + fieldText(fields, terms::field::kSong) + " at difficulty " +
           fieldText(fields, terms::field::kDifficulty) + ", score " +
           fieldText(fields, terms::field::kScore);
}

// The number in an entry's file name, or none for a name that is not digits followed by the
// suffix, so other files in the folder are passed over. Leading zeros are not required: "7.plist"
// gives 7.
std::optional<uint64_t> seqOfName(const std::string& name) {
    const size_t suffix = std::strlen(Outbox::kEntrySuffix);
    if (name.size() <= suffix || name.size() > kNameDigits + suffix ||
        !name.ends_with(Outbox::kEntrySuffix)) {
        return std::nullopt;
    }
    uint64_t seq = 0;
    for (size_t i = 0; i < name.size() - suffix; ++i) {
        const char c = name[i];
        // The bound leaves room for one more digit: 1844674407370955160 times 10 plus 9 still fits
        // in 64 bits.
        if (c < '0' || c > '9' || seq > (UINT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        seq = seq * 10 + static_cast<uint64_t>(c - '0');
    }
    // Number 0 is refused because inFlight uses it for none.
    return seq == 0 ? std::nullopt : std::optional<uint64_t>(seq);
}

// The padded number, the 6 characters of the suffix and the terminator take 27 of the 36 bytes. A
// longer suffix has to stay within 15 characters, or the name would be cut.
std::string nameOfSeq(uint64_t seq) {
    char name[kNameDigits + 16];
    std::snprintf(name, sizeof name, "%0*" PRIu64 "%s", kNameDigits, seq, Outbox::kEntrySuffix);
    return name;
}

// One entry file: a list holding the dict of one result. nullopt with the reason otherwise.
std::optional<engine::VariantMap> readEntry(const std::string& path, std::string& reason) {
    std::string body;
    if (engine::readRegularFile(path, Outbox::kMaxEntryBytes, body, &reason) != engine::FileRead::Read) {
        return std::nullopt;
    }
    std::string error;
    const engine::Variant root = engine::PropertyList::parse(body, &error);
    if (!error.empty()) {
        reason = error;
        return std::nullopt;
    }
    // Exactly one dict is asked for, the shape writeEntry gives a file; a list of several would
    // otherwise lose all but its first.
    if (root.type() != engine::Variant::Type::List || root.asList().size() != 1 ||
        root.asList()[0].type() != engine::Variant::Type::Map) {
        reason = "it does not hold one result";
        return std::nullopt;
    }
    return root.asList()[0].asMap();
}

// Whichever way this goes, the result does not join the queue. A file left in place is met again
// at the next reading of the folder.
void keepAside(const std::string& file, const std::string& why) {
    std::string error;
    if (const std::optional<std::string> kept = BrokenFile::keepAside(file, &error)) {
        std::fprintf(stderr,
                     "velnari: the waiting result %s cannot be read (%s); it is kept as %s and not sent\n",
                     file.c_str(), why.c_str(), kept->c_str());
    } else {
        std::fprintf(stderr,
                     "velnari: the waiting result %s cannot be read (%s) nor kept aside (%s); it is left as "
                     "it is and not sent\n",
                     file.c_str(), why.c_str(), error.c_str());
    }
}

void readFolder(Queue& q) {
    std::error_code ec;
    // No folder is the normal state before the first result is kept, so it is not reported.
    if (!fs::is_directory(q.folder, ec)) {
        return;
    }
    std::vector<std::pair<uint64_t, std::string>> files;
    for (fs::directory_iterator it(q.folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (const std::optional<uint64_t> seq = seqOfName(it->path().filename().string())) {
            files.emplace_back(*seq, it->path().string());
        }
    }
    // A directory is listed in no particular order; sorting the pairs by number puts the oldest
    // result at the front, where sendOldest takes it.
    std::sort(files.begin(), files.end());
    for (auto& [seq, path] : files) {
        // Raised before the file is read: if an unreadable file has to stay where it is, a new
        // entry must not get its number and overwrite it.
        q.nextSeq = std::max(q.nextSeq, seq + 1);
        std::string reason;
        std::optional<engine::VariantMap> fields = readEntry(path, reason);
        if (!fields) {
            keepAside(path, reason);
            continue;
        }
        q.entries.push_back(Waiting{seq, std::move(*fields), std::move(path)});
    }
}

// Sets entry.file once the write has succeeded, so an empty file elsewhere means the entry is in
// memory only. The folder is asked for at every write, since nothing else here makes it.
bool writeEntry(const Queue& q, Waiting& entry, std::string& why) {
    if (!engine::FileUtils::instance().createDirectory(q.folder)) {
        why = "the folder cannot be made";
        return false;
    }
    const std::string file = q.folder + nameOfSeq(entry.seq);
    if (!engine::PropertyList::writeList(file, {engine::Variant(entry.fields)})) {
        why = "the file cannot be written";
        return false;
    }
    entry.file = file;
    return true;
}

void removeFile(const Waiting& entry) {
    // A file that is already gone counts as removed.
    if (!entry.file.empty() && ::unlink(entry.file.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "velnari: cannot remove %s (%s); that result is sent again at the next start\n",
                     entry.file.c_str(), std::strerror(errno));
    }
}

int64_t scoreOf(const Waiting& entry) {
    const auto it = entry.fields.find(terms::field::kScore);
    return it == entry.fields.end() ? 0 : it->second.asInt64();
}

// The entry to drop when the queue is over its bound: the oldest that another waiting result of
// its song and difficulty beats (a higher score, or the same score later), else the oldest. The
// one in flight is never taken.
size_t victimOf(const Queue& q) {
    // For each song and difficulty, the index of its best waiting result. The comparison lets a
    // later equal score take over, so with scores 500, 700, 700 at places 0, 1, 2 the best is 2,
    // and the drops go 0 first, then 1.
    std::map<std::pair<std::string, std::string>, size_t> best;
    for (size_t i = 0; i < q.entries.size(); ++i) {
        const Waiting& e = q.entries[i];
        const auto key = std::pair{fieldText(e.fields, terms::field::kSong),
                                   fieldText(e.fields, terms::field::kDifficulty)};
        const auto found = best.find(key);
        if (found == best.end() || scoreOf(q.entries[found->second]) <= scoreOf(e)) {
            best[key] = i;
        }
    }
    std::optional<size_t> oldest;
    for (size_t i = 0; i < q.entries.size(); ++i) {
        const Waiting& e = q.entries[i];
        // Its request is already out and the reply will settle it, so dropping it would free a
        // place without sparing the server anything.
        if (e.seq == q.inFlight) {
            continue;
        }
        if (best.at({fieldText(e.fields, terms::field::kSong),
                     fieldText(e.fields, terms::field::kDifficulty)}) != i) {
            return i;
        }
        if (!oldest) {
            oldest = i;
        }
    }
    return oldest.value_or(0);
}

// Drops entries one by one, choosing afresh each time because a removal shifts the places victimOf
// works with. The message comes once at the end, however many went.
void keepWithinBound(Queue& q) {
    size_t dropped = 0;
    std::string first;
    while (q.entries.size() > Outbox::kMaxEntries) {
        const size_t victim = victimOf(q);
        const Waiting& entry = q.entries[victim];
        if (dropped++ == 0) {
            // Described before the erase, which ends the life of what entry refers to.
            first = described(entry.fields);
        }
        removeFile(entry);
        q.entries.erase(q.entries.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    if (dropped == 1) {
        std::fprintf(stderr,
                     "velnari: more than %zu results wait to be sent; the oldest that matters least (%s) is "
                     "dropped\n",
                     Outbox::kMaxEntries, first.c_str());
    } else if (dropped > 1) {
        std::fprintf(stderr,
                     "velnari: more than %zu results wait to be sent; the %zu oldest that matter least (the "
                     "first: %s) are dropped\n",
                     Outbox::kMaxEntries, dropped, first.c_str());
    }
}

// The single file of older versions: its results join the queue, and it goes once they are all
// in the folder.
void takeOverLegacy(Queue& q) {
    // Runs after readFolder, so nextSeq already lies above the numbers in the folder and the old
    // results are queued behind those found there.
    const std::string legacy = engine::FileUtils::instance().writablePath() + Outbox::kLegacyFile;
    std::error_code ec;
    if (!fs::exists(legacy, ec)) {
        return;
    }
    std::string error;
    const engine::VariantList list = engine::PropertyList::readList(legacy, &error);
    if (!error.empty()) {
        keepAside(legacy, error);
        return;
    }
    for (const engine::Variant& entry : list) {
        if (entry.type() == engine::Variant::Type::Map) {
            q.entries.push_back(Waiting{q.nextSeq++, entry.asMap(), {}});
        }
    }
    // The bound is applied before anything is written, so that no file is made for a result that
    // would be dropped at once.
    keepWithinBound(q);
    bool allWritten = true;
    std::string why;
    for (Waiting& entry : q.entries) {
        if (entry.file.empty()) {
            // writeEntry stands first in the condition so that one failure does not keep the
            // remaining entries from being written.
            allWritten = writeEntry(q, entry, why) && allWritten;
        }
    }
    // Until every entry has its own file, the old list is the one copy on disk of those that do
    // not, so it must stay.
    if (!allWritten) {
        std::fprintf(stderr,
                     "velnari: the waiting results of %s cannot all be moved to %s (%s); it is kept\n",
                     legacy.c_str(), q.folder.c_str(), why.c_str());
        return;
    }
    fs::remove(legacy, ec);
}

// The queue of the writable directory in use, read when first asked for.
Queue& loaded() {
    Queue& q = queue();
    const std::string folder = Outbox::folder();
    // Also true after reload, which empties the folder name. The name is set before the reading
    // starts because readFolder and writeEntry both build on it.
    if (q.folder != folder) {
        q = Queue{};
        q.folder = folder;
        readFolder(q);
        takeOverLegacy(q);
        // takeOverLegacy returns early when there is no old file, so the bound still has to be
        // applied to what the folder itself held.
        keepWithinBound(q);
    }
    return q;
}

// Goes by number, not by place, because entries may have been added or dropped while the reply was
// awaited. An entry that is no longer there is passed over.
void takeOut(Queue& q, uint64_t seq) {
    const auto it =
        std::find_if(q.entries.begin(), q.entries.end(), [seq](const Waiting& e) { return e.seq == seq; });
    if (it != q.entries.end()) {
        removeFile(*it);
        q.entries.erase(it);
    }
}

}  // namespace

std::string Outbox::folder() {
    return engine::FileUtils::instance().writablePath() + kRelativeFolder;
}

engine::VariantMap Outbox::fieldsOf(const PlayResult& r, int difficulty) {
    char score[24];
    std::snprintf(score, sizeof score, "%" PRIu64, r.score);
    engine::VariantMap fields;
    fields[terms::field::kSong] = text(r.songId);
    fields[terms::field::kDifficulty] = text(difficulty);
    fields[terms::field::kClear] = text(r.clearState);
    fields[terms::field::kScore] = std::string(score);
    fields[terms::field::kJudgeTotal] = text(r.judgeTotal);
    fields[terms::field::kPerfect] = text(r.perfect);
    fields[terms::field::kGreat] = text(r.great);
    fields[terms::field::kGood] = text(r.good);
    fields[terms::field::kMiss] = text(r.miss);
    fields[terms::field::kChain] = text(r.maxChain);
    return fields;
}

engine::VariantMap Outbox::fieldsOf(const PlayResult& r, int difficulty, const std::string& replay) {
    engine::VariantMap fields = fieldsOf(r, difficulty);
    // The limit is on the raw bytes, before base64 turns every 3 into 4 characters. An empty
    // replay is left out without a message.
    if (replay.size() > terms::kMaxSubmittedReplayBytes) {
        std::fprintf(stderr,
                     "velnari: the replay of this play is larger than %zu bytes, so it is not sent and the "
                     "server will not rank the result\n",
                     terms::kMaxSubmittedReplayBytes);
    } else if (!replay.empty()) {
        fields[terms::field::kReplay] = ReplayBase64::encode(replay);
    }
    return fields;
}

engine::VariantList Outbox::entries() {
    engine::VariantList list;
    for (const Waiting& entry : loaded().entries) {
        list.emplace_back(entry.fields);
    }
    return list;
}

bool Outbox::add(const engine::VariantMap& fields) {
    Queue& q = loaded();
    // The number is used up even if the write fails, so a later entry cannot share it.
    Waiting entry{q.nextSeq++, fields, {}};
    std::string why;
    // Written before it joins the queue, so the file exists before the bound is applied. The
    // returned value tells of this write alone.
    const bool kept = writeEntry(q, entry, why);
    if (!kept) {
        Vornix::sayDataFolderProblem("the result (" + described(fields) + ") cannot be kept in " + q.folder +
                                     " (" + why + "); it is sent from memory, in this run only");
    }
    q.entries.push_back(std::move(entry));
    keepWithinBound(q);
    return kept;
}

bool Outbox::remove(const engine::VariantMap& fields) {
    Queue& q = loaded();
    // The whole map is compared, the replay included, so two plays with equal figures but
    // different replays are told apart.
    const auto it = std::find_if(q.entries.begin(), q.entries.end(),
                                 [&](const Waiting& e) { return e.fields == fields; });
    if (it == q.entries.end()) {
        return false;
    }
    takeOut(q, it->seq);
    return true;
}

// Files stay as they are, but entries that were in memory only are lost. The round flag and the
// waiting callbacks are left alone.
void Outbox::reload() {
    queue() = Queue{};
}

bool Outbox::isFlushing() {
    return flushing();
}

void Outbox::flush(std::function<void()> finished) {
    // Registered before the test below, so that a caller who joins a round is told of its end as
    // well.
    if (finished) {
        roundFinished().push_back(std::move(finished));
    }
    if (flushing()) {
        return;
    }
    // Set before sending, because sendOldest may end the round at once, with nothing queued or no
    // player number, and run the callbacks inside this call.
    flushing() = true;
    sendOldest();
}

// The flag is cleared and the list swapped out before the callbacks run. One of them may then call
// flush again: it starts a new round, and its own callback goes into the fresh list instead of the
// one being walked.
void Outbox::endRound() {
    flushing() = false;
    queue().inFlight = 0;
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(roundFinished());
    for (const auto& callback : callbacks) {
        callback();
    }
}

Outbox::Verdict Outbox::verdictOf(const engine::HttpResponse* response) {
    if (ServerReply::succeeded(response)) {
        return Verdict::Acknowledged;
    }
    if (response == nullptr || !response->isSucceed()) {
        return Verdict::TryLater;
    }
    // Only the server's own word that this result is wrong (malformed, implausible) refuses it for
    // good: sending it again would block every result behind it. A redirect, a missing page, a
    // proxy's or a balancer's refusal say nothing about the result and must not cost it.
    const long status = response->getResponseCode();
    if (status != 400 && status != 422) {
        return Verdict::TryLater;
    }
    picojson::value root;
    std::string error;
    const std::string& body = response->getResponseData();
    // A body that cannot be parsed says nothing about the result, so it stays queued.
    try {
        picojson::parse(root, body.begin(), body.end(), &error);
    } catch (const std::exception&) {
        return Verdict::TryLater;
    }
    // A bare 400 page from something between here and the server has no JSON object with "error"
    // in it, so it does not cost the result.
    const bool serversError = error.empty() && root.is<picojson::object>() &&
                              ServerReply::text(root.get<picojson::object>(), "error").has_value();
    return serversError ? Verdict::Refused : Verdict::TryLater;
}

// One step of a round: it either ends the round or posts the front entry, and the reply calls it
// again for the next. Sending one at a time keeps the order and lets the first failure stop the
// rest.
void Outbox::sendOldest() {
    // Without a player number the server can only refuse: the results wait for a registration.
    if (BridgeData::sharedData()->getPlayerNumber() == 0) {
        endRound();
        return;
    }
    Queue& q = loaded();
    if (q.entries.empty()) {
        endRound();
        return;
    }
    const Waiting& oldest = q.entries.front();
    const uint64_t seq = oldest.seq;
    q.inFlight = seq;
    picojson::object body = Vornix::getJsonData();
    for (const char* key : kFields) {
        const auto it = oldest.fields.find(key);
        // A field the entry lacks is sent as "0", so the request carries every key of kFields.
        body[key] = picojson::value(it == oldest.fields.end() ? std::string("0") : it->second.asString());
    }
    // The replay is optional and so not among kFields; it is sent only if the entry has one.
    if (const auto replay = oldest.fields.find(terms::field::kReplay); replay != oldest.fields.end()) {
        body[terms::field::kReplay] = picojson::value(replay->second.asString());
    }
    // Copied along with seq for the reply, since the queue may change before it comes and the
    // reference would then no longer hold.
    const engine::VariantMap fields = oldest.fields;
    Vornix::postJson("ranking.php", "Ranking", body, nullptr,
                     [seq, fields](engine::HttpClient*, engine::HttpResponse* response) {
                         const Verdict verdict = verdictOf(response);
                         if (verdict == Verdict::TryLater) {
                             endRound();
                             return;
                         }
                         // response is not null here: verdictOf refuses only after it has read a
                         // status from it.
                         if (verdict == Verdict::Refused) {
                             std::fprintf(
                                 stderr,
                                 "velnari: the server refused a result of song %s (status %ld); it is "
                                 "not sent again\n",
                                 fieldText(fields, terms::field::kSong).c_str(), response->getResponseCode());
                         }
                         // Fetched again because the queue may have been reloaded since the
                         // request went out. Acknowledged and refused entries both leave it here,
                         // and the round goes on.
                         Queue& now = loaded();
                         takeOut(now, seq);
                         now.inFlight = 0;
                         sendOldest();
                     });
}
