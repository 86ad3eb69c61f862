/*
 * Changes a node's properties over time: an action is started on a node, fed frame times or a
 * progress t from 0 to 1, and stopped at its end. Timed actions turn frame time into t in step()
 * and apply it in update(), working from values read off the node in startWithTarget(), so the
 * start has to come before the updates. Composites and easings drive their inner actions through
 * update() with a t of their own, while RepeatForever passes frame time on through step(). A null
 * target_ marks an action as not running; a callback can clear it in mid-update, so composites
 * test it again before going on.
 */
#include "engine/Action.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Node.h"

namespace engine {

namespace {

// Frame times add up in floating point; an action within this much of its end is at its end.
constexpr double kEndTolerance = 1e-5;

// Negative, infinite and NaN durations become 0, which makes an interval finish on its first step.
float sanitizedDuration(float d) {
    return std::isfinite(d) && d > 0 ? d : 0.0f;
}

// Gives up the reference that came with new, so whoever wants to keep the action must hold a
// reference of its own, as the composites do with RefPtr.
template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

// Works for rising and falling values alike: from 255 to 0 at t = 0.5, v is 127.5, the added half
// makes it 128, and the cast leaves 128.
uint8_t lerpByte(uint8_t from, uint8_t to, float t) {
    // Nearest step; v lies within 0..255 (give or take rounding), so adding a half and cutting
    // off rounds it without a call into the maths library.
    const float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t;
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

}  // namespace

// ---- base classes ----

void Action::startWithTarget(Node* target) {
    target_ = target;
}

// Subclasses call this last in their own stop(), since they still need target_ to restore the node
// or to stop what they hold.
void Action::stop() {
    target_ = nullptr;
}

bool ActionInterval::initWithDuration(float duration) {
    duration_ = sanitizedDuration(duration);
    return true;
}

// Resets the clock, so the same action can be run again after a stop, which Repeat and
// RepeatForever rely on.
void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
}

// A zero, negative or non-finite dt leaves the clock alone but still applies the current progress.
// With a duration of 2 and 0.5 elapsed, t is 0.25.
void ActionInterval::step(float dt) {
    if (std::isfinite(dt) && dt > 0) {
        elapsed_ += dt;
    }
    float t = 1;
    // Near the end t stays at exactly 1 instead of a rounded fraction, because composites take t
    // >= 1 as the order to finish everything. The test on duration_ also keeps the division away
    // from zero.
    if (duration_ > 0 && elapsed_ < duration_ - kEndTolerance) {
        t = static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
    }
    update(t);
}

// Uses the same tolerance as step(), so an action counts as done in the very step that gave it t =
// 1.
bool ActionInterval::isDone() const {
    return elapsed_ >= duration_ - kEndTolerance;
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float) {
    // Set before update(), so a callback that starts this action again keeps the false written by
    // startWithTarget().
    done_ = true;
    update(1);
}

// ---- moves ----

MoveTo* MoveTo::create(float duration, Vec2 position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->end_ = position;
    return autoreleased(a);
}

// The start is read when the action begins to run, not in create(), so a move inside a sequence
// sets out from wherever the earlier steps left the node.
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveTo::update(float t) {
    if (target_) {
        target_->setPosition(start_ + (end_ - start_) * t);
    }
}

MoveBy* MoveBy::create(float duration, Vec2 delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->delta_ = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveBy::update(float t) {
    if (target_) {
        // The position is computed from the start rather than added to the current one, so uneven
        // frame times build up no drift. It also means that two moves running on one node
        // overwrite each other instead of adding up.
        target_->setPosition(start_ + delta_ * t);
    }
}

// ---- opacity and colour ----

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->to_ = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (target_) {
        target_->setOpacity(lerpByte(from_, to_, t));
    }
}

// Fixes the end value alone; the fade sets out from the opacity the node has at the start, so a
// node already at 255 shows no change.
FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    a->to_ = 255;
    return autoreleased(a);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->to_ = 0;
    return autoreleased(a);
}

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    return create(duration, Color3B{red, green, blue});
}

TintTo* TintTo::create(float duration, Color3B color) {
    auto* a = new TintTo();
    a->initWithDuration(duration);
    a->to_ = color;
    return autoreleased(a);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getColor();
}

