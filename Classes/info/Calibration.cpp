/*
 * Runs the calibration panel: a click clock, the taps measured against it, and the figure and
 * switch the player may keep. update advances the clock, plays the clicks that are due and notes
 * how late each one sounded. A touch or lane key goes to tapNow, which places it on the same
 * clock, takes off the lateness of the nearest click and gives the result to LatencyCalibration.
 * The figure changes with accepted taps and with step, but nothing is stored until keep.
 */
#include "info/Calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Director.h"
#include "engine/Keyboard.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "info/InfoFrame.h"
#include "kit/PanelParts.h"
#include "play/KeyLanes.h"
#include "shared/BridgeData.h"
#include "shared/DeviceLatency.h"
#include "shared/EarlyLateMarks.h"
#include "shared/GameTerms.h"
#include "shared/criadx2le.h"

namespace {

// Heights are offsets from the middle of the window, positive upward; spreads are offsets to
// either side of it.
constexpr float kTitleRise = 170;
constexpr float kHintRise = 122;
constexpr float kFigureRise = 72;
constexpr float kStepRise = -40;
constexpr float kStepSpread = 170;
constexpr float kStepScale = 0.45f;
constexpr float kLastRowRise = -128;
constexpr float kLastRowSpread = 120;
constexpr float kLineHeight = 36;

}  // namespace

Calibration* Calibration::create() {
    return engine::makeAutoreleased<Calibration>();
}

bool Calibration::init() {
    if (!initPanel()) {
        return false;
    }
    // Read before createData, which writes the figure and the switch's caption from these values
    // in the chosen language.
    latencyMs_ = DeviceLatency::stored();
    marks_ = EarlyLateMarks::shown();
    english_ = bridge->getLanguage() != 0;
    // Off the play the lane keys are keys like any other: the panel takes them as taps itself.
    laneKeys_ = KeyLanes::inForce().lanes;
    createData();
    scheduleUpdate();
    return true;
}

void Calibration::onEnter() {
    XTLayer::onEnter();
    criadx2le::pause(terms::kMusicPlayer, 1);
    // A tap is timed to the millisecond, not to the frame that sees it.
    engine::Director::instance().setInputTimedFinely(true);
}

void Calibration::onExit() {
    // Undoes onEnter in reverse order, so fine input timing and the paused music do not outlast
    // the panel.
    engine::Director::instance().setInputTimedFinely(false);
    criadx2le::pause(terms::kMusicPlayer, 0);
    XTLayer::onExit();
}

void Calibration::createData() {
    InfoFrame::build(this, "res/popup_common01.png");
    const float x = winSize.width / 2;
    const float y = winSize.height / 2;
    const auto large = static_cast<float>(largeFontSize);
    label(english_ ? "Timing Calibration" : "タイミング調整", {x, y + kTitleRise});
    label(english_ ? "Tap or press a lane key on each click." : "クリックに合わせてタップ（キーでも可）",
          {x, y + kHintRise});
    figure_ = label("", {x, y + kFigureRise});
    button("-", {x - kStepSpread, y + kStepRise}, kStepScale, large, [this] { step(-kStepMs); });
    restartButton_ =
        button(english_ ? "Restart" : "やり直す", {x, y + kStepRise}, 1, large, [this] { restart(); });
    button("+", {x + kStepSpread, y + kStepRise}, kStepScale, large, [this] { step(kStepMs); });
    marksButton_ = button(marksText(english_, marks_), {x - kLastRowSpread, y + kLastRowRise}, 1,
                          static_cast<float>(smallFontSize), [this] { switchMarks(); });
    okButton_ = button("OK", {x + kLastRowSpread, y + kLastRowRise}, 1, large, [this] { keep(); });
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
    // The position is the middle of the top edge, so the figure's second line grows downward.
    l->setAnchorPoint({0.5f, 1});
    l->setPosition(position.x, position.y);
    addChild(l, 5);
    return l;
}

engine::MenuItem* Calibration::button(const std::string& caption, engine::Vec2 position, float widthScale,
                                      float fontSize, std::function<void()> pressed) {
    engine::MenuItemSprite* b =
        PanelParts::narrowCaptionButton("res/button_common.png", widthScale, caption, fontFile, fontSize,
                                        [this, pressed](engine::Ref* sender) {
                                            // The motion comes first, because pressed may close
                                            // the panel, as keep does.
                                            buttonMotion(sender);
                                            pressed();
                                        });
    if (!b) {
        return nullptr;
    }
    b->setPosition(position.x, position.y);
    // Each button gets a menu of its own at the origin, so the button's position is read in the
    // panel's coordinates.
    engine::Menu* menu = engine::Menu::create({b});
    menu->setPosition(0, 0);
    addChild(menu, 10);
    return b;
}

