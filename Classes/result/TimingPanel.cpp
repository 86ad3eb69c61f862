/*
 * Draws the timing picture of a play as plain rectangles and labels over a popup frame. init
 * counts the judgements twice: into a histogram, which sets the bar heights, and into a summary,
 * which gives the early and late counts and the mean. Zones, bars and lines share one box,
 * plotBox(), and xOf() turns milliseconds into an x inside it. Depths, not the order of the calls,
 * decide what covers what. The functions at the end only build the label strings for a language.
 */
#include "result/TimingPanel.h"

#include <cstdio>

#include "engine/Label.h"
#include "engine/Sprite.h"
#include "info/InfoFrame.h"
#include "result/TimingHistogram.h"
#include "rules/Terms.h"
#include "shared/BridgeData.h"

namespace {

// Rises from the window's centre: the title above the panel picture's rule, the counts under the
// picture of the deviations, the legend of its zones under them.
constexpr float kTitleRise = 167;
// Negative rises lie below the window's centre. The picture's bottom edge is at -60, so the counts
// stand 24 under it and the legend 44 under the counts.
constexpr float kCountsRise = -84;
constexpr float kLegendRise = -128;
constexpr float kLegendSwatch = 16;
constexpr float kLegendGap = 8;
constexpr float kLegendSpacing = 170;
constexpr float kBarGap = 2;
constexpr float kMeanLineWidth = 2;
constexpr float kZeroLineWidth = 1;
constexpr engine::Color3B kZeroColour{120, 140, 170};

// The three zones take the depths from kZoneDepth up.
enum Depth { kZoneDepth = 1, kZeroDepth = 4, kBarDepth = 5, kMeanDepth = 6, kTextDepth = 7 };

// The pattern must hold exactly one %d, as nothing checks it against the int passed. A text longer
// than 63 bytes would be cut off.
std::string formatted(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

TimingPanel* TimingPanel::create(const std::vector<TimedJudgement>& judgements) {
    return engine::makeAutoreleased<TimingPanel>(judgements);
}

bool TimingPanel::init(const std::vector<TimedJudgement>& judgements) {
    if (!initPanel()) {
        return false;
    }
    InfoFrame::build(this, "res/popup_common01.png");
    const int language = bridge->getLanguage();
    const engine::Vec2 centre{winSize.width / 2, winSize.height / 2};
    text(title(language), static_cast<float>(largeFontSize), {centre.x, centre.y + kTitleRise}, {0.5f, 0.5f});

    const TimingHistogram histogram(judgements);
    drawZones();
    drawBars(histogram);
    drawLegend();

    const TimingSummary summary = TimingSummary::of(judgements);
    const engine::Rect box = plotBox();
    const float y = centre.y + kCountsRise;
    const auto small = static_cast<float>(smallFontSize);
    earlyLabel_ = text(earlyText(language, summary.early), small, {box.minX(), y}, {0, 0.5f});
    lateLabel_ = text(lateText(language, summary.late), small, {box.maxX(), y}, {1, 0.5f});
    // Only deviations that are numbers are counted, so a play whose judgements are all NaN also
    // lands here. The mean label and line then stay null, while the early and late labels exist in
    // both cases.
    if (histogram.empty()) {
        emptyLabel_ = text(emptyText(language), small, {box.midX(), box.midY()}, {0.5f, 0.5f});
    } else {
        meanLabel_ = text(meanText(language, summary.meanMs), small, {box.midX(), y}, {0.5f, 0.5f});
        meanLine_ = line(summary.meanMs, kMeanLineWidth, kMeanColour, kMeanDepth);
    }
    return true;
}

engine::Rect TimingPanel::plotBox() const {
    return {{winSize.width / 2 - kPlotWidth / 2, winSize.height / 2 + kPlotBottomRise},
            {kPlotWidth, kPlotHeight}};
}

// 0 ms falls at the middle, 260 from the left edge; 130 ms gives (130 + 325) / 650 = 0.7, so 364.
// Moments beyond 325 ms either way stop at the box's edge.
float TimingPanel::xOf(double deviationMs) const {
    return plotBox().minX() + static_cast<float>(TimingHistogram::placeOf(deviationMs)) * kPlotWidth;
}

void TimingPanel::drawZones() {
    // The widest window first: each narrower one is laid over it.
    const struct {
        int grade;
        engine::Color3B colour;
    } zones[] = {{terms::kGood, kGoodZone}, {terms::kGreat, kGreatZone}, {terms::kPerfect, kPerfectZone}};
    // The zones take depths 1, 2 and 3, just under the zero line at 4. A fourth zone would share
    // the line's depth.
    int depth = kZoneDepth;
    for (const auto& zone : zones) {
        const double edge = TimingHistogram::windowMs(zone.grade);
        const float left = xOf(-edge);
        rectangle({{left, plotBox().minY()}, {xOf(edge) - left, kPlotHeight}}, zone.colour, depth++);
    }
    line(0, kZeroLineWidth, kZeroColour, kZeroDepth);
}

void TimingPanel::drawBars(const TimingHistogram& histogram) {
    // Past this check the tallest count is at least 1, so the height's division is defined.
    if (histogram.empty()) {
        return;
    }
    const engine::Rect box = plotBox();
    // 520 / 65 makes a bin 8 wide, and the gap leaves a bar of 6 with 1 free on each side. Bin 32,
    // from -5 to 5 ms, draws its bar from 257 to 263, centred on the zero line at 260.
    const float binWidth = kPlotWidth / TimingHistogram::kBins;
    const float tallest = kPlotHeight - kBarHeadroom;
    for (int bin = 0; bin < TimingHistogram::kBins; ++bin) {
        const int count = histogram.counts()[static_cast<size_t>(bin)];
        if (count == 0) {
            continue;
        }
        // The fullest bin reaches 150; with a tallest count of 12, a bin of 3 rises to 37.5.
        const float height = tallest * static_cast<float>(count) / static_cast<float>(histogram.tallest());
        const float left = box.minX() + binWidth * static_cast<float>(bin) + kBarGap / 2;
        rectangle({{left, box.minY()}, {binWidth - kBarGap, height}}, kBarColour, kBarDepth);
    }
}

void TimingPanel::drawLegend() {
    const struct {
        const char* caption;
        engine::Color3B colour;
    } entries[] = {{"PERFECT", kPerfectZone}, {"GREAT", kGreatZone}, {"GOOD", kGoodZone}};
    const float y = winSize.height / 2 + kLegendRise;
    // The three entries start 239 and 69 left of the centre and 101 right of it. Another entry
    // would need a new start to keep the row balanced.
    float x = winSize.width / 2 - kLegendSpacing - kLegendSpacing / 2 + kLegendSwatch;
    for (const auto& entry : entries) {
        engine::Sprite* swatch =
            engine::Sprite::createPlain({{0, 0}, {kLegendSwatch, kLegendSwatch}}, entry.colour);
        swatch->setPosition(x, y);
        addChild(swatch, kTextDepth);
        text(entry.caption, static_cast<float>(smallFontSize), {x + kLegendSwatch / 2 + kLegendGap, y},
             {0, 0.5f});
        x += kLegendSpacing;
    }
}

engine::Node* TimingPanel::line(double atMs, float width, engine::Color3B colour, int depth) {
    return rectangle({{xOf(atMs) - width / 2, plotBox().minY()}, {width, kPlotHeight}}, colour, depth);
}

engine::Node* TimingPanel::rectangle(const engine::Rect& box, engine::Color3B colour, int depth) {
    engine::Sprite* sprite = engine::Sprite::createPlain(box, colour);
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(box.origin);
    addChild(sprite, depth);
    return sprite;
}

engine::Label* TimingPanel::text(const std::string& content, float size, engine::Vec2 at,
                                 engine::Vec2 anchor) {
    engine::Label* label = engine::Label::createWithTTF(content, fontFile, size);
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    addChild(label, kTextDepth);
    return label;
}

std::string TimingPanel::title(int language) {
    return language == 0 ? "タイミング" : "Timing";
}

std::string TimingPanel::earlyText(int language, int count) {
    return formatted(language == 0 ? "早い %d" : "EARLY %d", count);
}

std::string TimingPanel::lateText(int language, int count) {
    return formatted(language == 0 ? "遅い %d" : "LATE %d", count);
}

// The sign is always printed, since it tells early from late: -3.24 reads "-3.2 ms" and 3.24 reads
// "+3.2 ms".
std::string TimingPanel::meanText(int language, double meanMs) {
    char text[64];
    std::snprintf(text, sizeof text, language == 0 ? "平均 %+.1f ms" : "Mean %+.1f ms", meanMs);
    return text;
}

std::string TimingPanel::emptyText(int language) {
    return language == 0 ? "ヒットしたノーツはありません" : "No notes were hit";
}
