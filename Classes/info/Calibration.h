#pragma once

#include <array>
#include <functional>
#include <string>

#include "kit/XTLayer.h"
#include "rules/Terms.h"
#include "shared/LatencyCalibration.h"

namespace engine {
class Label;
class MenuItem;
}  // namespace engine

// The latency calibration panel: a steady click (the touch sound the player has chosen) at
// LatencyCalibration::kBpm for its beats; the player taps (a touch, the mouse or a lane key) on
// each; the median of the last taps proposes the device latency, shown with their spread. The
// figure can be stepped by 1 ms, and the clicks started again for another try. A switch turns
// the plays' early and late marks on or off. OK keeps the figure and the switch in the
// preferences, the close button (Escape) leaves them as they were.
class Calibration : public XTLayer {
  public:
    // The click's first beat comes this long after the panel opens, or after a restart.
    static constexpr float kLeadMs = 1000;
    static constexpr int kStepMs = 1;

    static Calibration* create();
    bool init() override;
    // The menu music waits while the panel is shown, so that the click is heard alone.
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void xtTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) override;

    // A tap at the click's current moment, or, for input the host timed, at the moment it
    // happened; false when it was let go.
    bool tapNow(engine::InputTime happened = {});
    void step(int ms);
    // The clicks from the start again, with no taps yet; the figure stays as it is.
    void restart();
    void switchMarks();
    void keep();
    int latencyShown() const { return latencyMs_; }
    bool marksShown() const { return marks_; }
    const LatencyCalibration& taps() const { return calibration_; }
    int beatsClicked() const { return beatsClicked_; }
    engine::Label* getFigureLabel() const { return figure_; }
    engine::MenuItem* getOkButton() const { return okButton_; }
    engine::MenuItem* getRestartButton() const { return restartButton_; }
    engine::MenuItem* getMarksButton() const { return marksButton_; }
    // The click's clock: ms since its first beat (negative in the lead).
    float clickMs() const { return elapsedMs_ - kLeadMs; }
    // When a beat's click was played on that clock (its beat's moment while it is not played yet).
    float clickPlayedMs(int beat) const;

    // What the figure label reads.
    static std::string figureText(bool english, int latencyMs, const LatencyCalibration& taps);
    // The caption of the marks' switch.
    static std::string marksText(bool english, bool shown);

  protected:
    bool xtKeyPressed(const std::string& name) override;

  private:
    void createData();
    engine::Label* label(const std::string& text, engine::Vec2 position);
    engine::MenuItem* button(const std::string& caption, engine::Vec2 position, float widthScale,
                             float fontSize, std::function<void()> pressed);
    void showFigure();
    void showMarks();
    void click();
    float clickMsAt(engine::InputTime happened) const;
    float heardFromClick(float ms) const;

    LatencyCalibration calibration_;
    int latencyMs_ = 0;
    bool marks_ = false;
    float elapsedMs_ = 0;
    int beatsClicked_ = 0;
    // How late each click was played after its beat: a click sounds in the first frame at or
    // after its beat, and a tap answers the click as it was heard.
    std::array<float, LatencyCalibration::kBeats> clickLateMs_{};
    // When the last frame read the click's clock, on the host's input clock (none without one).
    engine::InputTime clockReadAt_;
    bool english_ = false;
    std::array<std::string, terms::kLanes> laneKeys_;
    engine::Label* figure_ = nullptr;       // a child of this panel
    engine::MenuItem* okButton_ = nullptr;  // the buttons are in this panel's menus
    engine::MenuItem* restartButton_ = nullptr;
    engine::MenuItem* marksButton_ = nullptr;
};
