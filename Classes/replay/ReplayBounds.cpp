/*
 * Turns the format's bounds into sentences that say why a value is refused. Integer ranges go
 * through one helper, and the header and touch checks report the first fault in their lists. A
 * touch is measured against its frame's position, so the caller checks that position first.
 */
#include "replay/ReplayBounds.h"

#include <cmath>

#include "replay/ReplayFormat.h"

namespace fmt = replayformat;

namespace {

// Both ends of the range are allowed.
std::string outOfRange(const char* what, long long value, long long low, long long high) {
    if (value >= low && value <= high) {
        return {};
    }
    return std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
           std::to_string(high);
}

std::string versionFault(const std::string& version) {
    if (version.size() > fmt::kMaxVersionBytes) {
        return "the game version is longer than " + std::to_string(fmt::kMaxVersionBytes) + " bytes";
    }
    for (const char c : version) {
        // Space and DEL are refused too. Bytes from 0x80 up fail whether char is signed (they are
        // negative) or unsigned (they exceed 0x7e).
        if (c < 0x21 || c > 0x7e) {
            return "the game version has a byte that is not printable ASCII";
        }
    }
    return {};
}

}  // namespace

std::string ReplayBounds::headerFault(const ReplayHeader& h) {
    // The whole list is built before the loop starts, so its order decides only which fault is
    // reported.
    for (std::string fault :
         {outOfRange("the song id", h.songId, fmt::kMinSongId, fmt::kMaxSongId),
          outOfRange("the difficulty", h.difficulty, fmt::kMinDifficulty, fmt::kMaxDifficulty),
          outOfRange("the speed setting", h.noteSpeed, -fmt::kMaxSettingMagnitude, fmt::kMaxSettingMagnitude),
          outOfRange("the timing offset", h.noteOffset, -fmt::kMaxSettingMagnitude,
                     fmt::kMaxSettingMagnitude),
          versionFault(h.gameVersion)}) {
        if (!fault.empty()) {
            return fault;
        }
    }
    // The song record's tempo may be 0 (none given); otherwise a finite tempo the chart could have.
    if (!(h.recordBpm >= 0 && h.recordBpm <= fmt::kMaxBpm)) {
        // NaN ends up here as well, since it fails both comparisons.
        return "the song record's tempo is not a number from 0 to " + std::to_string(fmt::kMaxBpm);
    }
    return {};
}

std::string ReplayBounds::positionFault(int64_t positionMs) {
    return outOfRange("a song position", positionMs, -fmt::kMaxPositionMs, fmt::kMaxPositionMs);
}

std::string ReplayBounds::coordinateFault(float value) {
    if (std::isfinite(value) && std::fabs(value) <= fmt::kMaxCoordinate) {
        return {};
    }
    return "a touch coordinate is not a finite number within " +
           std::to_string(static_cast<long long>(fmt::kMaxCoordinate)) + " units";
}

std::string ReplayBounds::touchFault(const ReplayTouch& t, int64_t framePositionMs) {
    // The enum's underlying byte can hold values past the four phases.
    if (static_cast<uint32_t>(t.phase) > fmt::kPhaseMask) {
        return "a touch phase is not one of began, moved, ended and cancelled";
    }
    for (std::string fault :
         {outOfRange("a touch id", t.id, 0, fmt::kMaxTouchId), coordinateFault(t.x), coordinateFault(t.y)}) {
        if (!fault.empty()) {
            return fault;
        }
    }
    // Without the flag, positionMs carries no meaning and is not looked at.
    if (!t.ownPosition) {
        return {};
    }
    // Bounding this position before the subtraction below keeps the difference from overflowing,
    // given a frame position already in range.
    if (std::string fault = positionFault(t.positionMs); !fault.empty()) {
        return fault;
    }
    return outOfRange("a touch's distance in ms from its frame", t.positionMs - framePositionMs,
                      -fmt::kMaxOwnPositionGapMs, fmt::kMaxOwnPositionGapMs);
}
