#pragma once

#include <string_view>
#include <vector>

#include "rules/PlayNote.h"
#include "rules/TempoTable.h"

// A chart file's text loaded as a play loads it, with a play's settings and song tempo, into what
// the play core takes: the re-simulation of a replay plays on exactly the notes the play had.
struct PlayChart {
    std::vector<PlayNote> notes;
    TempoTable tempo;

    // Read by the chart reading alone (ChartNotes): no engine, no renderer.
    static PlayChart load(std::string_view text, int songId, float recordBpm, int noteOffset, int noteSpeed);
};
