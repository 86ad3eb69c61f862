#include "result/Outbox.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/HttpResponse.h"
#include "engine/PropertyList.h"
#include "shared/BridgeData.h"
#include "shared/ServerReply.h"
#include "shared/Vornix.h"

namespace {

bool& flushing() {
    static bool value = false;
    return value;
}

std::vector<std::function<void()>>& roundFinished() {
    static std::vector<std::function<void()>> callbacks;
    return callbacks;
}

std::string text(int value) {
    return std::to_string(value);
}

}  // namespace

std::string Outbox::path() {
    return engine::FileUtils::instance().writablePath() + kRelativePath;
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

engine::VariantList Outbox::entries() {
    const std::string file = path();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return {};
    }
    std::string error;
    engine::VariantList list = engine::PropertyList::readList(file, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "velnari: the results waiting to be sent cannot be read (%s)\n", error.c_str());
    }
    return list;
}

bool Outbox::write(const engine::VariantList& list) {
    engine::FileUtils& files = engine::FileUtils::instance();
    const std::string file = path();
    if (!files.createDirectory(std::filesystem::path(file).parent_path().string()) ||
        !engine::PropertyList::writeList(file, list)) {
        Vornix::sayDataFolderProblem("cannot write " + file +
                                     "; the results waiting to be sent are not kept");
        return false;
    }
    return true;
}

bool Outbox::add(const engine::VariantMap& fields) {
    engine::VariantList list = entries();
    list.emplace_back(fields);
    return write(list);
}

bool Outbox::remove(const engine::VariantMap& fields) {
    engine::VariantList list = entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->type() == engine::Variant::Type::Map && it->asMap() == fields) {
            list.erase(it);
            return write(list);
        }
    }
    return false;
}

bool Outbox::isFlushing() {
    return flushing();
}

void Outbox::flush(std::function<void()> finished) {
    if (finished) {
        roundFinished().push_back(std::move(finished));
    }
    if (flushing()) {
        return;
    }
    flushing() = true;
    sendOldest();
}

void Outbox::endRound() {
    flushing() = false;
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
    const long status = response && response->isSucceed() ? response->getResponseCode() : 0;
    // The server's word that it will never take this result (malformed, implausible, unknown
    // song): sending it again would block every result behind it for good. Not being logged in,
    // time-outs and overload pass; the result waits for the next round.
    const bool transient =
        status == 0 || status >= 500 || status == 401 || status == 403 || status == 408 || status == 429;
    return transient ? Verdict::TryLater : Verdict::Refused;
}

void Outbox::sendOldest() {
    // Without a player number the server can only refuse: the results wait for a registration.
    if (BridgeData::sharedData()->getPlayerNumber() == 0) {
        endRound();
        return;
    }
    const engine::VariantList list = entries();
    const auto oldest = std::find_if(list.begin(), list.end(), [](const engine::Variant& entry) {
        return entry.type() == engine::Variant::Type::Map;
    });
    if (oldest == list.end()) {
        endRound();
        return;
    }
    const engine::VariantMap fields = oldest->asMap();
    picojson::object body = Vornix::getJsonData();
    for (const char* key : kFields) {
        const auto it = fields.find(key);
        body[key] = picojson::value(it == fields.end() ? std::string("0") : it->second.asString());
    }
    Vornix::postJson("ranking.php", "Ranking", body, nullptr,
                     [fields](engine::HttpClient*, engine::HttpResponse* response) {
                         const Verdict verdict = verdictOf(response);
                         if (verdict == Verdict::TryLater) {
                             endRound();
                             return;
                         }
                         if (verdict == Verdict::Refused) {
                             std::fprintf(
                                 stderr,
                                 "velnari: the server refused a result of song %s (status %ld); it is "
                                 "not sent again\n",
                                 fields.count(terms::field::kSong)
                                     ? fields.at(terms::field::kSong).asString().c_str()
                                     : "?",
                                 response->getResponseCode());
                         }
                         // An entry that cannot be taken out would be sent for ever: the round ends.
                         if (!remove(fields)) {
                             endRound();
                             return;
                         }
                         sendOldest();
                     });
}
