/*
 * Loads a chart file without playing it and reports on it as JSON or as lines of text. useAssets
 * or useAnyPictures first sets the Director's path resolver and renderer, which loadChart relies
 * on when it asks whether a note can be drawn. loadChart then converts the text, plans the notes
 * and gathers the problems of both steps into one LoadedChart, which inspectJson and printProblems
 * read. The Director, FileUtils and BridgeData are shared by the whole process, so charts are
 * loaded one after another.
 */
#include "ChartTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "JsonWriter.h"
#include "PictureProbe.h"
#include "charts/ChartCheck.h"
#include "charts/NotePictures.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "rules/PlaySettings.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"

namespace {

// A list of problems as objects of "line" and "message": the chart's errors or its warnings,
// then the tool's own messages (line 0).
void writeProblems(JsonWriter& json, const std::vector<ChartProblem>& problems, bool errors,
                   const std::vector<std::string>& extra) {
    // Writes the array alone; the caller has to write its key just before.
    json.beginArray();
    for (const ChartProblem& p : problems) {
        if (p.isError() == errors) {
            json.beginObject().key("line").value(int64_t{p.line}).key("message").value(p.message).endObject();
        }
    }
    for (const std::string& message : extra) {
        json.beginObject().key("line").value(int64_t{0}).key("message").value(message).endObject();
    }
    json.endArray();
}

// The notes the game would play: those whose picture loads. No sprite is made.
class DrawableNotes : public ChartPlanner {
  protected:
    // The planner asks this for a note, and false keeps the note out of the list. The answer is
    // for the note's kind, so it depends on the picture and not on the note's place.
    bool noteMade(const ChartNote& note) override { return pictures_.drawable(note.kind); }

  private:
    NotePictures pictures_;
};

}  // namespace

bool useAssets(const std::string& assetsDir) {
    engine::FileUtils& files = engine::FileUtils::instance();
    // Only the packaged pictures count: one in the player's own data folder must not change
    // what the tool says about a chart.
    files.setWritablePath("");
    // The one search folder. It is used as a prefix, so it has to end in a slash.
    files.setSearchPaths({assetsDir});
    engine::Director& director = engine::Director::instance();
    director.setPathResolver([](const std::string& name) {
        const std::string full = engine::FileUtils::instance().fullPathFor(name);
        // A name that is not found is passed on as it is, so that the load fails on a name one can
        // recognise.
        return full.empty() ? name : full;
    });
    // One picture stands for the whole folder: when it is there, the others are taken as installed
    // and are tried one by one by the probe.
    const bool found = !files.fullPathFor("game/1.png").empty();
    // Static because the Director is given just its address and goes on using it after this
    // function returns. acceptAll below is static for the same reason.
    static PictureProbe probe(false);
    if (found) {
        director.setRenderer(&probe);
    } else {
        // Replaces the resolver set above along with the renderer, so that missing pictures do not
        // empty the chart of notes. The false returned lets the caller warn about it.
        useAnyPictures();
    }
    return found;
}

void useAnyPictures() {
    static PictureProbe acceptAll(true);
    engine::Director& director = engine::Director::instance();
    director.setPathResolver([](const std::string& name) { return name; });
    director.setRenderer(&acceptAll);
}

LoadedChart loadChart(const std::string& path, const ChartSettings& settings,
                      std::unique_ptr<ChartPlanner> planner) {
    LoadedChart chart;
    chart.path = path;
    // Set before anything can fail, so callers may use chart.loader even for a file that was not
    // read. A caller's own planner takes the place of the default when notes with sprites are
    // wanted.
    chart.loader = planner ? std::move(planner) : std::make_unique<DrawableNotes>();
    std::string text;
    std::string reason;
    chart.readable = Vornix::readChartFile(path, text, reason);
    if (!chart.readable) {
        chart.problems.push_back(
            {0, ChartProblem::Severity::Error, "the file " + reason + "; it is not read"});
        return chart;
    }
    // Note numbers start from 1 for every chart, as at the start of a play.
    BridgeData::sharedData()->getCurrentResult().noteCount = 0;
    ChartPlanner& loader = *chart.loader;
    // The settings have to be in the loader before plistContein() plans the notes.
    loader.recordBpm = settings.recordBpm;
    loader.offsetCounts = settings::offsetCounts(settings.noteOffset);
    loader.speedRate = settings::speedRate(settings.noteSpeed);
    chart.converted = chart.converter.convert(text);
    if (chart.converted) {
        // Moved, not copied: from here on the rows are the loader's and the converter's list must
        // not be read.
        loader.chartRows = std::move(chart.converter.chartRows);
        loader.plistContein();
    }
    chart.problems = chart.converter.problems;
    for (ChartProblem& p : checkPlayability(chart.converter, loader)) {
        // A chart that does not load has no notes because of the error already reported.
        if (!chart.converted && p.message == "the chart has no notes") {
            continue;
        }
        chart.problems.push_back(std::move(p));
    }
    std::stable_sort(chart.problems.begin(), chart.problems.end(),
                     [](const ChartProblem& a, const ChartProblem& b) { return a.line < b.line; });
    return chart;
}

