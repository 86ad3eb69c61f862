/*
 * Turns an endpoint name and a raw body into a status and JSON text. handle finds the route,
 * checks the size, parses the body and spends a rate-limit attempt where the route asks for one,
 * then calls the handler with a Request that throws Refused at the first bad field. The handlers
 * that write read their fields before they ask the storage to change anything, so a bad field
 * leaves nothing half done. login stores the hash of a code for a player, and nameChange and
 * ranking later present the hash of their code as proof of that login.
 */
#include "api/GameApi.h"

#include <chrono>
#include <limits>

#include "api/JsonText.h"
#include "api/RequestBody.h"
#include "replay/ReplayBase64.h"
#include "rules/RankingRules.h"
#include "rules/TextRules.h"

namespace server {

namespace {

constexpr size_t kPassLength = 40;
constexpr size_t kCodeLength = 16;
// Fourteen digits stay far below the int64 limit, so a well-formed entry cannot overflow when it
// is parsed as a number.
constexpr size_t kEntryLength = 14;
constexpr int64_t kMaxPlayer = std::numeric_limits<int64_t>::max();
constexpr int64_t kMaxId = std::numeric_limits<int32_t>::max();
// What a bare JSON null reads as on the device: "no data".
constexpr const char* kNoData = "null";

// A request that breaks the rules: the reply says why, nothing has been written.
struct Refused {
    int status;
    std::string message;
};

// Whole seconds since the system clock's epoch. This is wall time, which can jump when the clock
// is set, so it suits stored dates and not the measuring of intervals.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The id goes out as a JSON number, {"id":7} for 7, while requests must carry it back as a string,
// "player":"7", because RequestBody takes string values only.
std::string idReply(int64_t id) {
    return "{\"id\":" + std::to_string(id) + "}";
}

}  // namespace

// The fields of one request body, read with the rule of each field; a field that breaks its
// rule throws Refused.
class GameApi::Request {
  public:
    explicit Request(RequestBody body) : body_(std::move(body)) {}

    // The base of the other readers: it throws 400 for a missing or overlong field. The limit
    // counts bytes, not characters, and an empty value passes. The reference points into body_, so
    // it must not outlive this Request.
    const std::string& text(const char* key, size_t maxBytes) const {
        const std::string* value = body_.find(key);
        if (!value) {
            throw Refused{400, std::string("missing field ") + key};
        }
        if (value->size() > maxBytes) {
            throw Refused{400, std::string("field too long: ") + key};
        }
        return *value;
    }

    int64_t number(const char* key, int64_t min, int64_t max) const {
        // Twenty bytes are enough for the longest int64 in decimal, -9223372036854775808, sign
        // included.
        const auto value = parseDecimal(text(key, 20));
        if (!value || *value < min || *value > max) {
            throw Refused{400, std::string("not a number in range: ") + key};
        }
        return *value;
    }

    // A field that may be left out: nothing then.
    const std::string* optional(const char* key, size_t maxBytes) const {
        // Leaving the field out is fine, but one that is present still goes through text, so an
        // overlong value throws instead of counting as absent.
        return body_.find(key) ? &text(key, maxBytes) : nullptr;
    }

    const std::string& token(const char* key, size_t length) const {
        const std::string& value = text(key, length);
        if (!isToken(value, length)) {
            throw Refused{400, std::string("malformed ") + key};
        }
        return value;
    }

    const std::string& name(const char* key) const {
        // Twelve characters take at most 48 bytes in UTF-8, so the 64-byte cap never cuts off a
        // name that the character rule would accept.
        const std::string& value = text(key, 64);
        if (!isPlayerName(value)) {
            throw Refused{400, "a name is 1 to 12 characters, no control characters"};
        }
        return value;
    }

    const std::string& entry() const {
        const std::string& value = text("entry", kEntryLength);
        const auto digits = parseDecimal(value);
        // The size is compared as well because text only sets an upper bound: "123" is a number
        // but too short. The value is returned as text, so leading zeros survive.
        if (value.size() != kEntryLength || !digits || *digits < 0) {
            throw Refused{400, "malformed entry"};
        }
        return value;
    }

