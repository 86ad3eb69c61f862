#include "charts/ChartCheck.h"

#include <algorithm>
#include <map>
#include <string>

#include "charts/Note.h"
#include "shared/GameTerms.h"

namespace {

int sourceLine(const BmsConverter& converter, const ChartLoader& chart, const Note& note) {
    const std::optional<size_t> row = chart.rowOfNote(note.getNoteNo());
    if (!row || *row >= converter.rowLines.size()) {
        return 0;
    }
    return converter.rowLines[*row];
}

std::string lane(const Note& note) {
    return "lane " + std::to_string(note.getLine());
}

}  // namespace

std::vector<ChartProblem> checkPlayability(const BmsConverter& converter, const ChartLoader& chart) {
    using Severity = ChartProblem::Severity;
    std::vector<ChartProblem> problems;
    if (chart.noteList.empty()) {
        problems.push_back({1, Severity::Error, "the chart has no notes"});
        return problems;
    }

    // Notes of each lane in time order (load order among equals).
    std::map<int, std::vector<const Note*>> byLane;
    for (const Note* note : chart.noteList) {
        byLane[note->getLine()].push_back(note);
    }
    for (auto& [line, notes] : byLane) {
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Note* a, const Note* b) { return a->getEndCount() < b->getEndCount(); });
        for (size_t i = 1; i < notes.size(); ++i) {
            if (notes[i]->getEndCount() != notes[i - 1]->getEndCount()) {
                continue;
            }
            problems.push_back(
                {sourceLine(converter, chart, *notes[i]), Severity::Error,
                 "two notes on " + lane(*notes[i]) + " at count " + std::to_string(notes[i]->getEndCount())});
        }
    }

    for (const Note* note : chart.noteList) {
        if (note->getKind() == terms::kHoldStart && !note->getHoldData()) {
            problems.push_back({sourceLine(converter, chart, *note), Severity::Error,
                                "hold note on " + lane(*note) + " (pair " +
                                    std::to_string(note->getPairNo()) + ") has no end"});
        }
        const Note* end = note->getConnectedNote();
        if (note->getKind() != terms::kHoldStart || end == nullptr) {
            continue;
        }
        // Anything strictly between the start and the end of a hold on its lane.
        const std::vector<const Note*>& notes = byLane[note->getLine()];
        auto it = std::upper_bound(notes.begin(), notes.end(), note->getEndCount(),
                                   [](int64_t count, const Note* n) { return count < n->getEndCount(); });
        for (; it != notes.end() && (*it)->getEndCount() < end->getEndCount(); ++it) {
            problems.push_back({sourceLine(converter, chart, **it), Severity::Error,
                                "note on " + lane(**it) + " while the hold from line " +
                                    std::to_string(sourceLine(converter, chart, *note)) +
                                    " is still held; no finger can play it"});
        }
    }
    if (chart.tempoCount == 0) {
        problems.push_back(
            {1, Severity::Warning, "the chart sets no tempo (#BPM); it plays at the song's listed tempo"});
    } else if (chart.tempoTable[0].count > chart.offsetCounts) {
        problems.push_back(
            {1, Severity::Warning,
             "the chart has no #BPM; until its first tempo change it runs at that change's tempo"});
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ChartProblem& a, const ChartProblem& b) { return a.line < b.line; });
    return problems;
}
