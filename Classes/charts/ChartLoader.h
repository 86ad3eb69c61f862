#pragma once

#include <cstdint>
#include <vector>

#include "charts/ChartPlanner.h"
#include "charts/NotePictures.h"
#include "engine/Node.h"
#include "engine/Ref.h"

class Note;
class Bar;

// The chart of one play on the field: what ChartPlanner decides (tables, notes, holds, scores,
// the clock's conversion), shown as bar lines and note sprites in the field's chart layer (never
// owned here). The bar lines are made at load; a note's sprite only when it is first shown, so a
// chart of ten thousand notes makes none before the play starts, and a play quit early only those
// it showed.
class ChartLoader : public ChartPlanner {
  public:
    ChartLoader();
    ~ChartLoader() override;

    // Where notes (z-order 6) and bar lines (z-order 4) are added; without one they are kept
    // by an internal node, so nothing is lost while no field exists (tests).
    void setChartLayer(engine::Node* layer) { chartLayer_ = layer; }
    engine::Node* getChartLayer() const;

    // The sprite of the note at `index` in the play's order (chartNotes()), made the first time it
    // or the other note of its hold is shown: both are then made, as the hold's bar joins them.
    // nullptr when it cannot be made, or once it has been taken off the field.
    Note* showNote(size_t index);
    // That sprite if it has been made and is still on the field, else nullptr.
    Note* shownNote(size_t index) const;
    // Takes a note's sprite off the field; a hold's start keeps its end until it goes too.
    void dropNote(size_t index);
    // Whether the chart count `now` has reached the moment a note enters the screen.
    bool entersBy(size_t index, int64_t now) const;
    // How many note sprites have been made.
    size_t notesMade() const { return notesMade_; }

    std::vector<Bar*> getBarList() const { return barList; }
    void setBarList(std::vector<Bar*> list) { barList = std::move(list); }

    // The bar lines made by plistContein, in bar order.
    std::vector<Bar*> barList;

  protected:
    void barMade(int barIndex, int64_t endCount) override;
    bool noteMade(const ChartNote& note) override;
    int32_t nextNoteNo() const override;
    // Told of each sprite made, once it is set up as at load (a hold's two notes joined).
    virtual void noteShown(Note& note);

  private:
    enum class Shown : uint8_t { NotYet, OnField, Gone };

    void makeSprites(size_t index);
    Note* makeSprite(size_t index);
    engine::Node* noteLayer();

    engine::Node* chartLayer_ = nullptr;
    mutable engine::RefPtr<engine::Node> ownLayer_;
    // The notes' own layer in the chart layer: its notes are drawn in the play's order whenever
    // each was shown.
    engine::Node* noteLayer_ = nullptr;
    NotePictures pictures_;
    float noteSpeed_ = 1.0f;  // the speed rate the notes were made at
    std::vector<Note*> sprites_;
    std::vector<Shown> shown_;
    // The start of each hold's end, by index; -1 for every other note.
    std::vector<int32_t> holdStartOf_;
    size_t notesMade_ = 0;
};
