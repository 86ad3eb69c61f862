// Any text as a chart: conversion, loading and the playability check must never crash, hang,
// or write past a table, and what they build must keep the chart's invariants.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "ChartTestSupport.h"
#include "charts/BmsConverter.h"
#include "charts/ChartCheck.h"
#include "charts/ChartLoader.h"
#include "charts/ChartRowInfo.h"
#include "charts/Note.h"

namespace {

void require(bool condition, int line) {
    if (condition)
        return;
    std::fprintf(stderr, "chart invariant broken at line %d\n", line);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static charttest::FakePictures pictures;
    engine::Director::instance().setRenderer(&pictures);
    engine::Director::instance().setPathResolver([](const std::string& name) { return name; });
    BridgeData::sharedData()->getCurrentResult().noteCount = 0;

    BmsConverter converter(3);
    const bool converted = converter.convert(std::string_view(reinterpret_cast<const char*>(data), size));
    require(converter.rowLines.size() == converter.chartRows.size(), __LINE__);
    for (const ChartRow& row : converter.chartRows) {
        const std::string info = row.info.format();
        const size_t widths[] = {7, 9, 11, 18};
        require(info[0] >= '0' && info[0] <= '3' && info.size() == widths[info[0] - '0'], __LINE__);
        // Every row the converter makes is written down and read back as the same fields.
        const std::optional<ChartRowInfo> fields = ChartRowInfo::parse(info);
        require(fields.has_value() && fields->format() == info && *fields == row.info, __LINE__);
    }
    {
        ChartLoader chart;
        chart.offsetCounts = static_cast<int32_t>(size % 7) * 100 - 300;
        chart.recordBpm = 120;
        if (converted) {
            chart.chartRows = converter.chartRows;
            chart.plistContein();
        }
        require(chart.tempoCount <= ChartLoader::kMaxTempos && chart.barTableCount <= ChartLoader::kMaxBars,
                __LINE__);
        int64_t score = 0;
        for (size_t i = 0; i < chart.chartNotes().size(); ++i) {
            Note* note = chart.showNote(i);
            require(note != nullptr, __LINE__);
            require(
                note->getLine() >= 1 && note->getLine() <= 5 && note->getKind() >= 1 && note->getKind() <= 7,
                __LINE__);
            require(note->getKind() == chart.chartNotes()[i].kind, __LINE__);
            score += note->getScoreVol();
            note->noteUpdate(note->getEndCount(), 1.0f);
        }
        require(chart.chartNotes().empty() || score == 1000000, __LINE__);
        for (int i = 1; i < chart.tempoCount; ++i)
            require(chart.tempoTable[i - 1].count <= chart.tempoTable[i].count, __LINE__);
        checkPlayability(converter, chart);
        // The clock reads the end of the chart at the very time the tool gives for it.
        const double end = chart.getTimeFromCount(chart.chartEndCount);
        if (std::isfinite(end) && chart.chartEndCount > 0)
            require(chart.getCountFromTime(end) == chart.chartEndCount, __LINE__);
    }
    engine::AutoreleasePool::instance().drain();
    return 0;
}
