/*
 * Passes the text and settings to ChartNotes, then moves its notes and tempo table out.
 */
#include "charts/PlayChart.h"

#include "charts/ChartNotes.h"

PlayChart PlayChart::load(std::string_view text, int songId, float recordBpm, int noteOffset, int noteSpeed) {
    ChartNotes read = ChartNotes::read(text, songId, recordBpm, noteOffset, noteSpeed);
    return PlayChart{std::move(read.notes), std::move(read.tempo)};
}
