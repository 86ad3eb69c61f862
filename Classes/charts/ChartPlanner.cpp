/*
 * Turns converted chart rows into bar and tempo tables and a numbered note list, then converts
 * between song seconds and counts. plistContein drives the build in a fixed order: bars first,
 * since tempos and notes are placed by a bar's start and length, then tempos, notes, hold pairing,
 * and last the score shares, which need the final total. The tables add up across calls, so one
 * object builds one chart. The offset and the tempo in force must be set beforehand, as they are
 * copied into what is made.
 */
#include "charts/ChartPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "charts/ChartRowInfo.h"
#include "rules/Terms.h"

namespace {

// Refuses NaN, infinity, zero, negative tempos and anything above 9999, so addTempo never puts
// such a value in the table.
bool usableTempo(double bpm) {
    return std::isfinite(bpm) && bpm > 0 && bpm <= 9999.0;
}

}  // namespace

TempoKey TempoKey::of(const ChartRow& row) {
    if (row.info.type != ChartRowInfo::kTempo) {
        return {0, 0, 1};
    }
    return at(row.info.barIndex, row.info.position, row.info.split);
}

TempoKey TempoKey::at(int barIndex, int position, int split) {
    // The split becomes 1 because keys compare by cross products: a split of 0 would wipe out the
    // other side's product and break the order. Otherwise 1/2 and 2/4 give 1*4 and 2*2 and count
    // as equal.
    if (position == 0 || split == 0) {
        return {barIndex, 0, 1};
    }
    return {barIndex, position, split};
}

