#include "info/Calibration.h"

#include <cmath>
#include <cstdio>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "info/InfoFrame.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"
#include "shared/DeviceLatency.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {

constexpr float kTitleRise = 170;
constexpr float kHintRise = 110;
constexpr float kFigureRise = 20;
constexpr float kStepRise = -50;
constexpr float kStepSpread = 150;
constexpr float kStepScale = 0.45f;
constexpr float kOkRise = -132;
constexpr float kLineHeight = 36;

}  // namespace

Calibration* Calibration::create() {
    return engine::makeAutoreleased<Calibration>();
}

bool Calibration::init() {
    if (!initPanel()) {
        return false;
    }
    latencyMs_ = DeviceLatency::stored();
    english_ = bridge->getLanguage() != 0;
    createData();
    scheduleUpdate();
    return true;
}

void Calibration::createData() {
    InfoFrame::build(this, "res/popup_common01.png");
    const float x = winSize.width / 2;
    const float y = winSize.height / 2;
    label(english_ ? "Timing Calibration" : "タイミング調整", {x, y + kTitleRise});
    label(english_ ? "Tap in time with each click." : "クリックに合わせてタップしてください。",
          {x, y + kHintRise});
    figure_ = label("", {x, y + kFigureRise});
    button("-", {x - kStepSpread, y + kStepRise}, kStepScale, [this] { step(-kStepMs); });
    button("+", {x + kStepSpread, y + kStepRise}, kStepScale, [this] { step(kStepMs); });
    okButton_ = button("OK", {x, y + kOkRise}, 1, [this] { keep(); });
    setMainButton(okButton_);
    showFigure();
}

engine::Label* Calibration::label(const std::string& text, engine::Vec2 position) {
    engine::Label* l = engine::Label::createWithTTF(text, fontFile, static_cast<float>(largeFontSize), {},
                                                    engine::TextAlign::Center, engine::VerticalAlign::Top);
    if (!l) {
        return nullptr;
    }
    l->setLineHeight(kLineHeight);
    l->setAnchorPoint({0.5f, 1});
    l->setPosition(position.x, position.y);
    addChild(l, 5);
    return l;
}

engine::MenuItem* Calibration::button(const std::string& caption, engine::Vec2 position, float scale,
                                      std::function<void()> pressed) {
    engine::MenuItemImage* b =
        PanelParts::captionButton("res/button_common.png", caption, fontFile,
                                  static_cast<float>(largeFontSize), [this, pressed](engine::Ref* sender) {
                                      buttonMotion(sender);
                                      pressed();
                                  });
    b->setPosition(position.x, position.y);
    b->setScaleX(scale);
    engine::Menu* menu = engine::Menu::create({b});
    menu->setPosition(0, 0);
    addChild(menu, 10);
    return b;
}

void Calibration::update(float dt) {
    elapsedMs_ += dt * 1000.0f;
    while (beatsClicked_ < LatencyCalibration::kBeats &&
           clickMs() >= static_cast<float>(beatsClicked_ * LatencyCalibration::kBeatMs)) {
        criadx2le::playCueById(terms::kEffectPlayer, terms::kCueButton);
        ++beatsClicked_;
    }
}

void Calibration::xtTouchesBegan(engine::Vec2 /*position*/) {
    tapNow();
}

bool Calibration::tapNow() {
    if (beatsClicked_ == 0 || clickMs() > static_cast<float>(LatencyCalibration::lengthMs())) {
        return false;
    }
    if (!calibration_.tap(std::lround(clickMs()))) {
        return false;
    }
    latencyMs_ = DeviceLatency::limited(*calibration_.proposal());
    showFigure();
    return true;
}

void Calibration::step(int ms) {
    latencyMs_ = DeviceLatency::limited(latencyMs_ + ms);
    showFigure();
}

void Calibration::keep() {
    DeviceLatency::store(latencyMs_);
    popDown();
}

std::string Calibration::figureText(bool english, int latencyMs, const LatencyCalibration& taps) {
    char text[160];
    if (english) {
        std::snprintf(text, sizeof text, "Latency: %d ms\nTaps: %zu  Spread: %.1f ms", latencyMs, taps.taps(),
                      taps.spreadMs());
    } else {
        std::snprintf(text, sizeof text, "遅延: %d ms\nタップ: %zu  ばらつき: %.1f ms", latencyMs,
                      taps.taps(), taps.spreadMs());
    }
    return text;
}

void Calibration::showFigure() {
    if (figure_) {
        figure_->setString(figureText(english_, latencyMs_, calibration_));
    }
}
