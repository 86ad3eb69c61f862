#pragma once

#include <functional>
#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "kit/XTLayer.h"
#include "rules/PlaySettings.h"

// The options panel over the play screen before a play: scroll speed, judgement timing, reset,
// and the play screen's start button. The settings live in the hand-over state, where the play
// screen reads them when Play is pressed.
class GameOption : public XTLayer {
  public:
    using Callback = std::function<void(engine::Ref*)>;

    static constexpr int kSpeedMin = settings::kSpeedMin;
    static constexpr int kSpeedMax = settings::kSpeedMax;
    static constexpr int kOffsetMin = settings::kOffsetMin;
    static constexpr int kOffsetMax = settings::kOffsetMax;

    static GameOption* create(Callback callback);
    using XTLayer::init;
    bool init(Callback callback);

    // Shows the start button's menu in place of the close button.
    void setGameStartMenu(engine::Menu* menu);
    void setBpm(float tempo);
    // What the back key does on the panel before a play (it has no back button there).
    void setBack(std::function<void()> back) { back_ = std::move(back); }
    void endOption();

    // "-10" ... "-1", "0", "+1" ... "+15"; empty outside the range.
    static std::string offsetStr(int value);
    // The next setting after pressing an arrow, kept within its range.
    static int speedDown(int n) { return n < kSpeedMin + 1 ? kSpeedMin : n - 1; }
    static int speedUp(int n) { return n > kSpeedMax - 1 ? kSpeedMax : n + 1; }
    static int offsetDown(int n) { return n < kOffsetMin + 1 ? kOffsetMin : n - 1; }
    static int offsetUp(int n) { return n > kOffsetMax - 1 ? kOffsetMax : n + 1; }

    void speedDownPressed(engine::Ref* sender);
    void speedUpPressed(engine::Ref* sender);
    void offsetDownPressed(engine::Ref* sender);
    void offsetUpPressed(engine::Ref* sender);
    void resetPressed(engine::Ref* sender);

    engine::Label* getSpeedLabel() const { return speedLabel_; }
    engine::Label* getTempoLabel() const { return tempoLabel_; }
    engine::Label* getOffsetLabel() const { return offsetLabel_; }
    engine::MenuItem* getCloseButton() const { return closeButton_; }
    float getBpm() const { return tempo_; }

  protected:
    bool backWithoutButton() override;

  private:
    std::function<void()> back_;
    void createCloseButton();
    void createSpeedRow(float y, engine::Menu* menu);
    void createTimingRow(float y, engine::Menu* menu);
    void createResetRow(float y, engine::Menu* menu);
    // A caption and, when given their actions, the lowering and raising arrows of one row.
    void createRow(float y, const char* japanese, const char* english, engine::MenuItem::Callback down,
                   engine::MenuItem::Callback up, engine::Menu* menu);
    void updateLabels();
    void showHelpOnce();

    engine::Label* speedLabel_ = nullptr;
    engine::Label* tempoLabel_ = nullptr;
    engine::Label* offsetLabel_ = nullptr;
    engine::MenuItem* closeButton_ = nullptr;
    engine::Sprite* shade_ = nullptr;
    float tempo_ = 0;
    Callback callback_;
};
