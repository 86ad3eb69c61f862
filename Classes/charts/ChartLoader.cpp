#include "charts/ChartLoader.h"

#include "charts/Bar.h"
#include "charts/Note.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"

namespace {

constexpr int kNoteZOrder = 6;
constexpr int kBarZOrder = 4;
constexpr int32_t kNoStart = -1;

}  // namespace

ChartLoader::ChartLoader() = default;
ChartLoader::~ChartLoader() = default;

// Without a layer set from outside, a private one is made on first use and kept, so bars and notes
// have a parent either way.
engine::Node* ChartLoader::getChartLayer() const {
    if (chartLayer_ != nullptr) {
        return chartLayer_;
    }
    if (!ownLayer_) {
        ownLayer_ = engine::makeRef<engine::Node>();
    }
    return ownLayer_.get();
}

engine::Node* ChartLoader::noteLayer() {
    if (noteLayer_ == nullptr) {
        // Made with the first note, where the notes' sprites stood in the chart layer's drawing
        // order when they were all made at load.
        noteLayer_ = engine::Node::create();
        getChartLayer()->addChild(noteLayer_, kNoteZOrder);
    }
    return noteLayer_;
}

void ChartLoader::barMade(int barIndex, int64_t endCount) {
    // Every bar line is there from the start: those still to come wait on the entry line.
    Bar* bar = Bar::create(barIndex, endCount, speedRate);
    if (bar == nullptr) {
        return;
    }
    bar->setPosition(bar->getStartPoint());
    getChartLayer()->addChild(bar, kBarZOrder);
    barList.push_back(bar);
}

int32_t ChartLoader::nextNoteNo() const {
    // Notes are numbered through the play's result, from 1 at the start of a play.
    return BridgeData::sharedData()->getCurrentResult().noteCount + 1;
}

bool ChartLoader::noteMade(const ChartNote& n) {
    // A note the field cannot show is not played either.
    if (!pictures_.drawable(n.kind)) {
        return false;
    }
    noteLayer();
    noteSpeed_ = speedRate;
    BridgeData::sharedData()->getCurrentResult().noteCount += 1;
    return true;
}

bool ChartLoader::entersBy(size_t index, int64_t now) const {
    return now >= Note::entryCount(chartNotes()[index].endCount, noteSpeed_);
}

Note* ChartLoader::shownNote(size_t index) const {
    return index < sprites_.size() && shown_[index] == Shown::OnField ? sprites_[index] : nullptr;
}

Note* ChartLoader::showNote(size_t index) {
    const std::vector<ChartNote>& notes = chartNotes();
    if (index >= notes.size()) {
        return nullptr;
    }
    if (sprites_.size() != notes.size()) {
        // First asked for, or the chart planned again since: what was shown stays as it is.
        sprites_.resize(notes.size(), nullptr);
        shown_.resize(notes.size(), Shown::NotYet);
        holdStartOf_.assign(notes.size(), kNoStart);
        for (size_t i = 0; i < notes.size(); ++i) {
            if (notes[i].kind == terms::kHoldStart && notes[i].connected >= 0) {
                holdStartOf_[static_cast<size_t>(notes[i].connected)] = static_cast<int32_t>(i);
            }
        }
    }
    if (shown_[index] == Shown::NotYet) {
        const int32_t start = holdStartOf_[index];
        makeSprites(start == kNoStart ? index : static_cast<size_t>(start));
    }
    return shownNote(index);
}

void ChartLoader::makeSprites(size_t index) {
    // As each note was once set up at load: made as written, then joined to its hold's other note.
    const ChartNote& n = chartNotes()[index];
    Note* note = makeSprite(index);
    const bool paired = n.kind == terms::kHoldStart && n.connected >= 0;
    Note* end = paired ? makeSprite(static_cast<size_t>(n.connected)) : nullptr;
    if (note != nullptr && end != nullptr) {
        end->noteChange(*note);
        note->holdTimeCal(end->getEndCount());
        note->connectNote(*end);
        note->setHoldData(true);
        end->setHoldData(true);
    } else if (note != nullptr && n.kind == terms::kHoldStart) {
        // No end to hold to: no bar to nowhere either.
        note->holdTimeCal(note->getEndCount());
        if (note->getHoldBar() != nullptr) {
            note->getHoldBar()->setVisible(false);
        }
    }
    for (Note* made : {note, end}) {
        if (made != nullptr) {
            noteShown(*made);
        }
    }
}

void ChartLoader::noteShown(Note&) {}

Note* ChartLoader::makeSprite(size_t index) {
    const ChartNote& n = chartNotes()[index];
    shown_[index] = Shown::OnField;
    Note* note = Note::create(n.noteNo, n.line, n.endCount, n.writtenKind, n.pairNo, n.split, noteSpeed_,
                              n.bpm, n.barIndex, n.position);
    if (note == nullptr) {
        shown_[index] = Shown::Gone;
        return nullptr;
    }
    note->setPosition(note->getStartPoint());
    note->setVisible(false);
    note->setScore(n.scoreVol);
    note->setPlayIndex(static_cast<int32_t>(index));
    // Drawn in the play's order, as they were when every note was made at load.
    noteLayer()->addChild(note, static_cast<int>(index));
    sprites_[index] = note;
    ++notesMade_;
    return note;
}

void ChartLoader::dropNote(size_t index) {
    Note* note = shownNote(index);
    if (note == nullptr) {
        return;
    }
    shown_[index] = Shown::Gone;
    sprites_[index] = nullptr;
    note->removeFromParentAndCleanup(true);
}
