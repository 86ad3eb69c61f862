#pragma once

#include <cstdint>
#include <vector>

#include "charts/ChartPlanner.h"
#include "engine/Node.h"
#include "engine/Ref.h"

class Note;
class Bar;

// The chart of one play on the field: what ChartPlanner decides (tables, notes, holds, scores,
// the clock's conversion), made into bar lines and note sprites, children of the field's note
// layer (never owned here).
class ChartLoader : public ChartPlanner {
  public:
    ChartLoader();
    ~ChartLoader() override;

    // Where notes (z-order 6) and bar lines (z-order 4) are added; without one they are kept
    // by an internal node, so nothing is lost while no field exists (the chart tool, tests).
    void setChartLayer(engine::Node* layer) { chartLayer_ = layer; }
    engine::Node* getChartLayer() const;

    std::vector<Note*> getNoteList() const { return noteList; }
    void setNoteList(std::vector<Note*> list) { noteList = std::move(list); }
    std::vector<Note*> getHoldList() const { return holdList; }
    void setHoldList(std::vector<Note*> list) { holdList = std::move(list); }
    std::vector<Bar*> getBarList() const { return barList; }
    void setBarList(std::vector<Bar*> list) { barList = std::move(list); }

    // The sprites made by plistContein, in the planner's order.
    std::vector<Note*> noteList;
    std::vector<Note*> holdList;
    std::vector<Bar*> barList;

  protected:
    void barMade(int barIndex, int64_t endCount) override;
    bool noteMade(const ChartNote& note) override;
    void holdPaired(size_t start, size_t end) override;
    void holdAlone(size_t hold) override;
    void holdsJoined() override;
    void scoreShared(size_t index, int points) override;
    int32_t nextNoteNo() const override;

  private:
    engine::Node* chartLayer_ = nullptr;
    mutable engine::RefPtr<engine::Node> ownLayer_;
};
