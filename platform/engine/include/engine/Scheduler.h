#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;

// Per-frame hooks and timers, all in frame time. A target's hooks and timers wait while the
// target is not active. Timers and hooks may be added and removed from inside a callback.
class Scheduler {
  public:
    static constexpr unsigned kRepeatForever = 0xffffffffu;

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls target->update(dt) every frame; lower priorities first, then in order of scheduling.
    void scheduleUpdate(Node* target, int priority);
    void unscheduleUpdate(Node* target);
    bool isUpdateScheduled(const Node* target) const;

    // A timer keyed by (target, key); a null target is a timer of the engine that never waits.
    // `repeat` counts the firings after the first one. See Node::schedule.
    void schedule(std::function<void(float)> callback, Node* target, float interval, unsigned repeat,
                  float delay, const std::string& key);
    void unschedule(const std::string& key, const Node* target);
    // Every timer of the target and its per-frame hook.
    void unscheduleAllForTarget(const Node* target);
    bool isScheduled(const std::string& key, const Node* target) const;

    // Timers first, then (after the actions, which the director runs in between) the hooks.
    void updateTimers(float dt);
    void updateHooks(float dt);
    void clear();

  private:
    struct Timer {
        Node* target = nullptr;
        std::string key;
        std::function<void(float)> callback;
        double interval = 0;
        unsigned repeat = 0;
        double delay = 0;
        double elapsed = 0;
        unsigned fired = 0;
        bool useDelay = false;
        bool dead = false;
        uint64_t addedInPass = 0;
    };
    struct Hook {
        Node* target = nullptr;
        int priority = 0;
        bool dead = false;
    };
    Timer* findTimer(const std::string& key, const Node* target) const;
    void killTimer(Timer& timer);
    void fire(Timer& timer, float dt);
    void insertHook(const Hook& hook);
    void sweep();

    std::vector<std::unique_ptr<Timer>> timers_;  // stable addresses while a callback runs
    std::vector<Hook> hooks_;                     // sorted by priority, then order of scheduling
    std::vector<Hook> pendingHooks_;              // scheduled during the hook pass, merged after it
    uint64_t pass_ = 1;
    bool updatingTimers_ = false;
    bool updatingHooks_ = false;
};

}  // namespace engine
