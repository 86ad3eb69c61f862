#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "charts/BmsConverter.h"
#include "charts/ChartPlanner.h"
#include "charts/ChartProblem.h"

// The play settings a chart is loaded with.
struct ChartSettings {
    float recordBpm = 0;  // the song record's tempo, used where the chart has none
    int noteOffset = 0;   // the timing offset setting, in hundreds of counts
    int noteSpeed = 0;    // the note-speed setting: speed rate 1 + noteSpeed / 10
};

// A chart file converted and planned by the game's own code, as a play would load it.
struct LoadedChart {
    std::string path;
    bool readable = false;
    bool converted = false;
    BmsConverter converter;
    std::unique_ptr<ChartPlanner> loader;
    std::vector<ChartProblem> problems;  // the converter's, then the playability checks, by line
};

// Points the engine at the packaged content (for the pictures); false when the folder has no
// note pictures, in which case every picture counts as present.
bool useAssets(const std::string& assetsDir);
// Every picture counts as present: a chart judged on its own.
void useAnyPictures();

// Planned by `planner`; without one, by a planner that makes nothing of the engine but leaves out,
// as the game does, the notes whose picture does not load.
LoadedChart loadChart(const std::string& path, const ChartSettings& settings,
                      std::unique_ptr<ChartPlanner> planner = nullptr);

// The JSON of `velnari-chart inspect`.
std::string inspectJson(const LoadedChart& chart, const std::vector<std::string>& extraWarnings);

// `velnari-chart check` lines for one file; true when it has an error.
bool printProblems(const LoadedChart& chart, std::FILE* out);
