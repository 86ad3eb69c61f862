#pragma once

#include <string>

#include "ChartTool.h"

// Draws a chart into a PNG file; false with `error` set on failure.
using RenderChart = bool (*)(const std::string& chartPath, const ChartSettings& settings,
                             const std::string& outPng, std::string& error);

// The commands of velnari-chart on its command line: inspect, check and, with `render` given,
// render. Returns the exit status.
int runChartCommand(int argc, char** argv, RenderChart render);
