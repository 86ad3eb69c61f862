#pragma once

#include <string>

// Something in a chart that the game refuses, clips or plays differently from what its author
// may expect. The game goes on without the refused part; the chart tool prints each one.
struct ChartProblem {
    enum class Severity { Warning, Error };

    int line = 0;  // 1-based line of the chart file; 0 for the chart as a whole
    Severity severity = Severity::Error;
    std::string message;

    bool isError() const { return severity == Severity::Error; }

    // "FILE:LINE: error: message" (no LINE for the chart as a whole), the form compilers use.
    std::string describe(const std::string& file) const {
        const std::string where = line > 0 ? file + ":" + std::to_string(line) : file;
        return where + (isError() ? ": error: " : ": warning: ") + message;
    }
};