  private:
    RequestBody body_;
};

struct GameApi::Route {
    std::string_view name;
    Reply (GameApi::*handler)(const Request&);
    bool limited;    // registration and login: counted per client address
    size_t maxBody;  // bytes; a larger body is refused before it is read
};

const GameApi::Route* GameApi::route(std::string_view endpoint) {
    // The table is static, so the pointer route returns stays valid after the call. Names must
    // match exactly, including case and the .php ending.
    static const Route routes[] = {
        {"setEntry.php", &GameApi::setEntry, true, RequestBody::kMaxBytes},
        {"getEntry.php", &GameApi::getEntry, false, RequestBody::kMaxBytes},
        {"login.php", &GameApi::login, true, RequestBody::kMaxBytes},
        {"nameChange.php", &GameApi::nameChange, false, RequestBody::kMaxBytes},
        {"ranking.php", &GameApi::ranking, false, kMaxRankingBody},
        {"getRanking.php", &GameApi::getRanking, false, RequestBody::kMaxBytes},
        {"getArtist.php", &GameApi::artists, false, RequestBody::kMaxBytes},
        {"getMusic.php", &GameApi::songs, false, RequestBody::kMaxBytes},
        {"getPack.php", &GameApi::packs, false, RequestBody::kMaxBytes},
        {"getVersion.php", &GameApi::version, false, RequestBody::kMaxBytes},
    };
    for (const Route& r : routes) {
        if (r.name == endpoint) {
            return &r;
        }
    }
    return nullptr;
}

std::optional<size_t> GameApi::bodyLimit(std::string_view endpoint) {
    const Route* found = route(endpoint);
    return found ? std::optional<size_t>(found->maxBody) : std::nullopt;
}

// The checks run in a fixed order: unknown endpoint 404, size 413, syntax 400, rate limit 429, and
// only then the handler.
GameApi::Reply GameApi::handle(std::string_view endpoint, std::string_view body, const std::string& client) {
    const Route* found = route(endpoint);
    if (!found) {
        return {404, jsonError("no such endpoint")};
    }
    if (body.size() > found->maxBody) {
        return {413, jsonError("body too large")};
    }
    std::string error;
    // The route's own limit has to be passed on, otherwise parse would apply its default of 16 KiB
    // to ranking.php too.
    auto parsed = RequestBody::parse(body, error, found->maxBody);
    if (!parsed) {
        return {400, jsonError(error)};
    }
    // A body that does not parse has already returned and costs the client no attempt; one that
    // parses but has a bad field does cost one, since fields are read later, in the handler.
    if (found->limited && !attempts_.allow(client)) {
        return {429, jsonError("too many attempts, wait a minute")};
    }
    try {
        // The temporary Request lives until the handler has returned, which keeps the references
        // the handler took from it valid throughout.
        return (this->*(found->handler))(Request(std::move(*parsed)));
    } catch (const Refused& refused) {
        return {refused.status, jsonError(refused.message)};
    } catch (const StorageError& e) {
        // The storage's own message goes into problem for the log, while the client gets only the
        // general text.
        return {503, jsonError("the database is not available"), e.what()};
    }
}

// Looks the player up by the hash of the pass, then compares the entry. An unknown pass and a
// wrong entry both give nothing, so callers cannot tell which of the two failed.
std::optional<int64_t> GameApi::identify(const std::string& entry, const std::string& pass) {
    const auto player = storage_.playerByPass(hasher_.hash(pass));
    if (!player || !SecretHasher::sameText(player->entry, entry)) {
        return std::nullopt;
    }
    return player->id;
}

GameApi::Reply GameApi::setEntry(const Request& request) {
    NewPlayer player;
    player.passHash = hasher_.hash(request.token("pass", kPassLength));
    player.entry = request.entry();
    player.name = request.name("name");
    player.os = request.text("os", 16);
    player.lang = request.number("lang", 0, kMaxId);
    player.lcode = request.text("lcode", 16);
    player.createdAt = now();
    // The storage decides whether the pass is free and reports it in the outcome, so there is no
    // separate lookup beforehand that another registration could slip past.
    const RegisterOutcome outcome = storage_.registerPlayer(player);
    if (outcome.kind == Registration::kPassTaken) {
        return {409, jsonError("this pass belongs to another player")};
    }
    return {200, idReply(outcome.id)};
}

GameApi::Reply GameApi::getEntry(const Request& request) {
    const auto id = identify(request.entry(), request.token("pass", kPassLength));
    // An unknown player is not an error here: the reply is status 200 with a bare null.
    return {200, id ? idReply(*id) : kNoData};
}

GameApi::Reply GameApi::login(const Request& request) {
    const std::string& code = request.token("code", kCodeLength);
    const std::string& entry = request.entry();
    const std::string& pass = request.token("pass", kPassLength);
    // Called only for its check: a missing or malformed name throws, and the value is not used
    // further.
    request.name("name");
    const std::string& version = request.text("version", 32);
    const auto id = identify(entry, pass);
    if (!id) {
        return {200, kNoData};
    }
    // Only the hash of the code is handed over. nameChange and ranking hash the code they receive
    // with the same hasher, so the two can be matched.
    storage_.startSession(*id, hasher_.hash(code), version);
    return {200, idReply(*id)};
}

GameApi::Reply GameApi::nameChange(const Request& request) {
    const int64_t player = request.number("player", 1, kMaxPlayer);
    const std::string codeHash = hasher_.hash(request.token("code", kCodeLength));
    const std::string& name = request.name("cName");
    // The storage gets player and code hash together with the new name; false becomes 403, as for
    // a code that does not belong to a login of this player.
    if (!storage_.rename(player, codeHash, name)) {
        return {403, jsonError("not logged in")};
    }
    return {200, "{\"ok\":true}"};
}

// Reads the result, tests it for plausibility, judges its replay, and then either keeps it
// unranked or submits it. Each step can end the request with its own reply, and the storage is
// reached only after all the tests have passed.
GameApi::Reply GameApi::ranking(const Request& request) {
    const int64_t player = request.number("player", 1, kMaxPlayer);
    const std::string codeHash = hasher_.hash(request.token("code", kCodeLength));
    // An eighth of the int64 range: up to eight such values can be added without overflow, which
    // leaves room for arithmetic on the numbers a client sends.
    constexpr int64_t lo = std::numeric_limits<int64_t>::min() / 8;
    constexpr int64_t hi = std::numeric_limits<int64_t>::max() / 8;
    PlayResult result;
    result.mid = request.number(terms::field::kSong, lo, hi);
    result.diff = request.number(terms::field::kDifficulty, lo, hi);
    result.clear = request.number(terms::field::kClear, lo, hi);
    result.score = request.number(terms::field::kScore, lo, hi);
    result.total = request.number(terms::field::kJudgeTotal, lo, hi);
    result.perfect = request.number(terms::field::kPerfect, lo, hi);
    result.great = request.number(terms::field::kGreat, lo, hi);
    result.good = request.number(terms::field::kGood, lo, hi);
    result.miss = request.number(terms::field::kMiss, lo, hi);
    result.chain = request.number(terms::field::kChain, lo, hi);
    if (const auto why = implausibility(result, catalogue_)) {
        return {422, jsonError(*why)};
    }
    ResultEvidence evidence;
    bool autoplay = false;
    // A reply here means the request ends; nothing means go on, with evidence and autoplay filled
    // in by judgeReplay.
    if (auto judged = judgeReplay(request, result, evidence, autoplay)) {
        return std::move(*judged);
    }
    // With rankAutoplay set, an autoplay result skips this branch and is submitted like any other.
    if (autoplay && !replays_.rankAutoplay) {
        if (storage_.keepUnranked(player, codeHash, result, evidence.replay, now()) == Submission::kRefused) {
            return {403, jsonError("not logged in")};
        }
        return {200,
                "{\"stored\":true,\"ranked\":false,\"reason\":\"a play by the autoplay is kept but never "
                "ranked\"}"};
    }
    // A result that does not beat the stored one is still a success for the client, status 200
    // with stored false; only a refused login is an error.
    switch (storage_.submit(player, codeHash, result, evidence, now())) {
        case Submission::kRefused:
            return {403, jsonError("not logged in")};
        case Submission::kNotBetter:
            return {200, "{\"stored\":false}"};
        case Submission::kStored:
            break;
    }
    return {200, "{\"stored\":true}"};
}

std::optional<GameApi::Reply> GameApi::judgeReplay(const Request& request, const PlayResult& result,
                                                   ResultEvidence& evidence, bool& autoplay) {
    const std::string* text = request.optional(terms::field::kReplay, kMaxRankingBody);
    if (!text) {
        // Without requireReplay the result goes on with evidence untouched, so it is not marked
        // verified.
        if (replays_.requireReplay) {
            return Reply{422, jsonError("a result is ranked only with the replay of its play")};
        }
        return std::nullopt;
    }
    // Decoding comes before the test for a check, so broken base64 gets a lasting 400 and not a
    // 503 that invites another try.
    const auto bytes = ReplayBase64::decode(*text);
    if (!bytes) {
        return Reply{400, jsonError("the replay is not base64")};
    }
    if (!replays_.check) {
        return Reply{503, jsonError("replays cannot be checked now, try again"), "no replay check"};
    }
    const ReplayVerdict verdict = replays_.check->check(result, *bytes);
    switch (verdict.kind) {
        case ReplayVerdict::Kind::kRefused:
            return Reply{422, jsonError(verdict.reason)};
        case ReplayVerdict::Kind::kAutoplay:
            autoplay = true;
            break;
        case ReplayVerdict::Kind::kProven:
            break;
    }
    // Reached for proven and autoplay replays alike. The base64 text is kept as it arrived, not
    // the decoded bytes, and evidence is written only once no refusal can follow.
    evidence.replay = *text;
    evidence.verified = true;
    return std::nullopt;
}

GameApi::Reply GameApi::getRanking(const Request& request) {
    const int64_t mid = request.number("mid", std::numeric_limits<int64_t>::min() / 8, kMaxPlayer / 8);
    const int64_t diff = request.number("diff", std::numeric_limits<int64_t>::min() / 8, kMaxPlayer / 8);
    const std::string& room = request.text("room", 16);
    // An unknown room, song or difficulty gives an empty list instead of an error. It also keeps
    // such keys out of rankingReplies_, which would otherwise grow with whatever numbers clients
    // send.
    if (room != kRankedRoom || !catalogue_.song(mid) || diff < 1 || diff > Catalogue::kDifficulties) {
        return {200, "[]"};
    }
    // The storage is asked on every call; the kept reply saves only the building of the JSON, and
    // is used only if its rows equal the current ones.
    const Ranking rows = storage_.ranking(mid, diff, kRankingLength);
    {
        std::lock_guard<std::mutex> lock(repliesMutex_);
        const auto kept = rankingReplies_.find({mid, diff});
        if (kept != rankingReplies_.end() && kept->second.rows == rows) {
            return {200, kept->second.body};
        }
    }
    std::string out = "[";
    for (const RankingRow& row : *rows) {
        // A size of 1 means out holds just the opening bracket, so the first row gets no comma
        // before it.
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"player\":" + std::to_string(row.player) + ",\"name\":";
        appendJsonString(out, row.name);
        out += ",\"score\":" + std::to_string(row.score) + "}";
    }
    out += ']';
    // The mutex is not held while the text is built, so two threads may build the same chart's
    // reply at once; the later one replaces the entry, and each returns its own text.
    std::lock_guard<std::mutex> lock(repliesMutex_);
    rankingReplies_[{mid, diff}] = RankingReply{rows, out};
    return {200, out};
}

// The catalogue replies are made once when the catalogue is read; the body has been checked as
// for every endpoint.
GameApi::Reply GameApi::artists(const Request&) {
    return {200, catalogue_.artistsReply()};
}

GameApi::Reply GameApi::songs(const Request&) {
    return {200, catalogue_.songsReply()};
}

GameApi::Reply GameApi::packs(const Request&) {
    return {200, catalogue_.packsReply()};
}

GameApi::Reply GameApi::version(const Request&) {
    return {200, catalogue_.versionReply()};
}

}  // namespace server
