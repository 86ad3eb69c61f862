#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Node;

// Something that changes a node over frame time. An action runs on one node at a time; it is
// started by Node::runAction and advanced by the director's action manager every frame while
// the node is active.
class Action : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    // Called when the action starts on a node; reads the node's state where it needs a start.
    virtual void startWithTarget(Node* target);
    // Called when the action ends or is stopped; the action lets go of its target.
    virtual void stop();
    // Advances by dt seconds of frame time.
    virtual void step(float dt) = 0;
    // Sets the state at progress t, 0 (start) to 1 (end).
    virtual void update(float t) = 0;
    virtual bool isDone() const = 0;

    Node* getTarget() const { return target_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }

  protected:
    Node* target_ = nullptr;

  private:
    friend class ActionManager;
    int tag_ = kInvalidTag;
    uint64_t addedInPass_ = 0;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
  public:
    float getDuration() const { return duration_; }

  protected:
    float duration_ = 0;
};

// An action that spreads update(t) over its duration. The first frame after it starts moves
// it by that frame's time, so an action of d seconds is complete after d seconds of frames.
class ActionInterval : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return elapsed_; }

  protected:
    bool initWithDuration(float duration);

  private:
    double elapsed_ = 0;
};

// An action that happens at once, on the first frame it runs.
class ActionInstant : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }

  private:
    bool done_ = false;
};

class MoveTo : public ActionInterval {
  public:
    static MoveTo* create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    Vec2 start_, end_;
};

class MoveBy : public ActionInterval {
  public:
    static MoveBy* create(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Vec2 start_, delta_;
};

// Opacity from wherever it stands to a target, rounded to the nearest step.
class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    uint8_t from_ = 0, to_ = 0;
};

class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float duration);
};

class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float duration);
};

// Colour from wherever it stands to a target.
class TintTo : public ActionInterval {
  public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    static TintTo* create(float duration, Color3B color);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Color3B from_, to_;
};

class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float fromX_ = 1, fromY_ = 1, toX_ = 1, toY_ = 1;
};

// Turns by an angle in degrees (clockwise), from wherever the node stands.
class RotateBy : public ActionInterval {
  public:
    static RotateBy* create(float duration, float deltaAngle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float start_ = 0, delta_ = 0;
};

class RotateTo : public ActionInterval {
  public:
    static RotateTo* create(float duration, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float start_ = 0, end_ = 0;
};

class DelayTime : public ActionInterval {
  public:
    static DelayTime* create(float duration);
    void update(float) override {}
};

// Hides and shows the node `times` times over the duration; visibility is back as it was when
// the blinking ends or is stopped.
class Blink : public ActionInterval {
  public:
    static Blink* create(float duration, int times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  private:
    int times_ = 1;
    bool originalVisible_ = true;
};

class CallFunc : public ActionInstant {
  public:
    static CallFunc* create(std::function<void()> function);
    void update(float t) override;

  private:
    std::function<void()> function_;
};

// A call that is given the node the action runs on.
class CallFuncN : public ActionInstant {
  public:
    static CallFuncN* create(std::function<void(Node*)> function);
    void update(float t) override;

  private:
    std::function<void(Node*)> function_;
};

class Show : public ActionInstant {
  public:
    static Show* create();
    void update(float t) override;
};

class Hide : public ActionInstant {
  public:
    static Hide* create();
    void update(float t) override;
};

// Removes the node from its parent (with cleanup unless asked otherwise).
class RemoveSelf : public ActionInstant {
  public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;

  private:
    bool cleanup_ = true;
};

// Runs its actions one after the other. A frame that reaches past several of them completes
// each in turn; an instant action fires exactly once, when the sequence reaches it.
class Sequence : public ActionInterval {
  public:
    // Null entries are skipped; nullptr when no action is left.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<float> starts_;
    std::size_t current_ = 0;
    bool currentStarted_ = false;
};

// Runs its actions side by side; lasts as long as the longest.
class Spawn : public ActionInterval {
  public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<bool> finished_;
};

// Runs an action `times` times in a row, restarting it from the node's state each time.
class Repeat : public ActionInterval {
  public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 1;
    unsigned completed_ = 0;
    bool innerRunning_ = false;
};

// Runs an action again and again until stopped; time left over at the end of one round goes
// into the next.
class RepeatForever : public Action {
  public:
    static RepeatForever* create(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float) override {}
    bool isDone() const override { return false; }

  private:
    RefPtr<ActionInterval> inner_;
};

// Easing: the inner action's progress bent by a curve.
class ActionEase : public ActionInterval {
  public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  protected:
    bool initWithAction(ActionInterval* action);
    virtual float ease(float t) const = 0;

  private:
    RefPtr<ActionInterval> inner_;
};

// 1 - cos(t π/2): starts slowly.
class EaseSineIn : public ActionEase {
  public:
    static EaseSineIn* create(ActionInterval* action);

  protected:
    float ease(float t) const override;
};

// sin(t π/2): ends slowly.
class EaseSineOut : public ActionEase {
  public:
    static EaseSineOut* create(ActionInterval* action);

  protected:
    float ease(float t) const override;
};

// (1 - cos(t π)) / 2: slow at both ends.
class EaseSineInOut : public ActionEase {
  public:
    static EaseSineInOut* create(ActionInterval* action);

  protected:
    float ease(float t) const override;
};

}  // namespace engine