void Calibration::update(float dt) {
    elapsedMs_ += dt * 1000.0f;
    if (beatsClicked_ == 0 && clickMs() >= 0) {
        // The click's clock starts with the first click as it is played, not in the frame before.
        elapsedMs_ = kLeadMs;
    }
    // A loop rather than a single test, so a long frame still plays each beat that fell due in it.
    // The bound on kBeats also keeps the index into clickLateMs_ in range.
    while (beatsClicked_ < LatencyCalibration::kBeats &&
           clickMs() >= static_cast<float>(beatsClicked_ * LatencyCalibration::kBeatMs)) {
        click();
        // Stored before the count goes up, since beatsClicked_ is still the index of the click
        // just played.
        clickLateMs_[static_cast<size_t>(beatsClicked_)] =
            clickMs() - static_cast<float>(beatsClicked_ * LatencyCalibration::kBeatMs);
        ++beatsClicked_;
    }
    // Taken together with the clock's new value: clickMsAt adds the time passed since this reading
    // to clickMs.
    clockReadAt_ = engine::Director::instance().inputTimeNow();
}

void Calibration::click() {
    // The touch sound the player has chosen; a stored choice that is no touch sound is the first.
    int cue = bridge->getTouchSoundNo();
    if (cue < terms::kCueTouchFirst || cue > terms::kCueTouchLast) {
        cue = terms::kCueTouchFirst;
    }
    criadx2le::playCueById(terms::kTouchPlayer, cue);
}

void Calibration::xtTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* /*event*/) {
    // Only the first touch counts. Without one the time is empty, and tapNow falls back to the
    // clock as the last frame left it.
    tapNow(touches.empty() || touches.front() == nullptr ? engine::InputTime() : touches.front()->getTime());
}

bool Calibration::xtKeyPressed(const std::string& name) {
    const bool laneKey = std::any_of(laneKeys_.begin(), laneKeys_.end(), [&name](const std::string& key) {
        return engine::sameKeyName(key, name);
    });
    if (laneKey) {
        tapNow(engine::Director::instance().keyEventTime());
    }
    // A lane key gives true even when tapNow let its tap go.
    return laneKey;
}

bool Calibration::tapNow(engine::InputTime happened) {
    // There is nothing to answer before the first click or after the run's full length, so such
    // taps leave the figure alone.
    if (beatsClicked_ == 0 || clickMs() > static_cast<float>(LatencyCalibration::lengthMs())) {
        return false;
    }
    if (!calibration_.tap(std::lround(heardFromClick(clickMsAt(happened))))) {
        return false;
    }
    // The proposal is read only after a tap was accepted. It replaces the shown figure, including
    // changes made with step.
    latencyMs_ = DeviceLatency::limited(*calibration_.proposal());
    showFigure();
    return true;
}

// Input comes before the frame that takes it up: it happened after the last frame read the clock,
// by the time since, and no later than now.
float Calibration::clickMsAt(engine::InputTime happened) const {
    const engine::InputTime now = engine::Director::instance().inputTimeNow();
    if (!happened || !clockReadAt_ || !now || *now < *clockReadAt_) {
        return clickMs();
    }
    // With the last reading at 1000 and now at 1012, input at 1007 adds 7, at 995 adds 0 and at
    // 1020 adds 12. The test above guarantees that the lower bound does not exceed the upper,
    // which std::clamp requires.
    const uint64_t since = std::clamp(*happened, *clockReadAt_, *now) - *clockReadAt_;
    return clickMs() + static_cast<float>(since);
}

float Calibration::clickPlayedMs(int beat) const {
    const auto onBeat = static_cast<float>(beat * LatencyCalibration::kBeatMs);
    return beat >= 0 && beat < beatsClicked_ ? onBeat + clickLateMs_[static_cast<size_t>(beat)] : onBeat;
}

// A moment on the click's clock as the distance from the nearest click played, laid on that
// click's beat.
float Calibration::heardFromClick(float ms) const {
    const long nearest = std::lround(ms / static_cast<float>(LatencyCalibration::kBeatMs));
    // A tap nearest to a beat not played yet has no lateness to take off and stays as it is.
    if (nearest < 0 || nearest >= beatsClicked_) {
        return ms;
    }
    // If the click sounded 9 ms after its beat, a tap 30 ms after the beat counts as 21.
    return ms - (clickPlayedMs(static_cast<int>(nearest)) -
                 static_cast<float>(nearest * LatencyCalibration::kBeatMs));
}

void Calibration::step(int ms) {
    latencyMs_ = DeviceLatency::limited(latencyMs_ + ms);
    showFigure();
}

void Calibration::restart() {
    calibration_ = LatencyCalibration();
    elapsedMs_ = 0;
    // The old entries of clickLateMs_ may stay: clickPlayedMs ignores those from beatsClicked_ on,
    // and update overwrites each as its beat is played again.
    beatsClicked_ = 0;
    showFigure();
}

void Calibration::switchMarks() {
    // Changes the panel's own copy only; closing without OK drops it.
    marks_ = !marks_;
    showMarks();
}

void Calibration::keep() {
    DeviceLatency::store(latencyMs_);
    EarlyLateMarks::store(marks_);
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

std::string Calibration::marksText(bool english, bool shown) {
    if (english) {
        return shown ? "FAST/SLOW: On" : "FAST/SLOW: Off";
    }
    return shown ? "FAST/SLOW: オン" : "FAST/SLOW: オフ";
}

void Calibration::showFigure() {
    if (figure_) {
        figure_->setString(figureText(english_, latencyMs_, calibration_));
    }
}

void Calibration::showMarks() {
    // The caption belongs to the button, so it is looked up at each change instead of being kept
    // in a field.
    if (engine::Label* caption = PanelParts::captionOf(marksButton_)) {
        caption->setString(marksText(english_, marks_));
    }
}
