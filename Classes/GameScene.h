#pragma once

#include <cstdint>
#include <string>

#include "BmsConverter.h"
#include "ChartLoader.h"
#include "XTLayer.h"
#include "engine/Scene.h"

// The play screen: one play of one chart of one song.
//
// The chart side (conversion of the BMS file, the bar and tempo tables, notes and bar lines,
// the count/time conversion) comes from ChartLoader, whose members are this screen's own:
// barTable, tempoTable, chartRows, noteList, holdList, barList, offsetCounts, speedRate,
// currentBpm, plistContein, addBar, addNotes, createHold, getCountFromTime and the rest.
class GameScene : public XTLayer, public ChartLoader {
  public:
    static engine::Scene* scene();
    static GameScene* create();
    bool init() override;

    // ---- Chart: BMS conversion ------------------------------------------------------------
    // Converts the chart file into chartRows and loads them (plistContein). False when a pass
    // failed: the play then has no notes and no bar lines.
    bool load(const char* path);
    bool loadHeader(const std::string& path);
    bool loadBmsData(const std::string& path);
    static int getCommand(const char* line) { return BmsConverter::getCommand(line); }
    void bmsToPlistHeader() { bms.bmsToPlistHeader(); }
    void bmsToPlistBar(int barIndex, int channel, int numerator, int denominator) {
        bms.bmsToPlistBar(barIndex, channel, numerator, denominator);
    }
    void bmsToPlistBpm(int barIndex, int channel, int split, int position, float bpm) {
        bms.bmsToPlistBpm(barIndex, channel, split, position, bpm);
    }
    void bmsToPlistNotes(int barIndex, int channel, int value, int split, int position) {
        bms.bmsToPlistNotes(barIndex, channel, value, split, position);
    }
    void bpmOrderChange() { bms.bpmOrderChange(); }

    // The converter's state: tempoRows, bpmDefinitions, bmsBarCount, and what it refused.
    BmsConverter bms;
    // ---- end of Chart ---------------------------------------------------------------------
};
