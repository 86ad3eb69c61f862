#pragma once

#include <vector>

#include "charts/BmsConverter.h"
#include "charts/ChartPlanner.h"
#include "charts/ChartProblem.h"

// What a chart author must hear about a loaded chart beyond the lines the converter refused:
// holds without an end, two notes on one lane at one count, a note on a lane that a hold still
// holds (no finger can play it), a chart without notes, and one that sets no starting tempo. Each problem
// carries the line of the note it is about.
std::vector<ChartProblem> checkPlayability(const BmsConverter& converter, const ChartPlanner& chart);
