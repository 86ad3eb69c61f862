#pragma once

#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "kit/XTLayer.h"
#include "rules/TimingRecord.h"

class TimingHistogram;
namespace engine {
class Label;
class Node;
}  // namespace engine

// The timing picture of a play, opened from the result screen: the histogram of the hit notes'
// deviations from early (left) to late (right) over the judgement windows, a line at their mean,
// and the early and late counts. Closes with its close button (Escape); it keeps every other key
// from the screen beneath.
class TimingPanel : public XTLayer {
  public:
    // The picture's box in the panel, from the window's centre.
    static constexpr float kPlotWidth = 520;
    static constexpr float kPlotHeight = 160;
    static constexpr float kPlotBottomRise = -60;
    // The tallest bar stops this far below the picture's top.
    static constexpr float kBarHeadroom = 10;

    static constexpr engine::Color3B kGoodZone{44, 52, 84};
    static constexpr engine::Color3B kGreatZone{36, 84, 124};
    static constexpr engine::Color3B kPerfectZone{28, 110, 156};
    static constexpr engine::Color3B kBarColour{255, 255, 255};
    static constexpr engine::Color3B kMeanColour{255, 196, 48};

    static TimingPanel* create(const std::vector<TimedJudgement>& judgements);
    using XTLayer::init;
    bool init(const std::vector<TimedJudgement>& judgements);

    // The picture's box in the panel's space (the window's design units).
    engine::Rect plotBox() const;
    // The x of a deviation in the panel's space.
    float xOf(double deviationMs) const;

    // What the labels read, in the language given (0 Japanese, otherwise English).
    static std::string title(int language);
    static std::string earlyText(int language, int count);
    static std::string lateText(int language, int count);
    static std::string meanText(int language, double meanMs);
    static std::string emptyText(int language);

    engine::Label* getEarlyLabel() const { return earlyLabel_; }
    engine::Label* getLateLabel() const { return lateLabel_; }
    // The mean's text and line, or nullptr for a play without hit notes.
    engine::Label* getMeanLabel() const { return meanLabel_; }
    engine::Node* getMeanLine() const { return meanLine_; }
    // The text shown in place of the bars when no note was hit, else nullptr.
    engine::Label* getEmptyLabel() const { return emptyLabel_; }

  private:
    void drawZones();
    void drawBars(const TimingHistogram& histogram);
    void drawLegend();
    // A vertical line over the picture's height, centred on a moment.
    engine::Node* line(double atMs, float width, engine::Color3B colour, int depth);
    // A plain rectangle in the panel's space, placed by its lower left corner.
    engine::Node* rectangle(const engine::Rect& box, engine::Color3B colour, int depth);
    engine::Label* text(const std::string& text, float size, engine::Vec2 at, engine::Vec2 anchor);

    engine::Label* earlyLabel_ = nullptr;
    engine::Label* lateLabel_ = nullptr;
    engine::Label* meanLabel_ = nullptr;
    engine::Node* meanLine_ = nullptr;
    engine::Label* emptyLabel_ = nullptr;
};