// The three channels are blended separately with the same t, so they arrive together.
void TintTo::update(float t) {
    if (target_) {
        target_->setColor(
            {lerpByte(from_.r, to_.r, t), lerpByte(from_.g, to_.g, t), lerpByte(from_.b, to_.b, t)});
    }
}

// ---- scale and rotation ----

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->toX_ = scaleX;
    a->toY_ = scaleY;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    fromX_ = target->getScaleX();
    fromY_ = target->getScaleY();
}

// Both axes are written in one call, each with its own start and end, so an uneven scale can turn
// into an even one on the way.
void ScaleTo::update(float t) {
    if (target_) {
        target_->setScale(fromX_ + (toX_ - fromX_) * t, fromY_ + (toY_ - fromY_) * t);
    }
}

RotateBy* RotateBy::create(float duration, float deltaAngle) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->delta_ = deltaAngle;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_) {
        target_->setRotation(start_ + delta_ * t);
    }
}

RotateTo* RotateTo::create(float duration, float angle) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->end_ = angle;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

// Goes straight from one number to the other and does not look for the shorter way round: from 350
// to 10 it passes 180 at t = 0.5.
void RotateTo::update(float t) {
    if (target_) {
        target_->setRotation(start_ + (end_ - start_) * t);
    }
}

// ---- timing ----

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}

Blink* Blink::create(float duration, int times) {
    auto* a = new Blink();
    a->initWithDuration(duration);
    // At least one blink, because update() divides by times_.
    a->times_ = std::max(1, times);
    return autoreleased(a);
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    originalVisible_ = target->isVisible();
}

// Puts back the visibility found at the start, since a stop in mid-blink could otherwise leave the
// node hidden. This has to happen before the base class clears target_.
void Blink::stop() {
    if (target_) {
        target_->setVisible(originalVisible_);
    }
    ActionInterval::stop();
}

void Blink::update(float t) {
    if (!target_) {
        return;
    }
    // Each blink is a hidden half followed by a shown half.
    const float slice = 1.0f / static_cast<float>(times_);
    const float within = std::fmod(t, slice);
    // With two blinks a slice is 0.5: at t = 0.1 the node is hidden, at t = 0.3 it is shown, and
    // from t = 0.5 the pattern starts over. The shown half shows even a node that was hidden
    // before; t = 1 brings back its original state.
    target_->setVisible(t >= 1 ? originalVisible_ : within > slice / 2);
}

// ---- instants ----

CallFunc* CallFunc::create(std::function<void()> function) {
    auto* a = new CallFunc();
    a->function_ = std::move(function);
    return autoreleased(a);
}

// An empty function is skipped, as calling an empty std::function would throw. The target is not
// needed here.
void CallFunc::update(float) {
    if (function_) {
        function_();
    }
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function) {
    auto* a = new CallFuncN();
    a->function_ = std::move(function);
    return autoreleased(a);
}

// Needs a target as well as a function, so the callback does not receive a null node.
void CallFuncN::update(float) {
    if (function_ && target_) {
        function_(target_);
    }
}

Show* Show::create() {
    return autoreleased(new Show());
}

void Show::update(float) {
    if (target_) {
        target_->setVisible(true);
    }
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}

void Hide::update(float) {
    if (target_) {
        target_->setVisible(false);
    }
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->cleanup_ = cleanup;
    return autoreleased(a);
}

// The removal may stop the node's actions, this one and the composite around it included, so
// nothing here touches the action afterwards.
void RemoveSelf::update(float) {
    if (target_) {
        target_->removeFromParentAndCleanup(cleanup_);
    }
}

// ---- composites ----

namespace {

// The actions to hold, once each and without the null ones.
std::vector<RefPtr<FiniteTimeAction>> retainAll(const std::vector<FiniteTimeAction*>& actions) {
    // Keeps the order of first appearance: a, null, b, a becomes a, b. An action has just one
    // target and one progress, so it cannot fill two places in a composite.
    std::vector<RefPtr<FiniteTimeAction>> kept;
    for (FiniteTimeAction* a : actions) {
        if (a && std::find(kept.begin(), kept.end(), a) == kept.end()) {
            kept.emplace_back(a);
        }
    }
    return kept;
}

}  // namespace

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

