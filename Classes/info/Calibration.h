#pragma once

#include <string>

#include "kit/XTLayer.h"
#include "shared/LatencyCalibration.h"

namespace engine {
class Label;
class MenuItem;
}  // namespace engine

// The latency calibration panel: a steady click at LatencyCalibration::kBpm for its beats; the
// player taps (a touch, the mouse or a lane key) on each; the median of the last taps proposes the
// device latency, shown with their spread. The figure can be stepped by 1 ms; OK keeps it in the
// preferences, the close button (Escape) leaves them as they were.
class Calibration : public XTLayer {
  public:
    // The click's first beat comes this long after the panel opens.
    static constexpr float kLeadMs = 1000;
    static constexpr int kStepMs = 1;

    static Calibration* create();
    bool init() override;
    void update(float dt) override;
    void xtTouchesBegan(engine::Vec2 position) override;

    // A tap at the click's current moment; false when it was let go.
    bool tapNow();
    void step(int ms);
    void keep();
    int latencyShown() const { return latencyMs_; }
    const LatencyCalibration& taps() const { return calibration_; }
    engine::Label* getFigureLabel() const { return figure_; }
    engine::MenuItem* getOkButton() const { return okButton_; }
    // The click's clock: ms since its first beat (negative in the lead).
    float clickMs() const { return elapsedMs_ - kLeadMs; }

    // What the figure label reads.
    static std::string figureText(bool english, int latencyMs, const LatencyCalibration& taps);

  private:
    void createData();
    engine::Label* label(const std::string& text, engine::Vec2 position);
    engine::MenuItem* button(const std::string& caption, engine::Vec2 position, float scale,
                             std::function<void()> pressed);
    void showFigure();

    LatencyCalibration calibration_;
    int latencyMs_ = 0;
    float elapsedMs_ = 0;
    int beatsClicked_ = 0;
    bool english_ = false;
    engine::Label* figure_ = nullptr;       // a child of this panel
    engine::MenuItem* okButton_ = nullptr;  // in this panel's menu
};