std::vector<size_t> chartOrder(const std::vector<TempoKey>& keys) {
    // The earliest first, rows at one position in the order they came: a stable sort.
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

ChartPlanner::ChartPlanner() = default;
ChartPlanner::~ChartPlanner() = default;

void ChartPlanner::plistContein() {
    // The rows of each type in row order: the bars before the tempos, the tempos before the notes,
    // whatever order the rows came in. The notes are counted here and taken in a second walk.
    std::vector<size_t> bars, tempos;
    size_t noteRows = 0, holdRows = 0;
    for (size_t i = 0; i < chartRows.size(); ++i) {
        const ChartRowInfo& info = chartRows[i].info;
        if (!info.valid) {
            continue;
        }
        switch (info.type) {
            case ChartRowInfo::kHeader:
                barTableCount = std::min(info.measureCount, kMaxBars);
                break;
            case ChartRowInfo::kBar:
                bars.push_back(i);
                break;
            case ChartRowInfo::kTempo:
                tempos.push_back(i);
                break;
            case ChartRowInfo::kNote:
                ++noteRows;
                holdRows += info.kind == terms::kHoldStart ? 1 : 0;
                break;
            default:
                break;
        }
    }

    for (const size_t i : bars) {
        const ChartRowInfo& row = chartRows[i].info;
        // A zero length would stop the chart: such a bar keeps 4/4.
        if (row.barIndex < 0 || row.barIndex >= kMaxBars || row.numerator == 0 || row.denominator == 0) {
            continue;
        }
        BarRecord& record = barTable[row.barIndex];
        record.numerator = row.numerator;
        record.denominator = row.denominator;
        record.lengthRatio = static_cast<float>(row.numerator) / static_cast<float>(row.denominator);
    }
    // Index order matters: each bar starts at the running end of those before it. Bars with no row
    // use the record's default 4/4.
    for (int barIndex = 0; barIndex < barTableCount; ++barIndex) {
        addBar(barIndex, barTable[barIndex].numerator, barTable[barIndex].denominator);
    }

    std::vector<TempoKey> keys;
    keys.reserve(tempos.size());
    for (const size_t i : tempos) {
        keys.push_back(TempoKey::of(chartRows[i]));
    }
    for (const size_t k : chartOrder(keys)) {
        addTempo(chartRows[tempos[k]]);
    }

    // Room for every note at once, the holds apart until they join the list at its end: ten
    // thousand notes are then never moved as the lists grow.
    noteRows_.reserve(noteRows_.size() + noteRows);
    chartNotes_.reserve(chartNotes_.size() + noteRows);
    holds_.reserve(holds_.size() + holdRows);
    for (size_t i = 0; i < chartRows.size(); ++i) {
        const ChartRowInfo& n = chartRows[i].info;
        if (!n.valid || n.type != ChartRowInfo::kNote || n.barIndex >= kMaxBars || n.line < 1 ||
            n.line > terms::kLanes || n.kind < terms::kTap || n.kind > terms::kRelease) {
            continue;
        }
        currentRow_ = i;
        addNotes(n.barIndex, 0, n.line, n.kind, n.pairNo, n.split, n.position);
    }
    // Before the score is shared, because holds join chartNotes_ only here and would otherwise get
    // no points.
    if (!holds_.empty()) {
        createHold();
    }

    // The whole score shared out: the first `rest` notes get one point more.
    const int64_t total = static_cast<int64_t>(chartNotes_.size());
    if (total == 0) {
        return;
    }
    constexpr auto kPoints = static_cast<int64_t>(terms::kMaxScore);
    const int64_t base = kPoints / total;
    // The shares add up to exactly kMaxScore: 1000 points over 3 notes would give base 333 and
    // rest 1, so 334, 333, 333.
    const int64_t rest = kPoints - total * base;
    for (int64_t i = 0; i < total; ++i) {
        const int points = static_cast<int>(i < rest ? base + 1 : base);
        chartNotes_[static_cast<size_t>(i)].scoreVol = points;
    }
}

void ChartPlanner::addTempo(const ChartRow& row) {
    if (tempoCount >= kMaxTempos || !row.bpm) {
        return;
    }
    const int barIndex = row.info.barIndex, position = row.info.position, split = row.info.split;
    const float tempo = *row.bpm;
    if (barIndex < 0 || barIndex >= kMaxBars || !usableTempo(tempo)) {
        return;
    }
    const BarRecord& bar = barTable[barIndex];
    // Multiplied before dividing so the fraction is not lost: position 1 of split 2 in a 3/4 bar
    // of 7200 counts gives 3600, while 1 / 2 first would give 0.
    const int64_t inBar = position == 0 || split == 0 ? 0 : bar.lengthCounts * position / split;
    tempoTable[tempoCount] = {bar.startCount + inBar + offsetCounts, tempo};
    ++tempoCount;
}

TempoKey ChartPlanner::bpmKeepMin(const std::vector<ChartRow>& tempoRows) {
    if (tempoRows.empty()) {
        return {};
    }
    TempoKey lowest = TempoKey::of(tempoRows.front());
    for (const ChartRow& row : tempoRows) {
        lowest = std::min(lowest, TempoKey::of(row));
    }
    return lowest;
}

void ChartPlanner::addBar(int barIndex, int numerator, int denominator) {
    if (barIndex < 0 || barIndex >= kMaxBars || numerator <= 0 || denominator <= 0) {
        return;
    }
    ++barsCreated;
    BarRecord& record = barTable[barIndex];
    record.barNo = barIndex + 1;
    record.lengthRatio = static_cast<float>(numerator) / static_cast<float>(denominator);
    record.numerator = numerator;
    record.denominator = denominator;
    // Kept without the offset: code that places something in the bar adds offsetCounts itself, so
    // adding it here would count it twice.
    record.startCount = chartEndCount;
    // In whole numbers: a ratio in single precision puts 21/25 one count short (8063, not 8064),
    // and every note after such a bar one count early.
    record.lengthCounts = int64_t{terms::kCountsPerBar} * numerator / denominator;
    chartEndCount += record.lengthCounts;
    barMade(barIndex, record.startCount + offsetCounts);
}

void ChartPlanner::addNotes(int barIndex, int, int line, int kind, int pairNo, int split, int position) {
    if (barIndex < 0 || barIndex >= kMaxBars) {
        return;
    }
    const BarRecord& bar = barTable[barIndex];
    const int64_t inBar = split == 0 ? 0 : bar.lengthCounts * position / split;
    ChartNote note;
    // Asked before noteMade, since an override may raise the count the number comes from, as
    // ChartLoader does.
    note.noteNo = nextNoteNo();
    note.line = line;
    note.endCount = bar.startCount + inBar + offsetCounts;
    note.kind = kind;
    note.writtenKind = kind;
    note.pairNo = pairNo;
    note.split = split;
    note.barIndex = barIndex;
    note.position = position;
    // Building does not move currentBpm, so this is what the last getCountFromTime left, not the
    // chart's tempo at the note's position.
    note.bpm = static_cast<float>(currentBpm);
    // A refused note leaves no trace here: no entry in either list or in noteRows_, and its number
    // goes to the next note.
    if (!noteMade(note)) {
        return;
    }
    (kind == terms::kHoldStart ? holds_ : chartNotes_).push_back(note);
    // Numbers must keep rising from note to note, because rowOfNote runs a binary search over this
    // list.
    noteRows_.emplace_back(note.noteNo, static_cast<uint32_t>(currentRow_));
}

std::optional<size_t> ChartPlanner::rowOfNote(int32_t noteNo) const {
    const auto it =
        std::lower_bound(noteRows_.begin(), noteRows_.end(), noteNo,
                         [](const std::pair<int32_t, uint32_t>& made, int32_t n) { return made.first < n; });
    if (it == noteRows_.end() || it->first != noteNo) {
        return std::nullopt;
    }
    return it->second;
}

void ChartPlanner::createHold() {
    // Only notes of one lane with one pair number can pair, so each such group is walked on
    // its own, with the notes already paired unlinked: a chart of many holds loads in time
    // linear in its notes.
    struct Link {
        size_t next;
    };
    constexpr size_t kEnd = std::numeric_limits<size_t>::max();
    // Together with previous this makes a doubly linked list per group over the indices of holds_,
    // so a paired note is removed in constant time.
    std::vector<Link> links(holds_.size(), Link{kEnd});
    std::vector<size_t> previous(holds_.size(), kEnd);
    std::unordered_map<int64_t, size_t> lastOfGroup;
    for (size_t i = 0; i < holds_.size(); ++i) {
        // The lane goes in the upper 32 bits and the pair number in the lower, so lane 2 with pair
        // 1 and lane 1 with pair 2 get different keys.
        const int64_t group = static_cast<int64_t>(holds_[i].line) << 32 | holds_[i].pairNo;
        const auto it = lastOfGroup.find(group);
        if (it != lastOfGroup.end()) {
            links[it->second].next = i;
            previous[i] = it->second;
        }
        lastOfGroup[group] = i;
    }
    std::vector<bool> paired(holds_.size(), false);
    auto unlink = [&](size_t i) {
        if (previous[i] != kEnd) {
            links[previous[i]].next = links[i].next;
        }
        if (links[i].next != kEnd) {
            previous[links[i].next] = previous[i];
        }
    };
    for (size_t a = 0; a < holds_.size(); ++a) {
        if (paired[a]) {
            continue;
        }
        size_t b = links[a].next;
        // Notes at the same count cannot form a hold and are passed over but stay linked. In a
        // group at counts 0, 0, 2400, 4800, the first 0 takes 2400 and the second takes 4800.
        while (b != kEnd && holds_[b].endCount == holds_[a].endCount) {
            b = links[b].next;
        }
        if (b == kEnd) {
            continue;
        }
        // Rows need not come in time order, so the smaller count decides which note is the start.
        const size_t start = holds_[a].endCount < holds_[b].endCount ? a : b;
        const size_t end = start == a ? b : a;
        // The end takes its release's kind: a flick when its pair number is one, else a release.
        ChartNote& endNote = holds_[end];
        endNote.kind = terms::isFlick(endNote.pairNo) ? endNote.pairNo : terms::kRelease;
        holds_[start].holdTime = endNote.endCount;
        holds_[start].connected = static_cast<int32_t>(end);
        holds_[start].holdData = true;
        endNote.holdData = true;
        paired[a] = paired[b] = true;
        // A note passed over may still point at b; unlinking makes it skip to the note after, so
        // later searches meet no paired note.
        unlink(a);
        unlink(b);
    }
    // Taken before the insert: with 100 notes ahead, a hold end at index 3 is found at 103.
    const auto firstHold = static_cast<int32_t>(chartNotes_.size());
    for (size_t i = 0; i < holds_.size(); ++i) {
        if (!paired[i]) {
            // No end to hold to: the note is a press at its own time.
            holds_[i].holdTime = holds_[i].endCount;
        }
        if (holds_[i].connected >= 0) {
            holds_[i].connected += firstHold;  // from an index among the holds to one in the note list
        }
    }
    chartNotes_.insert(chartNotes_.end(), holds_.begin(), holds_.end());
    // nextNoteNo adds both list sizes, so holds left here would be counted twice.
    holds_.clear();
}

double ChartPlanner::songTempo() const {
    // Keeps two decimals and drops the rest: 128.456 becomes 12845, then 128.45.
    return static_cast<double>(std::floor(recordBpm * 100.0f)) * 0.01;
}

int64_t ChartPlanner::getCountFromTime(double seconds) {
    // Written as a negation so that NaN is caught too. currentBpm keeps its value in this case.
    if (!(seconds >= 0)) {
        return 0;
    }
    double tempo = 0;
    const int64_t count = countAt(seconds, tempo);
    currentBpm = tempo;
    return count;
}

const TempoTable& ChartPlanner::clockTable() const {
    const auto n = static_cast<size_t>(std::clamp(tempoCount, 0, kMaxTempos));
    const std::vector<TempoRecord>& made = clockTable_.changes();
    // The byte comparison catches an edited record when size and song tempo still agree. The cache
    // is replaced in place, so a reference returned earlier then shows the new table.
    if (made.size() != n || clockTable_.songTempo() != songTempo() ||
        (n > 0 && std::memcmp(made.data(), tempoTable, n * sizeof(TempoRecord)) != 0)) {
        clockTable_ = TempoTable(std::vector<TempoRecord>(tempoTable, tempoTable + n), songTempo());
    }
    return clockTable_;
}

int64_t ChartPlanner::countAt(double seconds, double& tempoInForce) const {
    return clockTable().countAt(seconds, tempoInForce);
}

double ChartPlanner::getTimeFromCount(int64_t count) const {
    return clockTable().timeFromCount(count);
}

std::vector<double> ChartPlanner::getTimesFromCounts(const std::vector<int64_t>& counts) const {
    const TempoTable& table = clockTable();
    std::vector<double> seconds;
    seconds.reserve(counts.size());
    for (const int64_t count : counts) {
        seconds.push_back(table.timeFromCount(count));
    }
    return seconds;
}

std::vector<PlayNote> ChartPlanner::playNotes() const {
    std::vector<PlayNote> notes;
    notes.reserve(chartNotes_.size());
    for (const ChartNote& c : chartNotes_) {
        PlayNote n;
        n.noteNo = c.noteNo;
        n.kind = c.kind;
        n.lane = c.line;
        n.count = c.endCount;
        n.pairNo = c.pairNo;
        n.scoreVol = c.scoreVol;
        n.bpm = c.bpm;
        n.holdEnd = c.kind == terms::kHoldStart && c.connected >= 0 ? c.connected : PlayNote::kNoHoldEnd;
        // An unpaired hold start carries its own count here; a tap or a hold's end carries 0.
        n.holdEndCount = c.holdTime;
        n.holdData = c.holdData;
        notes.push_back(n);
    }
    return notes;
}

void ChartPlanner::barMade(int, int64_t) {}

bool ChartPlanner::noteMade(const ChartNote&) {
    return true;
}

// Holds wait in their own list while notes are made, so both sizes count: 5 notes and 2 holds give
// 8.
int32_t ChartPlanner::nextNoteNo() const {
    return static_cast<int32_t>(chartNotes_.size() + holds_.size()) + 1;
}