// Returns null when no action is left after dropping null ones, so callers have to expect it.
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<RefPtr<FiniteTimeAction>> kept = retainAll(actions);
    if (kept.empty()) {
        return nullptr;
    }
    auto* s = new Sequence();
    float total = 0;
    for (const RefPtr<FiniteTimeAction>& a : kept) {
        // Each start is the sum of the durations before it: durations 1, 0.5 and 2 give the starts
        // 0, 1 and 1.5 and a total of 3.5.
        s->starts_.push_back(total);
        total += a->getDuration();
    }
    s->actions_ = std::move(kept);
    s->initWithDuration(total);
    return autoreleased(s);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

// Stops the one action in progress; earlier ones were stopped as they ended and later ones have
// not been started.
void Sequence::stop() {
    if (currentStarted_ && current_ < actions_.size()) {
        actions_[current_]->stop();
    }
    currentStarted_ = false;
    ActionInterval::stop();
}

// Brings the sequence up to time t, finishing as many actions as that time covers. With durations
// 1 and 0.5, t = 0.8 is time 1.2: the first action gets its final update and is stopped, then the
// second starts and gets (1.2 - 1) / 0.5 = 0.4. Time only moves forward, so finished actions are
// not revisited.
void Sequence::update(float t) {
    const double reached = static_cast<double>(t) * duration_;
    while (target_ && current_ < actions_.size()) {
        FiniteTimeAction* a = actions_[current_];
        const double start = starts_[current_];
        const double end = start + a->getDuration();
        if (!currentStarted_) {
            // Set before the start, so that a stop() arriving during it also stops this action.
            currentStarted_ = true;
            a->startWithTarget(target_);
        }
        // An action without duration ends where it starts, so it runs in the same update that
        // reaches it. At t = 1 all remaining actions are finished, whatever rounding did to their
        // end times.
        if (t >= 1 || reached >= end - kEndTolerance) {
            a->update(1);
            if (!target_) {
                return;  // the step stopped the whole sequence
            }
            a->stop();
            currentStarted_ = false;
            ++current_;
            continue;
        }
        const float local =
            a->getDuration() > 0 ? static_cast<float>((reached - start) / a->getDuration()) : 1;
        a->update(std::clamp(local, 0.0f, 1.0f));
        return;
    }
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<RefPtr<FiniteTimeAction>> kept = retainAll(actions);
    if (kept.empty()) {
        return nullptr;
    }
    auto* s = new Spawn();
    float longest = 0;
    for (const RefPtr<FiniteTimeAction>& a : kept) {
        longest = std::max(longest, a->getDuration());
    }
    s->actions_ = std::move(kept);
    // stop() indexes finished_ by action, so both vectors need the same length even before the
    // first start.
    s->finished_.assign(s->actions_.size(), false);
    s->initWithDuration(longest);
    return autoreleased(s);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    for (const RefPtr<FiniteTimeAction>& a : actions_) {
        a->startWithTarget(target);
    }
}

// Actions that reached their own end are skipped, since update() has stopped them already.
void Spawn::stop() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (!finished_[i]) {
            // Marked first, so a stop() called again from inside the action's own stop() passes
            // over it.
            finished_[i] = true;
            actions_[i]->stop();
        }
    }
    ActionInterval::stop();
}

// The actions share one clock but end at their own times. With durations 1 and 2, t = 0.75 is time
// 1.5: the first gets 1 and is stopped, the second gets 0.75.
void Spawn::update(float t) {
    const double reached = static_cast<double>(t) * duration_;
    for (std::size_t i = 0; i < actions_.size() && target_; ++i) {
        if (finished_[i]) {
            continue;
        }
        FiniteTimeAction* a = actions_[i];
        const double d = a->getDuration();
        // An action without duration is at its end from the first update, which also keeps reached
        // / d from dividing by zero.
        const bool atEnd = t >= 1 || reached >= d - kEndTolerance;
        a->update(atEnd ? 1.0f : static_cast<float>(reached / d));
        // The update may have stopped the whole group, in which case stop() has already dealt with
        // this action.
        if (atEnd && target_ && !finished_[i]) {
            finished_[i] = true;
            a->stop();
        }
    }
}

// With times at 0 the duration is 0 and the inner action is not started at all.
Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) {
        return nullptr;
    }
    auto* r = new Repeat();
    r->inner_ = action;
    r->times_ = times;
    r->initWithDuration(action->getDuration() * static_cast<float>(times));
    return autoreleased(r);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    completed_ = 0;
    innerRunning_ = false;
}

