#pragma once

#include <cstdint>

#include "engine/Variant.h"

struct PlayResult;

// The rules of the clear records: one record per song and difficulty, keeping the best of every
// play. A key missing from a saved record reads as 0.
class ClearRecords {
  public:
    ClearRecords() = delete;

    // The saved list after a counting play of `difficulty` at note-speed setting `speed`: the
    // last record of that song and difficulty is taken out and its update goes to the end; every
    // other record stays, in order.
    static engine::VariantList withPlay(const engine::VariantList& saved, const PlayResult& result,
                                        int difficulty, int speed);
    // The record after one more play; `previous` is nullptr when the song and difficulty have
    // none yet.
    static engine::VariantMap merged(const engine::VariantMap* previous, const PlayResult& result,
                                     int difficulty, int speed);
    // The saved best score of a song and difficulty (the last matching record wins); 0 for none.
    static int64_t bestScore(const engine::VariantList& saved, int songId, int difficulty);

    static bool matches(const engine::Variant& record, int songId, int difficulty);
};
