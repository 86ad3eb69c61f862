#include "charts/ChartLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "charts/Bar.h"
#include "charts/ChartRowInfo.h"
#include "charts/Note.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"

namespace {

constexpr int kNoteZOrder = 6;
constexpr int kBarZOrder = 4;

// The fields of a row's "info"; nothing for anything that is not a readable row.
std::optional<ChartRowInfo> infoOf(const engine::Variant& row) {
    if (row.type() != engine::Variant::Type::Map) {
        return std::nullopt;
    }
    const auto it = row.asMap().find("info");
    const std::string* info = it == row.asMap().end() ? nullptr : it->second.stringIf();
    if (info == nullptr) {
        return std::nullopt;
    }
    return ChartRowInfo::parse(*info);
}

bool usableTempo(double bpm) {
    return std::isfinite(bpm) && bpm > 0 && bpm <= 9999.0;
}

}  // namespace

TempoKey TempoKey::of(const engine::Variant& row) {
    const std::optional<ChartRowInfo> info = infoOf(row);
    if (!info || info->type != ChartRowInfo::kTempo) {
        return {0, 0, 1};
    }
    return at(info->barIndex, info->position, info->split);
}

TempoKey TempoKey::at(int barIndex, int position, int split) {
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

void ChartLoader::plistContein() {
    struct Row {
        size_t index;
        ChartRowInfo info;
    };
    std::vector<Row> headers, bars, tempos, notes;
    notes.reserve(chartRows.size());
    for (size_t i = 0; i < chartRows.size(); ++i) {
        const std::optional<ChartRowInfo> info = infoOf(chartRows[i]);
        if (!info || !info->valid) {
            continue;
        }
        switch (info->type) {
            case ChartRowInfo::kHeader:
                headers.push_back({i, *info});
                break;
            case ChartRowInfo::kBar:
                bars.push_back({i, *info});
                break;
            case ChartRowInfo::kTempo:
                tempos.push_back({i, *info});
                break;
            case ChartRowInfo::kNote:
                notes.push_back({i, *info});
                break;
            default:
                break;
        }
    }

    for (const Row& row : headers) {
        barTableCount = std::min(row.info.measureCount, kMaxBars);
    }
    for (const Row& row : bars) {
        const int barIndex = row.info.barIndex, numerator = row.info.numerator,
                  denominator = row.info.denominator;
        // A zero length would stop the chart: such a bar keeps 4/4.
        if (barIndex >= kMaxBars || numerator == 0 || denominator == 0) {
            continue;
        }
        BarRecord& record = barTable[barIndex];
        record.numerator = numerator;
        record.denominator = denominator;
        record.lengthRatio = static_cast<float>(numerator) / static_cast<float>(denominator);
    }
    for (int barIndex = 0; barIndex < barTableCount; ++barIndex) {
        addBar(barIndex, barTable[barIndex].numerator, barTable[barIndex].denominator);
    }

    std::vector<TempoKey> keys;
    keys.reserve(tempos.size());
    for (const Row& row : tempos) {
        keys.push_back(TempoKey::at(row.info.barIndex, row.info.position, row.info.split));
    }
    for (size_t i : chartOrder(keys)) {
        addTempo(tempos[i].info, chartRows[tempos[i].index].asMap());
    }

    noteRows_.reserve(noteRows_.size() + notes.size());
    for (const Row& row : notes) {
        const ChartRowInfo& n = row.info;
        const int barIndex = n.barIndex, line = n.line, kind = n.kind;
        if (barIndex >= kMaxBars || line < 1 || line > terms::kLanes || kind < terms::kTap ||
            kind > terms::kRelease) {
            continue;
        }
        currentRow_ = row.index;
        addNotes(barIndex, 0, line, kind, n.pairNo, n.split, n.position);
    }
    if (!holdList.empty()) {
        createHold();
    }

    // The whole score shared out: the first `rest` notes get one point more.
    const int64_t total = static_cast<int64_t>(noteList.size());
    if (total == 0) {
        return;
    }
    constexpr auto kPoints = static_cast<int64_t>(terms::kMaxScore);
    const int64_t base = kPoints / total;
    const int64_t rest = kPoints - total * base;
    for (int64_t i = 0; i < total; ++i) {
        noteList[static_cast<size_t>(i)]->setScore(static_cast<int>(i < rest ? base + 1 : base));
    }
}

void ChartLoader::addTempo(const ChartRowInfo& fields, const engine::VariantMap& row) {
    if (tempoCount >= kMaxTempos) {
        return;
    }
    const auto bpm = row.find("bpm");
    if (bpm == row.end()) {
        return;
    }
    const int barIndex = fields.barIndex, position = fields.position, split = fields.split;
    const float tempo = bpm->second.asFloat();
    if (barIndex >= kMaxBars || !usableTempo(tempo)) {
        return;
    }
    const BarRecord& bar = barTable[barIndex];
    const int64_t inBar = position == 0 || split == 0 ? 0 : bar.lengthCounts * position / split;
    tempoTable[tempoCount] = {bar.startCount + inBar + offsetCounts, tempo};
    ++tempoCount;
}

TempoKey ChartLoader::bpmKeepMin(const engine::VariantList& tempoRows) {
    if (tempoRows.empty()) {
        return {};
    }
    TempoKey lowest = TempoKey::of(tempoRows.front());
    for (const engine::Variant& row : tempoRows) {
        lowest = std::min(lowest, TempoKey::of(row));
    }
    return lowest;
}

void ChartLoader::addBar(int barIndex, int numerator, int denominator) {
    if (barIndex < 0 || barIndex >= kMaxBars || numerator <= 0 || denominator <= 0) {
        return;
    }
    ++barsCreated;
    BarRecord& record = barTable[barIndex];
    record.barNo = barIndex + 1;
    record.lengthRatio = static_cast<float>(numerator) / static_cast<float>(denominator);
    record.numerator = numerator;
    record.denominator = denominator;
    record.startCount = chartEndCount;
    // In whole numbers: a ratio in single precision puts 21/25 one count short (8063, not 8064),
    // and every note after such a bar one count early.
    record.lengthCounts = int64_t{terms::kCountsPerBar} * numerator / denominator;
    chartEndCount += record.lengthCounts;

    Bar* bar = Bar::create(barIndex, record.startCount + offsetCounts, speedRate);
    if (bar == nullptr) {
        return;
    }
    bar->setPosition(bar->getStartPoint());
    getChartLayer()->addChild(bar, kBarZOrder);
    barList.push_back(bar);
}

void ChartLoader::addNotes(int barIndex, int, int line, int kind, int pairNo, int split, int position) {
    if (barIndex < 0 || barIndex >= kMaxBars) {
        return;
    }
    const BarRecord& bar = barTable[barIndex];
    const int64_t inBar = split == 0 ? 0 : bar.lengthCounts * position / split;
    const int64_t endCount = bar.startCount + inBar + offsetCounts;
    PlayResult& result = BridgeData::sharedData()->getCurrentResult();
    Note* note = Note::create(result.noteCount + 1, line, endCount, kind, pairNo, split, speedRate,
                              static_cast<float>(currentBpm), barIndex, position);
    if (note == nullptr) {
        return;
    }
    note->setPosition(note->getStartPoint());
    note->setVisible(false);
    getChartLayer()->addChild(note, kNoteZOrder);
    (kind == terms::kHoldStart ? holdList : noteList).push_back(note);
    noteRows_[note->getNoteNo()] = currentRow_;
    result.noteCount += 1;
}

void ChartLoader::createHold() {
    // Only notes of one lane with one pair number can pair, so each such group is walked on
    // its own, with the notes already paired unlinked: a chart of many holds loads in time
    // linear in its notes.
    struct Link {
        Note* note;
        size_t next;
    };
    constexpr size_t kEnd = std::numeric_limits<size_t>::max();
    std::vector<Link> links(holdList.size(), Link{nullptr, kEnd});
    std::vector<size_t> previous(holdList.size(), kEnd);
    std::unordered_map<int64_t, size_t> lastOfGroup;
    for (size_t i = 0; i < holdList.size(); ++i) {
        links[i].note = holdList[i];
        const int64_t group = static_cast<int64_t>(holdList[i]->getLine()) << 32 | holdList[i]->getPairNo();
        const auto it = lastOfGroup.find(group);
        if (it != lastOfGroup.end()) {
            links[it->second].next = i;
            previous[i] = it->second;
        }
        lastOfGroup[group] = i;
    }
    std::vector<bool> paired(holdList.size(), false);
    auto unlink = [&](size_t i) {
        if (previous[i] != kEnd) {
            links[previous[i]].next = links[i].next;
        }
        if (links[i].next != kEnd) {
            previous[links[i].next] = previous[i];
        }
    };
    for (size_t a = 0; a < holdList.size(); ++a) {
        if (paired[a]) {
            continue;
        }
        Note* first = holdList[a];
        size_t b = links[a].next;
        while (b != kEnd && holdList[b]->getEndCount() == first->getEndCount()) {
            b = links[b].next;
        }
        if (b == kEnd) {
            continue;
        }
        Note* second = holdList[b];
        Note* start = first->getEndCount() < second->getEndCount() ? first : second;
        Note* end = start == first ? second : first;
        end->noteChange(*start);
        start->holdTimeCal(end->getEndCount());
        start->connectNote(*end);
        start->setHoldData(true);
        end->setHoldData(true);
        paired[a] = paired[b] = true;
        unlink(a);
        unlink(b);
    }
    for (size_t i = 0; i < holdList.size(); ++i) {
        Note* note = holdList[i];
        if (!paired[i]) {
            // No end to hold to: the note is a press at its own time, without a bar to nowhere.
            note->holdTimeCal(note->getEndCount());
            if (note->getHoldBar() != nullptr) {
                note->getHoldBar()->setVisible(false);
            }
        }
        noteList.push_back(note);
    }
}

double ChartLoader::songTempo() const {
    return static_cast<double>(std::floor(recordBpm * 100.0f)) * 0.01;
}

std::vector<PlayNote> ChartLoader::playNotes() {
    std::unordered_map<const Note*, int32_t> indexOf;
    for (size_t i = 0; i < noteList.size(); ++i) {
        noteList[i]->setPlayIndex(static_cast<int32_t>(i));
        indexOf.emplace(noteList[i], static_cast<int32_t>(i));
    }
    std::vector<PlayNote> notes;
    notes.reserve(noteList.size());
    for (const Note* note : noteList) {
        const auto end = indexOf.find(note->getConnectedNote());
        notes.push_back(note->playNote(end == indexOf.end() ? PlayNote::kNoHoldEnd : end->second));
    }
    return notes;
}

TempoTable ChartLoader::playTempo() const {
    return TempoTable({tempoTable, tempoTable + std::clamp(tempoCount, 0, kMaxTempos)}, songTempo());
}

int64_t ChartLoader::getCountFromTime(double seconds) {
    if (!(seconds >= 0)) {
        return 0;
    }
    double tempo = 0;
    const int64_t count = countAt(seconds, tempo);
    currentBpm = tempo;
    return count;
}

const TempoTable& ChartLoader::clockTable() const {
    const auto n = static_cast<size_t>(std::clamp(tempoCount, 0, kMaxTempos));
    const std::vector<TempoRecord>& made = clockTable_.changes();
    if (made.size() != n || clockTable_.songTempo() != songTempo() ||
        (n > 0 && std::memcmp(made.data(), tempoTable, n * sizeof(TempoRecord)) != 0)) {
        clockTable_ = TempoTable(std::vector<TempoRecord>(tempoTable, tempoTable + n), songTempo());
    }
    return clockTable_;
}

int64_t ChartLoader::countAt(double seconds, double& tempoInForce) const {
    return clockTable().countAt(seconds, tempoInForce);
}

double ChartLoader::getTimeFromCount(int64_t count) const {
    return clockTable().timeFromCount(count);
}

std::vector<double> ChartLoader::getTimesFromCounts(const std::vector<int64_t>& counts) const {
    const TempoTable& table = clockTable();
    std::vector<double> seconds;
    seconds.reserve(counts.size());
    for (const int64_t count : counts) {
        seconds.push_back(table.timeFromCount(count));
    }
    return seconds;
}
