/*
 * Decides whether a replay proves a submitted result. check runs the cheap tests before the costly
 * one: size, parsing, chart and digest, settings, and then the play itself; the first to fail
 * gives the reason for the refusal. The notes for the play come from the cache under a key made
 * partly from the replay's header, and the re-simulated figures must then equal the submitted
 * ones.
 */
#include "rules/ReplayCheck.h"

#include "charts/ChartNotes.h"
#include "replay/ReplayReader.h"
#include "replay/ReplaySimulation.h"
#include "rules/PlaySettings.h"

namespace server {

namespace {

constexpr const char* kOtherChart = "the replay is of another chart";
constexpr const char* kOtherResult = "the replay does not give this result";

ReplayVerdict refused(std::string reason) {
    return {ReplayVerdict::Kind::kRefused, std::move(reason)};
}

// The re-simulated result against the submitted figures, every one of them.
bool sameResult(const ::PlayResult& played, const PlayResult& claimed) {
    // ::PlayResult is the play core's type and the unqualified one is this namespace's submitted
    // result. A play flagged noResult matches no claim, whatever its figures.
    return !played.noResult && played.songId == claimed.mid && played.difficulty == claimed.diff &&
           played.clearState == claimed.clear && static_cast<int64_t>(played.score) == claimed.score &&
           played.judgeTotal == claimed.total && played.perfect == claimed.perfect &&
           played.great == claimed.great && played.good == claimed.good && played.miss == claimed.miss &&
           played.maxChain == claimed.chain;
}

bool offeredSettings(const ReplayHeader& header) {
    return header.noteSpeed >= settings::kSpeedMin && header.noteSpeed <= settings::kSpeedMax &&
           header.noteOffset >= settings::kOffsetMin && header.noteOffset <= settings::kOffsetMax;
}

}  // namespace

ReplayVerdict ReplayCheck::check(const PlayResult& claimed, std::string_view replayBytes) const {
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
    // Two charts with the same bytes would share a digest, so the ids are compared as well.
    if (header.songId != claimed.mid || header.difficulty != claimed.diff ||
        header.chartDigest != chart->digest) {
        return refused(kOtherChart);
    }
    // This comes before the notes are asked for because speed and offset are part of the cache
    // key: values that are not offered would push out readings that accepted plays use.
    if (!offeredSettings(header)) {
        return refused("the replay was played with settings the game does not offer");
    }
    // The shared pointer keeps the notes alive through the run, even if another request pushes
    // their entry out of the cache.
    const auto notes = notes_.notes(ChartNotesCache::keyFor(claimed.mid, claimed.diff, header.recordBpm,
                                                            header.noteOffset, header.noteSpeed),
                                    chart->bytes);
    const ReplaySimulation::Outcome outcome = ReplaySimulation::run(*read.replay, notes->notes, notes->tempo);
    if (!outcome.result) {
        return refused("the replay cannot be played: " + outcome.error);
    }
    if (!sameResult(*outcome.result, claimed)) {
        return refused(kOtherResult);
    }
    // Autoplay is told apart only here, so its replays must pass every test above too.
    return {header.autoplay ? ReplayVerdict::Kind::kAutoplay : ReplayVerdict::Kind::kProven, {}};
}

}  // namespace server
