/*
 * Runs chart text through the converter and the planner without a display, and hands back the
 * notes, the tempo table and the problems.
 */
#include "charts/ChartNotes.h"

#include "charts/BmsConverter.h"
#include "charts/ChartPlanner.h"
#include "rules/PlaySettings.h"

ChartNotes ChartNotes::read(std::string_view text, int songId, float recordBpm, int noteOffset,
                            int noteSpeed) {
    ChartNotes out;
    ChartPlanner planner;
    planner.recordBpm = recordBpm;
    planner.offsetCounts = settings::offsetCounts(noteOffset);
    planner.speedRate = settings::speedRate(noteSpeed);
    // As the play starts: the notes take the tempo in force as their first windows.
    planner.getCountFromTime(0);
    BmsConverter bms(songId);
    out.converted = bms.convert(text);
    out.problems = std::move(bms.problems);
    // When conversion fails no rows reach the planner, so notes stays empty and tempo holds just
    // the song's own tempo.
    if (out.converted) {
        planner.chartRows = std::move(bms.chartRows);
        planner.plistContein();
    }
    out.notes = planner.playNotes();
    out.tempo = planner.playTempo();
    return out;
}
