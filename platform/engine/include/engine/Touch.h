#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Node;

// When the host saw an input event happen, in milliseconds on its input clock (the one
// Director::inputTimeNow reads); none for input the program makes itself (scripts, automation,
// tests) or from a host without such a clock.
using InputTime = std::optional<uint64_t>;

// One finger. Locations are in design units (y upward), the same as world space.
class Touch : public Ref {
  public:
    int getId() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    // When its latest event (the one being delivered) happened.
    InputTime getTime() const { return time_; }
    // The location with y measured down from the top of the design area, as views report it;
    // Director::convertToGL turns it back.
    Vec2 getLocationInView() const;

    // For the dispatcher (and tests that build touches by hand).
    void setTouchInfo(int id, Vec2 location);
    void moveTo(Vec2 location);
    void setTime(InputTime time) { time_ = time; }

  private:
    int id_ = 0;
    Vec2 location_, previous_, start_;
    InputTime time_;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// What a listener's callback is handed besides the touches.
class Event {
  public:
    explicit Event(TouchPhase phase) : phase_(phase) {}
    TouchPhase getPhase() const { return phase_; }
    // The node of the listener being called (nullptr for a fixed-priority listener).
    Node* getCurrentTarget() const { return currentTarget_; }
    // No listener after this one is offered the event.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

  private:
    friend class EventDispatcher;
    TouchPhase phase_;
    Node* currentTarget_ = nullptr;
    bool stopped_ = false;
};

class EventListener : public Ref {
  public:
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // The node that gives the listener its place (nullptr for fixed priority).
    Node* getNode() const { return node_; }
    bool isRegistered() const { return registered_; }

  private:
    friend class EventDispatcher;
    bool enabled_ = true;
    bool registered_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    uint64_t order_ = 0;
};

// Offered one touch at a time. A listener whose onTouchBegan returns true claims the touch and
// receives its moves and its end; with swallowing on, a claimed touch goes to no one else.
class EventListenerTouchOneByOne : public EventListener {
  public:
    static EventListenerTouchOneByOne* create();

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    // A turn of the mouse wheel at a point (design units), in lines, positive away from the
    // player; true when the listener took it. Listeners without one are passed over.
    std::function<bool(Vec2 location, float lines)> onWheel;

    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }
    bool claims(const Touch* touch) const;

  private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<Touch*> claimed_;
};

// Given every touch of an event that no one-by-one listener swallowed.
class EventListenerTouchAllAtOnce : public EventListener {
  public:
    static EventListenerTouchAllAtOnce* create();

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;
};

// One touch event from the host: phase, finger id, location in design units and when it happened.
struct TouchInput {
    int id = 0;
    Vec2 location;
    InputTime time;
};

// Routes touches to listeners. One-by-one listeners are offered a touch first, then the
// all-at-once listeners get what is left. Within each kind: fixed priorities below zero, then
// listeners placed by the scene graph with what is drawn on top first, then fixed priorities
// above zero. Listeners of nodes that are not active are passed over.
class EventDispatcher {
  public:
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    ~EventDispatcher();

    // The listener goes away with its node.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Priority 0 is reserved for the scene graph; it is taken as 1.
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForNode(Node* node);
    void removeAllEventListeners();
    std::size_t listenerCount() const { return listeners_.size(); }

    // Several fingers with the same phase at once; the host's entry point.
    void dispatchTouches(TouchPhase phase, const std::vector<TouchInput>& inputs, Node* sceneRoot);
    // Ends every touch in progress with a cancel (used when the scene changes).
    void cancelAllTouches(Node* sceneRoot);
    std::size_t activeTouchCount() const { return active_.size(); }

    // A key press or release offered to the keyboard listeners in order until one uses it;
    // false when none did.
    bool dispatchKey(const std::string& name, bool pressed, Node* sceneRoot);
    // A wheel turn offered to the one-by-one listeners, in the order a touch there would be,
    // until one takes it; false when none did.
    bool dispatchWheel(Vec2 location, float lines, Node* sceneRoot);

  private:
    struct Ordered {
        EventListener* listener;
        int band;   // 0 negative fixed, 1 scene graph, 2 positive fixed
        long rank;  // ascending: first offered first
    };
    enum class Kind { OneByOne, AllAtOnce, Keyboard };
    static Kind kindOf(const EventListener* listener);
    // Still registered, enabled and, when it has a node, on an active one; one taken away by an
    // earlier listener of the same event (its panel closed) is offered nothing.
    static bool offered(const EventListener* listener);
    std::vector<Ordered> orderedListeners(Node* sceneRoot, Kind kind) const;
    static bool drawKeyOf(const Node* node, const Node* sceneRoot,
                          std::vector<std::pair<int, uint64_t>>& key);
    void deliver(TouchPhase phase, const std::vector<Touch*>& touches, Node* sceneRoot);
    void forgetTouch(Touch* touch);

    std::vector<RefPtr<EventListener>> listeners_;
    std::vector<RefPtr<Touch>> active_;  // the fingers down now, in the order they came
    uint64_t nextOrder_ = 1;
    uint64_t listenersVersion_ = 0;
    // The listeners of one kind in the order they are offered touches, kept until the scene graph
    // or the listeners change.
    struct ListenerOrder {
        bool valid = false;
        uint64_t graphVersion = 0;
        uint64_t listenersVersion = 0;
        const Node* root = nullptr;
        std::vector<Ordered> ordered;
    };
    mutable ListenerOrder orderCache_[3];  // by Kind
};

}  // namespace engine