void Repeat::stop() {
    if (innerRunning_) {
        inner_->stop();
    }
    innerRunning_ = false;
    ActionInterval::stop();
}

// Finishes every round that time t covers, then places the inner action within the current one.
// With a round of 2 and three times, t = 0.75 is time 4.5: two rounds are closed and the third
// gets (4.5 - 4) / 2 = 0.25.
void Repeat::update(float t) {
    const double round = inner_->getDuration();
    const double reached = static_cast<double>(t) * duration_;
    while (target_ && completed_ < times_) {
        if (!innerRunning_) {
            innerRunning_ = true;
            inner_->startWithTarget(target_);
        }
        const double roundEnd = round * (completed_ + 1);
        // A round without duration takes this branch every time, so all its repeats run in one
        // update and the division below does not see a zero.
        if (t >= 1 || reached >= roundEnd - kEndTolerance) {
            inner_->update(1);
            if (!target_) {
                return;
            }
            inner_->stop();
            innerRunning_ = false;
            ++completed_;
            continue;
        }
        inner_->update(static_cast<float>(std::clamp((reached - round * completed_) / round, 0.0, 1.0)));
        return;
    }
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) {
        return nullptr;
    }
    auto* r = new RepeatForever();
    r->inner_ = action;
    return autoreleased(r);
}

// Has no duration of its own; the inner action keeps the clock and is restarted round after round
// until someone stops this one.
void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    if (target_) {
        inner_->stop();
    }
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (!target_) {
        return;
    }
    inner_->step(dt);
    // Rounds that a long frame completes are finished in turn; a round without duration takes
    // a frame, so a zero-length action cannot spin the frame for ever.
    for (int rounds = 0; target_ && inner_->isDone() && rounds < 1000; ++rounds) {
        // The time past the end goes to the next round, so the rhythm does not slip: with a round
        // of 1, 0.9 elapsed and a frame of 0.3, the new round starts at 0.2. If 1000 rounds do not
        // use it up, the rest stays in the inner action's elapsed time for the next frame. It must
        // be read before the restart sets that time to 0.
        const double overflow = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        inner_->startWithTarget(target_);
        if (inner_->getDuration() <= 0 || overflow <= kEndTolerance) {
            break;
        }
        inner_->step(static_cast<float>(overflow));
    }
}

// ---- easing ----

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) {
        return false;
    }
    inner_ = action;
    // The outer action takes over the duration and keeps the time.
    initWithDuration(action->getDuration());
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    if (target_) {
        inner_->stop();
    }
    ActionInterval::stop();
}

// The inner action gets bent progress through update() and no step(), so its own elapsed time
// stays at 0 and its isDone() says nothing about the progress here.
void ActionEase::update(float t) {
    inner_->update(ease(t));
}

EaseSineIn* EaseSineIn::create(ActionInterval* action) {
    if (!action) {
        return nullptr;
    }
    auto* e = new EaseSineIn();
    e->initWithAction(action);
    return autoreleased(e);
}

float EaseSineIn::ease(float t) const {
    // Starts slowly: t = 0.5 gives about 0.29. The end is returned as exactly 1, since cos() of a
    // rounded half pi is not quite 0 and an inner composite waits for t >= 1.
    return t >= 1 ? 1.0f : 1.0f - static_cast<float>(std::cos(t * std::numbers::pi / 2));
}

EaseSineOut* EaseSineOut::create(ActionInterval* action) {
    if (!action) {
        return nullptr;
    }
    auto* e = new EaseSineOut();
    e->initWithAction(action);
    return autoreleased(e);
}

float EaseSineOut::ease(float t) const {
    // Starts fast and slows down: t = 0.5 gives about 0.71.
    return t >= 1 ? 1.0f : static_cast<float>(std::sin(t * std::numbers::pi / 2));
}

EaseSineInOut* EaseSineInOut::create(ActionInterval* action) {
    if (!action) {
        return nullptr;
    }
    auto* e = new EaseSineInOut();
    e->initWithAction(action);
    return autoreleased(e);
}

float EaseSineInOut::ease(float t) const {
    // Slow at both ends: t = 0.25 gives about 0.15, and t = 0.5 gives 0.5.
    return t >= 1 ? 1.0f : static_cast<float>((1 - std::cos(t * std::numbers::pi)) / 2);
}

}  // namespace engine
