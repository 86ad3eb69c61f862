#include "charts/ChartLoader.h"

#include "charts/Bar.h"
#include "charts/Note.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"

namespace {

constexpr int kNoteZOrder = 6;
constexpr int kBarZOrder = 4;

}  // namespace

ChartLoader::ChartLoader() = default;
ChartLoader::~ChartLoader() = default;

engine::Node* ChartLoader::getChartLayer() const {
    if (chartLayer_ != nullptr) {
        return chartLayer_;
    }
    if (!ownLayer_) {
        ownLayer_ = engine::makeRef<engine::Node>();
    }
    return ownLayer_.get();
}

void ChartLoader::barMade(int barIndex, int64_t endCount) {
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
    Note* note = Note::create(n.noteNo, n.line, n.endCount, n.kind, n.pairNo, n.split, speedRate, n.bpm,
                              n.barIndex, n.position);
    if (note == nullptr) {
        return false;
    }
    note->setPosition(note->getStartPoint());
    note->setVisible(false);
    getChartLayer()->addChild(note, kNoteZOrder);
    (n.kind == terms::kHoldStart ? holdList : noteList).push_back(note);
    BridgeData::sharedData()->getCurrentResult().noteCount += 1;
    return true;
}

void ChartLoader::holdPaired(size_t start, size_t end) {
    Note* startNote = holdList[start];
    Note* endNote = holdList[end];
    endNote->noteChange(*startNote);
    startNote->holdTimeCal(endNote->getEndCount());
    startNote->connectNote(*endNote);
    startNote->setHoldData(true);
    endNote->setHoldData(true);
}

void ChartLoader::holdAlone(size_t hold) {
    // No end to hold to: no bar to nowhere either.
    Note* note = holdList[hold];
    note->holdTimeCal(note->getEndCount());
    if (note->getHoldBar() != nullptr) {
        note->getHoldBar()->setVisible(false);
    }
}

void ChartLoader::holdsJoined() {
    noteList.insert(noteList.end(), holdList.begin(), holdList.end());
}

void ChartLoader::scoreShared(size_t index, int points) {
    noteList[index]->setScore(points);
}
