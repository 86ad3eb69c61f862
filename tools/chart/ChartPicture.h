#pragma once

#include <string>

#include "ChartTool.h"

// Draws a whole chart as a player meets it: the five lanes as columns with time running upward,
// bar lines with their numbers, tempo changes with their values and every note with the game's
// own pictures, cut into columns side by side. Returns false with `error` set on failure.
bool renderChartPicture(const std::string& chartPath, const ChartSettings& settings,
                        const std::string& outPng, std::string& error);
