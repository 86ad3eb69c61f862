/*
 * Looks for charts that convert but cannot be played properly: no notes, two notes at once on a
 * lane, holds without an end, notes inside a hold, or no starting tempo. The notes come from the
 * planner, and the converter serves to trace each one back to its source line. Both must therefore
 * describe the same rows.
 */
#include "charts/ChartCheck.h"

#include <algorithm>
#include <map>
#include <string>

#include "shared/GameTerms.h"

namespace {

// Goes from note to row to line; 0 means the note cannot be traced.
int sourceLine(const BmsConverter& converter, const ChartPlanner& chart, const ChartNote& note) {
    const std::optional<size_t> row = chart.rowOfNote(note.noteNo);
    if (!row || *row >= converter.rowLines.size()) {
        return 0;
    }
    return converter.rowLines[*row];
}

std::string lane(const ChartNote& note) {
    return "lane " + std::to_string(note.line);
}

}  // namespace

std::vector<ChartProblem> checkPlayability(const BmsConverter& converter, const ChartPlanner& chart) {
    using Severity = ChartProblem::Severity;
    std::vector<ChartProblem> problems;
    const std::vector<ChartNote>& all = chart.chartNotes();
    // Ends here, so an empty chart gets no tempo warnings on top.
    if (all.empty()) {
        problems.push_back({1, Severity::Error, "the chart has no notes"});
        return problems;
    }

    // Notes of each lane in time order (load order among equals).
    std::map<int, std::vector<const ChartNote*>> byLane;
    for (const ChartNote& note : all) {
        // The pointers refer to the chart's own list, which must not change during the check.
        byLane[note.line].push_back(&note);
    }
    for (auto& [line, notes] : byLane) {
        std::stable_sort(notes.begin(), notes.end(),
                         [](const ChartNote* a, const ChartNote* b) { return a->endCount < b->endCount; });
        // After sorting, equal counts are neighbours, so comparing pairs is enough; three notes at
        // one count give two problems.
        for (size_t i = 1; i < notes.size(); ++i) {
            if (notes[i]->endCount != notes[i - 1]->endCount) {
                continue;
            }
            problems.push_back(
                {sourceLine(converter, chart, *notes[i]), Severity::Error,
                 "two notes on " + lane(*notes[i]) + " at count " + std::to_string(notes[i]->endCount)});
        }
    }

    for (const ChartNote& note : all) {
        if (note.kind == terms::kHoldStart && !note.holdData) {
            problems.push_back(
                {sourceLine(converter, chart, note), Severity::Error,
                 "hold note on " + lane(note) + " (pair " + std::to_string(note.pairNo) + ") has no end"});
        }
        // `connected` is an index into the note list, and a negative one means there is no end to
        // measure to.
        if (note.kind != terms::kHoldStart || note.connected < 0) {
            continue;
        }
        const ChartNote& end = all[static_cast<size_t>(note.connected)];
        // Anything strictly between the start and the end of a hold on its lane.
        const std::vector<const ChartNote*>& notes = byLane[note.line];
        // Notes at the start count are skipped, as the check above reports them. For a hold from 0
        // to 2400, a note at 1200 is reported and one at 2400 is not.
        auto it = std::upper_bound(notes.begin(), notes.end(), note.endCount,
                                   [](int64_t count, const ChartNote* n) { return count < n->endCount; });
        for (; it != notes.end() && (*it)->endCount < end.endCount; ++it) {
            problems.push_back({sourceLine(converter, chart, **it), Severity::Error,
                                "note on " + lane(**it) + " while the hold from line " +
                                    std::to_string(sourceLine(converter, chart, note)) +
                                    " is still held; no finger can play it"});
        }
    }
    // Tested first, so the table's first entry is read when there is one.
    if (chart.tempoCount == 0) {
        problems.push_back(
            {1, Severity::Warning, "the chart sets no tempo (#BPM); it plays at the song's listed tempo"});
    } else if (chart.tempoTable[0].count > chart.offsetCounts) {
        problems.push_back(
            {1, Severity::Warning,
             "the chart has no #BPM; until its first tempo change it runs at that change's tempo"});
    }
    // Stable, so problems on the same line stay in the order they were found.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ChartProblem& a, const ChartProblem& b) { return a.line < b.line; });
    return problems;
}