std::string inspectJson(const LoadedChart& chart, const std::vector<std::string>& extraWarnings) {
    // Keys in sorted order, as the tool has always written them.
    const ChartPlanner& loader = *chart.loader;
    // A reference into the loader, so the notes are not copied; connected and the times below are
    // indexes into this same list.
    const std::vector<ChartNote>& notes = loader.chartNotes();
    // About what a bar, a note and a tempo change take, with room for the problems.
    constexpr size_t kBarBytes = 96, kNoteBytes = 160, kTempoBytes = 40, kProblemBytes = 120;
    JsonWriter json;
    // An estimate that saves regrowing the text and sets no limit. 100 bars, 1000 notes and 2
    // tempos without problems reserve 256 + 9600 + 160000 + 80 = 169936 bytes. The lower limit of
    // 0 matters, as a negative count would turn into a huge size_t.
    json.reserve(256 + kBarBytes * static_cast<size_t>(std::max(loader.barTableCount, 0)) +
                 kNoteBytes * notes.size() +
                 kTempoBytes * static_cast<size_t>(std::max(loader.tempoCount, 0)) +
                 kProblemBytes * (chart.problems.size() + extraWarnings.size()));
    // The writer puts keys out in the order they are given, so the sorted order is kept by hand: a
    // new key has to be put in at its alphabetical place, here and inside the objects.
    json.beginObject().key("bars").beginArray();
    for (int i = 0; i < loader.barTableCount; ++i) {
        const BarRecord& bar = loader.barTable[i];
        json.beginObject()
            .key("denominator")
            .value(int64_t{bar.denominator})
            .key("index")
            .value(int64_t{i})
            .key("lengthCounts")
            .value(bar.lengthCounts)
            .key("numerator")
            .value(int64_t{bar.numerator})
            .key("startCount")
            .value(bar.startCount)
            .endObject();
    }
    json.endArray();
    json.key("chartEndCount").value(loader.chartEndCount);
    json.key("errors");
    writeProblems(json, chart.problems, true, {});
    json.key("noteCount").value(static_cast<int64_t>(notes.size()));
    json.key("notes").beginArray();
    std::vector<int64_t> counts;
    counts.reserve(notes.size());
    for (const ChartNote& note : notes) {
        counts.push_back(note.endCount);
    }
    // One call turns the whole list of counts into seconds; seconds[i] belongs to notes[i].
    const std::vector<double> seconds = loader.getTimesFromCounts(counts);
    for (size_t i = 0; i < notes.size(); ++i) {
        const ChartNote& note = notes[i];
        json.beginObject().key("endCount").value(note.endCount);
        // A negative connected means there is no partner. The key is then left out, not written as
        // null, and so it is for other kinds of note.
        if (note.kind == terms::kHoldStart && note.connected >= 0) {
            json.key("holdEndCount").value(notes[static_cast<size_t>(note.connected)].endCount);
        }
        json.key("kind")
            .value(int64_t{note.kind})
            .key("line")
            .value(int64_t{note.line})
            .key("noteNo")
            .value(int64_t{note.noteNo})
            .key("pairNo")
            .value(int64_t{note.pairNo})
            .key("scoreVol")
            .value(int64_t{note.scoreVol})
            .key("timeMs")
            .value(seconds[i] * 1000.0)
            .endObject();
    }
    json.endArray();
    json.key("tempos").beginArray();
    for (int i = 0; i < loader.tempoCount; ++i) {
        json.beginObject()
            .key("bpm")
            .value(static_cast<double>(loader.tempoTable[i].bpm))
            .key("count")
            .value(loader.tempoTable[i].count)
            .endObject();
    }
    json.endArray();
    json.key("warnings");
    // The caller's own messages go in here and not among the errors, so they never make a chart
    // look broken.
    writeProblems(json, chart.problems, false, extraWarnings);
    json.endObject();
    return json.take();
}

// Prints errors and warnings alike but returns true for errors alone, so a chart with nothing but
// warnings still passes check.
bool printProblems(const LoadedChart& chart, std::FILE* out) {
    bool anyError = false;
    for (const ChartProblem& p : chart.problems) {
        anyError = anyError || p.isError();
        std::fprintf(out, "%s\n", p.describe(chart.path).c_str());
    }
    if (chart.problems.empty()) {
        // A check that finds nothing says so, with what it found, rather than nothing at all.
        const ChartPlanner& loader = *chart.loader;
        std::fprintf(out, "%s: fine (notes %zu, bars %d, tempos %d)\n", chart.path.c_str(),
                     loader.chartNotes().size(), std::max(loader.barTableCount, 0),
                     std::max(loader.tempoCount, 0));
    }
    return anyError;
}
