/*
 * Calls per-frame hooks and keyed timers for nodes, and timers that belong to no node. updateHooks
 * walks hooks_ in priority order, and updateTimers walks timers_ in the order they were added.
 * Callbacks can schedule and unschedule during a walk, because removal then only marks an entry
 * dead, new hooks wait in pendingHooks_, and dead entries are swept when the pass ends. A node
 * carries its own updateScheduled_ flag and timerCount_, which have to change together with these
 * lists.
 */
#include "engine/Scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"

namespace engine {

namespace {

// Slack for rounding: a timer fires when its elapsed time is within this much of being due, so a
// sum of frame times that lands just short does not cost a frame.
constexpr double kTolerance = 1e-5;
// A frame far longer than a timer's interval fires it this many times at most.
constexpr int kMaxFiringsPerFrame = 1000;

double sanitized(float seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

// Entries of an inactive node are held back without gathering time; a timer with no target never
// waits.
bool waits(const Node* target) {
    return target && !target->isActive();
}

}  // namespace

// ---- per-frame hooks ----

void Scheduler::insertHook(const Hook& hook) {
    // upper_bound puts a new hook behind those of equal priority, so lower numbers run first and
    // ties keep their order of registration.
    const auto at = std::upper_bound(hooks_.begin(), hooks_.end(), hook.priority,
                                     [](int p, const Hook& h) { return p < h.priority; });
    hooks_.insert(at, hook);
}

void Scheduler::scheduleUpdate(Node* target, int priority) {
    // A second call for the same node is ignored, even with another priority; unschedule first to
    // change it.
    if (!target || target->updateScheduled_) {
        return;
    }
    target->updateScheduled_ = true;
    const Hook hook{target, priority, false};
    if (updatingHooks_) {
        pendingHooks_.push_back(hook);
    } else {
        insertHook(hook);
    }
}

void Scheduler::unscheduleUpdate(Node* target) {
    if (!target || !target->updateScheduled_) {
        return;
    }
    target->updateScheduled_ = false;
    for (std::vector<Hook>* list : {&hooks_, &pendingHooks_}) {
        for (Hook& h : *list) {
            if (h.target == target && !h.dead) {
                h.dead = true;
                h.target = nullptr;
            }
        }
    }
    if (!updatingHooks_) {
        std::erase_if(hooks_, [](const Hook& h) { return h.dead; });
    }
}

bool Scheduler::isUpdateScheduled(const Node* target) const {
    return target && target->updateScheduled_;
}

void Scheduler::updateHooks(float dt) {
    updatingHooks_ = true;
    for (std::size_t i = 0; i < hooks_.size(); ++i) {
        Node* target = hooks_[i].target;
        if (hooks_[i].dead || waits(target)) {
            continue;
        }
        const RefPtr<Node> kept(target);  // its hook may remove it from the tree
        target->update(dt);
    }
    updatingHooks_ = false;
    std::erase_if(hooks_, [](const Hook& h) { return h.dead; });
    for (const Hook& h : pendingHooks_) {
        if (!h.dead) {
            insertHook(h);
        }
    }
    pendingHooks_.clear();
}

// ---- timers ----

Scheduler::Timer* Scheduler::findTimer(const std::string& key, const Node* target) const {
    for (const auto& t : timers_) {
        if (!t->dead && t->target == target && t->key == key) {
            return t.get();
        }
    }
    return nullptr;
}

void Scheduler::killTimer(Timer& timer) {
    // The early return keeps timerCount_ from being lowered twice for one timer.
    if (timer.dead) {
        return;
    }
    timer.dead = true;
    if (timer.target) {
        --timer.target->timerCount_;
    }
}

void Scheduler::schedule(std::function<void(float)> callback, Node* target, float interval, unsigned repeat,
                         float delay, const std::string& key) {
    if (!callback) {
        return;
    }
    // The same key and target replace the old timer, so elapsed time and firing count start
    // afresh.
    if (Timer* old = findTimer(key, target)) {
        killTimer(*old);
    }
    auto timer = std::make_unique<Timer>();
    timer->target = target;
    timer->key = key;
    timer->callback = std::move(callback);
    timer->interval = sanitized(interval);
    timer->repeat = repeat;
    timer->delay = sanitized(delay);
    timer->useDelay = timer->delay > 0;
    // A timer added by a callback carries the running pass's number, and updateTimers skips it
    // until the next pass.
    timer->addedInPass = updatingTimers_ ? pass_ : 0;
    if (target) {
        ++target->timerCount_;
    }
    timers_.push_back(std::move(timer));
    sweep();
}

void Scheduler::unschedule(const std::string& key, const Node* target) {
    if (Timer* t = findTimer(key, target)) {
        killTimer(*t);
    }
    sweep();
}

void Scheduler::unscheduleAllForTarget(const Node* target) {
    for (auto& t : timers_) {
        if (t->target == target) {
            killTimer(*t);
        }
    }
    sweep();
    if (target && target->updateScheduled_) {
        unscheduleUpdate(const_cast<Node*>(target));
    }
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const {
    return findTimer(key, target) != nullptr;
}

void Scheduler::sweep() {
    if (!updatingTimers_) {
        std::erase_if(timers_, [](const std::unique_ptr<Timer>& t) { return t->dead; });
    }
}

void Scheduler::fire(Timer& timer, float dt) {
    ++timer.fired;
    // repeat counts the extra firings: with repeat 2 the third call makes fired 3 and ends the
    // timer.
    if (timer.repeat != kRepeatForever && timer.fired > timer.repeat) {
        // The last firing: the timer is gone before its callback runs, so the callback may
        // schedule the same key again.
        killTimer(timer);
    }
    const RefPtr<Node> kept(timer.target);  // the callback may remove it from the tree
    timer.callback(dt);
}

void Scheduler::updateTimers(float dt) {
    ++pass_;
    updatingTimers_ = true;
    const double step = std::isfinite(dt) && dt > 0 ? dt : 0.0;
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& t = *timers_[i];  // unique_ptr: stays put when others are added
        if (t.dead || t.addedInPass == pass_ || waits(t.target)) {
            continue;
        }
        t.elapsed += step;
        int firings = 0;
        // With delay 1, interval 0.5 and 1.6 seconds elapsed, the delay firing leaves 0.6, the
        // loop below fires once more and 0.1 is carried over.
        if (t.useDelay) {
            if (t.elapsed < t.delay - kTolerance) {
                continue;
            }
            t.elapsed = std::max(0.0, t.elapsed - t.delay);
            t.useDelay = false;
            fire(t, static_cast<float>(t.delay));
            ++firings;
        }
        if (t.interval <= 0) {
            // A timer without an interval fires once per frame, and not again in the frame where
            // its delay ran out.
            if (firings == 0 && !t.dead) {
                fire(t, static_cast<float>(step));
            }
            t.elapsed = 0;
            continue;
        }
        while (!t.dead && t.elapsed >= t.interval - kTolerance && firings < kMaxFiringsPerFrame) {
            t.elapsed = std::max(0.0, t.elapsed - t.interval);
            fire(t, static_cast<float>(t.interval));
            ++firings;
        }
        if (firings >= kMaxFiringsPerFrame) {
            // At the limit the backlog is dropped and only the part below one interval is kept.
            t.elapsed = std::fmod(t.elapsed, t.interval);
        }
    }
    updatingTimers_ = false;
    sweep();
}

void Scheduler::clear() {
    for (auto& t : timers_) {
        killTimer(*t);
    }
    sweep();
    for (std::vector<Hook>* list : {&hooks_, &pendingHooks_}) {
        for (Hook& h : *list) {
            if (h.target) {
                h.target->updateScheduled_ = false;
            }
        }
        // During updateHooks the list is being walked by index, so its entries are only marked;
        // that pass removes them at its end.
        if (!updatingHooks_) {
            list->clear();
        } else {
            for (Hook& h : *list) {
                h.dead = true, h.target = nullptr;
            }
        }
    }
}

}  // namespace engine
