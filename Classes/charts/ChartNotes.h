#pragma once

#include <string_view>
#include <vector>

#include "charts/ChartProblem.h"
#include "rules/PlayNote.h"
#include "rules/TempoTable.h"

// A chart file read into what the play core takes, with nothing of the engine: the BMS
// conversion and the chart planning exactly as a play of the song with these settings runs
// them, so a program that is not the game (the replay tool, the server) judges the same notes.
struct ChartNotes {
    std::vector<PlayNote> notes;  // in the play's order
    TempoTable tempo;             // the play clock's
    std::vector<ChartProblem> problems;
    bool converted = false;  // false: a conversion pass failed and the play has no notes

    // `recordBpm` is the song record's tempo; the settings are speed and offset steps.
    static ChartNotes read(std::string_view text, int songId, float recordBpm, int noteOffset, int noteSpeed);
};
