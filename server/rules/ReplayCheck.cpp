#include "rules/ReplayCheck.h"

#include <picojson.h>

#include "replay/ReplayReader.h"

namespace server {

namespace {

constexpr const char* kOtherChart = "the replay is of another chart";
constexpr const char* kOtherResult = "the replay does not give this result";

ReplayVerdict refused(std::string reason) {
    return {ReplayVerdict::Kind::kRefused, std::move(reason)};
}

ReplayVerdict unavailable(std::string reason) {
    return {ReplayVerdict::Kind::kUnavailable, std::move(reason)};
}

// The re-simulated record against the submitted figures, every one of them.
bool sameResult(const picojson::object& record, const PlayResult& claimed) {
    const std::pair<const char*, int64_t> figures[] = {
        {"songId", claimed.mid},     {"difficulty", claimed.diff},  {"clearState", claimed.clear},
        {"score", claimed.score},    {"judgeTotal", claimed.total}, {"perfect", claimed.perfect},
        {"great", claimed.great},    {"good", claimed.good},        {"miss", claimed.miss},
        {"maxChain", claimed.chain},
    };
    for (const auto& [key, value] : figures) {
        const auto it = record.find(key);
        if (it == record.end() || !it->second.is<int64_t>() || it->second.get<int64_t>() != value) {
            return false;
        }
    }
    const auto noResult = record.find("noResult");
    return noResult != record.end() && noResult->second.is<bool>() && !noResult->second.get<bool>();
}

}  // namespace

ReplayVerdict ReplayCheck::check(const PlayResult& claimed, std::string_view replayBytes) {
    if (replayBytes.size() > kMaxReplayBytes) {
        return refused("the replay is larger than " + std::to_string(kMaxReplayBytes) + " bytes");
    }
    const ReplayRead read = ReplayReader::read(replayBytes);
    if (!read.replay) {
        return refused("the replay cannot be read: " + read.error);
    }
    const ReplayHeader& header = read.replay->header;
    const ChartShelf::Chart* chart = charts_.find(claimed.mid, claimed.diff);
    if (!chart) {
        return refused("the server holds no chart to check this play on");
    }
    if (header.songId != claimed.mid || header.difficulty != claimed.diff ||
        header.chartDigest != chart->digest) {
        return refused(kOtherChart);
    }
    const Resimulation::Outcome outcome = resimulation_.run(replayBytes, chart->path);
    if (!outcome.record) {
        return outcome.refused ? refused("the replay cannot be played: " + outcome.problem)
                               : unavailable(outcome.problem);
    }
    picojson::value record;
    const std::string error = picojson::parse(record, *outcome.record);
    if (!error.empty() || !record.is<picojson::object>()) {
        return unavailable("the replay tool printed no record: " + error);
    }
    if (!sameResult(record.get<picojson::object>(), claimed)) {
        return refused(kOtherResult);
    }
    return {header.autoplay ? ReplayVerdict::Kind::kAutoplay : ReplayVerdict::Kind::kProven, {}};
}

}  // namespace server
