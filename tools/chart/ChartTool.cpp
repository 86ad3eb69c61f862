#include "ChartTool.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PictureProbe.h"
#include "charts/ChartCheck.h"
#include "charts/Note.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {

picojson::value number(int64_t v) {
    return picojson::value(v);
}

picojson::value problemList(const std::vector<ChartProblem>& problems, bool errors,
                            const std::vector<std::string>& extra) {
    picojson::array list;
    for (const ChartProblem& p : problems) {
        if (p.isError() != errors) {
            continue;
        }
        picojson::object item;
        item["line"] = number(p.line);
        item["message"] = picojson::value(p.message);
        list.emplace_back(std::move(item));
    }
    for (const std::string& message : extra) {
        picojson::object item;
        item["line"] = number(0);
        item["message"] = picojson::value(message);
        list.emplace_back(std::move(item));
    }
    return picojson::value(std::move(list));
}

}  // namespace

bool useAssets(const std::string& assetsDir) {
    engine::FileUtils& files = engine::FileUtils::instance();
    // Only the packaged pictures count: one in the player's own data folder must not change
    // what the tool says about a chart.
    files.setWritablePath("");
    files.setSearchPaths({assetsDir});
    engine::Director& director = engine::Director::instance();
    director.setPathResolver([](const std::string& name) {
        const std::string full = engine::FileUtils::instance().fullPathFor(name);
        return full.empty() ? name : full;
    });
    const bool found = !files.fullPathFor("game/1.png").empty();
    static PictureProbe probe(false);
    if (found) {
        director.setRenderer(&probe);
    } else {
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

LoadedChart loadChart(const std::string& path, const ChartSettings& settings) {
    LoadedChart chart;
    chart.path = path;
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
    ChartLoader& loader = *chart.loader;
    loader.recordBpm = settings.recordBpm;
    loader.offsetCounts = settings.noteOffset * 100;
    loader.speedRate = static_cast<float>(settings.noteSpeed) * 0.1f + 1.0f;
    chart.converted = chart.converter.convert(text);
    if (chart.converted) {
        loader.chartRows = chart.converter.chartRows;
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
    const ChartLoader& loader = *chart.loader;
    picojson::object root;
    picojson::array bars;
    for (int i = 0; i < loader.barTableCount; ++i) {
        const BarRecord& bar = loader.barTable[i];
        picojson::object item;
        item["index"] = number(i);
        item["startCount"] = number(bar.startCount);
        item["lengthCounts"] = number(bar.lengthCounts);
        item["numerator"] = number(bar.numerator);
        item["denominator"] = number(bar.denominator);
        bars.emplace_back(std::move(item));
    }
    picojson::array tempos;
    for (int i = 0; i < loader.tempoCount; ++i) {
        picojson::object item;
        item["count"] = number(loader.tempoTable[i].count);
        item["bpm"] = picojson::value(static_cast<double>(loader.tempoTable[i].bpm));
        tempos.emplace_back(std::move(item));
    }
    picojson::array notes;
    for (const Note* note : loader.noteList) {
        picojson::object item;
        item["noteNo"] = number(note->getNoteNo());
        item["line"] = number(note->getLine());
        item["kind"] = number(note->getKind());
        item["pairNo"] = number(note->getPairNo());
        item["endCount"] = number(note->getEndCount());
        const double seconds = loader.getTimeFromCount(note->getEndCount());
        item["timeMs"] = std::isfinite(seconds) ? picojson::value(seconds * 1000.0) : picojson::value();
        item["scoreVol"] = number(note->getScoreVol());
        if (note->getKind() == 6 && note->getConnectedNote() != nullptr) {
            item["holdEndCount"] = number(note->getConnectedNote()->getEndCount());
        }
        notes.emplace_back(std::move(item));
    }
    root["bars"] = picojson::value(std::move(bars));
    root["tempos"] = picojson::value(std::move(tempos));
    root["notes"] = picojson::value(std::move(notes));
    root["noteCount"] = number(static_cast<int64_t>(loader.noteList.size()));
    root["chartEndCount"] = number(loader.chartEndCount);
    root["errors"] = problemList(chart.problems, true, {});
    root["warnings"] = problemList(chart.problems, false, extraWarnings);
    return picojson::value(std::move(root)).serialize();
}

bool printProblems(const LoadedChart& chart, std::FILE* out) {
    bool anyError = false;
    for (const ChartProblem& p : chart.problems) {
        anyError = anyError || p.isError();
        std::fprintf(out, "%s\n", p.describe(chart.path).c_str());
    }
    return anyError;
}
