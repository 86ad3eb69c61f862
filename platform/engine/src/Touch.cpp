/*
 * Turns touches, wheel turns and key names into calls on registered listeners. dispatchTouches()
 * keeps one Touch for each live id in active_ and passes the phase to deliver(), which offers
 * every touch to the one-by-one listeners in order and hands those not swallowed to the
 * all-at-once listeners as a group. orderedListeners() sets that order: negative fixed priorities,
 * then scene nodes from the topmost down, then positive priorities. A one-by-one listener that
 * accepts a touch at Began claims it, and only claimed touches bring it the later phases.
 */
#include "engine/Touch.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Keyboard.h"
#include "engine/Node.h"

namespace engine {

namespace {

// Held through a dispatch: a callback may remove any listener, its own included.
template <class Ordered>
std::vector<RefPtr<EventListener>> heldListeners(const std::vector<Ordered>& ordered) {
    std::vector<RefPtr<EventListener>> held;
    held.reserve(ordered.size());
    for (const Ordered& o : ordered) {
        // The ordered entries carry plain pointers; these references keep them valid until the
        // dispatch is over.
        held.emplace_back(o.listener);
    }
    return held;
}

}  // namespace

void Touch::setTouchInfo(int id, Vec2 location) {
    id_ = id;
    // All three start equal, so a new touch has no travel yet.
    location_ = previous_ = start_ = location;
}

Vec2 Touch::getLocationInView() const {
    // Flips the vertical axis: in a window 640 high, y 100 becomes 540.
    return {location_.x, Director::instance().getWinSize().height - location_.y};
}

void Touch::moveTo(Vec2 location) {
    previous_ = location_;
    location_ = location;
}

// The pool's reference goes at its next drain, so the caller must register or retain the listener
// before then.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

bool EventListenerTouchOneByOne::claims(const Touch* touch) const {
    return std::find(claimed_.begin(), claimed_.end(), touch) != claimed_.end();
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    auto* l = new EventListenerTouchAllAtOnce();
    l->autorelease();
    return l;
}

// ---- dispatcher ----

EventDispatcher::~EventDispatcher() {
    // Goes through the normal removal, so nodes get their counts back and a listener held
    // elsewhere can be registered again.
    removeAllEventListeners();
}

// A listener is registered at most once; a second call is ignored until it has been removed. The
// node's listenerCount_ goes up here and down in removeEventListener(), and the version bump makes
// the cached orders stale.
void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->registered_) {
        return;
    }
    listener->registered_ = true;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->order_ = nextOrder_++;
    ++listenersVersion_;
    ++node->listenerCount_;
    listeners_.emplace_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->registered_) {
        return;
    }
    listener->registered_ = true;
    listener->node_ = nullptr;
    // Zero is stored as 1, which places the listener after the scene nodes along with the other
    // positive priorities.
    listener->fixedPriority_ = priority == 0 ? 1 : priority;
    listener->order_ = nextOrder_++;
    ++listenersVersion_;
    listeners_.emplace_back(listener);
}

// Does nothing for a listener that is not registered, so it may be called twice. The node's count
// is lowered while node_ still points to it.
void EventDispatcher::removeEventListener(EventListener* listener) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) {
        return;
    }
    const RefPtr<EventListener> removed = std::move(*it);  // let go of once it is unregistered
    listeners_.erase(it);
    ++listenersVersion_;
    listener->registered_ = false;
    if (listener->node_) {
        --listener->node_->listenerCount_;
    }
    listener->node_ = nullptr;
    if (auto* one = dynamic_cast<EventListenerTouchOneByOne*>(listener)) {
        // Old claims must not survive, or a listener registered again would be taken as the owner
        // of touches it had before.
        one->claimed_.clear();
    }
}

void EventDispatcher::removeEventListenersForNode(Node* node) {
    // Held until all are gone: letting go of one may let go of what another one keeps alive.
    std::vector<RefPtr<EventListener>> doomed;
    // Collected first because removeEventListener() erases from listeners_, which would break this
    // loop.
    for (const RefPtr<EventListener>& l : listeners_) {
        if (l->node_ == node) {
            doomed.push_back(l);
        }
    }
    for (EventListener* l : doomed) {
        removeEventListener(l);
    }
}

void EventDispatcher::removeAllEventListeners() {
    while (!listeners_.empty()) {
        // Letting go of one listener may remove others, so the loop looks at the list afresh on
        // each turn.
        removeEventListener(listeners_.back());
    }
    // Live touches are dropped without a Cancelled call, as no listener is left to hear it.
    active_.clear();
}

namespace {

// Where a node is drawn among the others, as Node::visit walks them: the (z order, arrival) of
// each child on the way down from the root, then (0, 0) for the node itself, which falls after
// its children below z 0 and before the rest (arrivals count from 1). Comparing two keys
// compares their drawing order, so no walk over the whole scene is needed. False for a node
// outside the scene.
using DrawKey = std::vector<std::pair<int, uint64_t>>;

}  // namespace

// Walks up from the node and then reverses. A node with z 2 and arrival 5, inside a child of the
// root with z 0 and arrival 1, gets (0,1), (2,5), (0,0). Its parent has (0,1), (0,0), which is
// smaller, so the node counts as drawn later. The root itself gets just (0,0).
bool EventDispatcher::drawKeyOf(const Node* node, const Node* sceneRoot,
                                std::vector<std::pair<int, uint64_t>>& key) {
    key.clear();
    key.emplace_back(0, 0);
    for (const Node* n = node; n != sceneRoot; n = n->getParent()) {
        if (n->getParent() == nullptr) {
            return false;
        }
        key.emplace_back(n->getLocalZOrder(), n->orderOfArrival_);
    }
    std::reverse(key.begin(), key.end());
    return true;
}

// Whatever is neither one-by-one nor keyboard counts as all-at-once, and deliver() casts on the
// strength of this. A new listener class needs its own case here.
EventDispatcher::Kind EventDispatcher::kindOf(const EventListener* listener) {
    if (dynamic_cast<const EventListenerTouchOneByOne*>(listener) != nullptr) {
        return Kind::OneByOne;
    }
    if (dynamic_cast<const EventListenerKeyboard*>(listener) != nullptr) {
        return Kind::Keyboard;
    }
    return Kind::AllAtOnce;
}

// Returns the listeners of one kind in the order they are to be offered an event. The sorted order
// is cached for each kind and rebuilt when the scene graph, the listeners or the root change.
std::vector<EventDispatcher::Ordered> EventDispatcher::orderedListeners(Node* sceneRoot, Kind kind) const {
    // The order changes only with the scene graph or the listeners: a touch in a scene of many
    // thousands of nodes costs no sort while neither changed.
    ListenerOrder& cache = orderCache_[static_cast<size_t>(kind)];
    if (!cache.valid || cache.graphVersion != Node::sceneGraphVersion() ||
        cache.listenersVersion != listenersVersion_ || cache.root != sceneRoot) {
        cache.ordered.clear();
        std::vector<DrawKey> keys;
        for (EventListener* l : listeners_) {
            if (kindOf(l) != kind) {
                continue;
            }
            if (l->node_) {
                DrawKey key;
                // Nodes outside the scene come after every node in it.
                const bool inScene = sceneRoot && drawKeyOf(l->node_, sceneRoot, key);
                cache.ordered.push_back({l, 1, inScene ? 0 : 1});
                keys.push_back(std::move(key));
            } else {
                cache.ordered.push_back({l, l->fixedPriority_ < 0 ? 0 : 2, l->fixedPriority_});
                keys.emplace_back();
            }
        }
        // Indices are sorted instead of the entries, so that each entry and its draw key, kept in
        // two vectors, stay matched.
        std::vector<size_t> index(cache.ordered.size());
        for (size_t i = 0; i < index.size(); ++i) {
            index[i] = i;
        }
        const std::vector<Ordered>& all = cache.ordered;
        std::stable_sort(index.begin(), index.end(), [&](size_t x, size_t y) {
            const Ordered& a = all[x];
            const Ordered& b = all[y];
            // Bands are 0 for negative priorities, 1 for nodes and 2 for positive ones: -5, -1,
            // the nodes, 1, 3 are offered in that order. Within the node band, rank puts those
            // outside the scene last.
            if (a.band != b.band) {
                return a.band < b.band;
            }
            if (a.rank != b.rank) {
                return a.rank < b.rank;
            }
            if (a.band == 1 && keys[x] != keys[y]) {
                return keys[y] < keys[x];  // drawn later = on top = offered first
            }
            return a.listener->order_ > b.listener->order_;  // the newer listener of a node first
        });
        std::vector<Ordered> sorted;
        sorted.reserve(index.size());
        for (size_t i : index) {
            sorted.push_back(all[i]);
        }
        // Replaced only now, because all refers to this vector and is read up to the last entry.
        cache.ordered = std::move(sorted);
        cache.graphVersion = Node::sceneGraphVersion();
        cache.listenersVersion = listenersVersion_;
        cache.root = sceneRoot;
        cache.valid = true;
    }
    // Whether a listener takes part is asked afresh each time: it is no part of the order.
    std::vector<Ordered> result;
    result.reserve(cache.ordered.size());
    for (const Ordered& o : cache.ordered) {
        if (o.listener->enabled_ && (!o.listener->node_ || o.listener->node_->isActive())) {
            result.push_back(o);
        }
    }
    return result;
}

// Began makes a new Touch; the other phases look up the live one by id, and input for an unknown
// id is dropped. Ended and cancelled touches are forgotten only after delivery, since the claims
// decide who hears about the end.
void EventDispatcher::dispatchTouches(TouchPhase phase, const std::vector<TouchInput>& inputs,
                                      Node* sceneRoot) {
    std::vector<Touch*> touches;
    for (const TouchInput& in : inputs) {
        auto it = std::find_if(active_.begin(), active_.end(),
                               [&](const RefPtr<Touch>& t) { return t->getId() == in.id; });
        if (phase == TouchPhase::Began) {
            if (it != active_.end()) {
                // The host lost the end of an earlier touch with this id: close it first.
                const RefPtr<Touch> stale = *it;
                // Callbacks run here and may change active_, so the iterator is not used again;
                // stale keeps the old touch alive until it is forgotten.
                deliver(TouchPhase::Cancelled, {stale.get()}, sceneRoot);
                forgetTouch(stale);
            }
            active_.push_back(adopt(new Touch()));
            Touch* t = active_.back();
            t->setTouchInfo(in.id, in.location);
            t->setTime(in.time);
            touches.push_back(t);
        } else if (it != active_.end()) {
            (*it)->moveTo(in.location);
            (*it)->setTime(in.time);
            touches.push_back(*it);
        }
    }
    if (touches.empty()) {
        return;
    }
    // Held through the callbacks and after the dispatcher forgets the ended ones.
    const std::vector<RefPtr<Touch>> held(touches.begin(), touches.end());
    deliver(phase, touches, sceneRoot);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (Touch* t : touches) {
            forgetTouch(t);
        }
    }
}

// Strips the touch from every listener's claims, also from those that were not called at the end.
// Claims are plain pointers, and a later Touch could get the same address. The caller must hold a
// reference, because erasing from active_ may drop the last other one.
void EventDispatcher::forgetTouch(Touch* touch) {
    for (const RefPtr<EventListener>& l : listeners_) {
        if (auto* one = dynamic_cast<EventListenerTouchOneByOne*>(l.get())) {
            std::erase(one->claimed_, touch);
        }
    }
    const auto it = std::find(active_.begin(), active_.end(), touch);
    if (it != active_.end()) {
        active_.erase(it);
    }
}

void EventDispatcher::cancelAllTouches(Node* sceneRoot) {
    if (active_.empty()) {
        return;
    }
    // A copy, since callbacks and forgetTouch() change active_ on the way.
    const std::vector<RefPtr<Touch>> held = active_;
    const std::vector<Touch*> touches(held.begin(), held.end());
    deliver(TouchPhase::Cancelled, touches, sceneRoot);
    for (Touch* t : touches) {
        forgetTouch(t);
    }
}

void EventDispatcher::deliver(TouchPhase phase, const std::vector<Touch*>& touches, Node* sceneRoot) {
    // One-by-one listeners first, each touch on its own.
    std::vector<Touch*> left;
    const std::vector<Ordered> ones = orderedListeners(sceneRoot, Kind::OneByOne);
    const std::vector<RefPtr<EventListener>> heldOnes = heldListeners(ones);
    for (Touch* touch : touches) {
        bool swallowed = false;
        for (const Ordered& o : ones) {
            auto* l = static_cast<EventListenerTouchOneByOne*>(o.listener);
            // Asked again right before each call, because an earlier callback may have removed or
            // disabled this listener or taken its node out.
            if (!offered(l)) {
                continue;
            }
            // A fresh event for each listener, so the target and the stop flag belong to that call
            // alone.
            Event event(phase);
            event.currentTarget_ = l->node_;
            bool claimedNow = false;
            if (phase == TouchPhase::Began) {
                // A listener that removed itself inside its own callback gets no claim, even if it
                // returned true.
                if (l->onTouchBegan && l->onTouchBegan(touch, &event) && l->registered_) {
                    l->claimed_.push_back(touch);
                    claimedNow = true;
                }
            } else if (l->claims(touch)) {
                claimedNow = true;
                if (phase == TouchPhase::Moved && l->onTouchMoved) {
                    l->onTouchMoved(touch, &event);
                } else if (phase == TouchPhase::Ended && l->onTouchEnded) {
                    l->onTouchEnded(touch, &event);
                } else if (phase == TouchPhase::Cancelled && l->onTouchCancelled) {
                    l->onTouchCancelled(touch, &event);
                }
                if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
                    // Dropped after the callback, so the listener still counts as the owner while
                    // it handles the end.
                    std::erase(l->claimed_, touch);
                }
            }
            // Holds in every phase: a touch claimed by a swallowing listener stays hidden from
            // those after it while it moves and ends too. A claim without swallowing lets later
            // listeners claim the same touch.
            if ((claimedNow && l->swallow_) || event.isStopped()) {
                swallowed = true;
                break;
            }
        }
        if (!swallowed) {
            // With two touches of which one is swallowed, the all-at-once listeners get a list
            // holding just the other.
            left.push_back(touch);
        }
    }
    if (left.empty()) {
        return;
    }

    // Ordered only now, so listeners added or removed by the one-by-one callbacks are taken into
    // account.
    const std::vector<Ordered> alls = orderedListeners(sceneRoot, Kind::AllAtOnce);
    const std::vector<RefPtr<EventListener>> heldAlls = heldListeners(alls);
    for (const Ordered& o : alls) {
        auto* l = static_cast<EventListenerTouchAllAtOnce*>(o.listener);
        if (!offered(l)) {
            continue;
        }
        Event event(phase);
        event.currentTarget_ = l->node_;
        switch (phase) {
            case TouchPhase::Began:
                if (l->onTouchesBegan) {
                    l->onTouchesBegan(left, &event);
                }
                break;
            case TouchPhase::Moved:
                if (l->onTouchesMoved) {
                    l->onTouchesMoved(left, &event);
                }
                break;
            case TouchPhase::Ended:
                if (l->onTouchesEnded) {
                    l->onTouchesEnded(left, &event);
                }
                break;
            case TouchPhase::Cancelled:
                if (l->onTouchesCancelled) {
                    l->onTouchesCancelled(left, &event);
                }
                break;
        }
        if (event.isStopped()) {
            break;
        }
    }
}

bool EventDispatcher::offered(const EventListener* listener) {
    return listener->registered_ && listener->enabled_ && (!listener->node_ || listener->node_->isActive());
}

// Offers the key until a callback returns true, and tells the caller whether one did. A listener
// without a callback for this direction is passed over.
bool EventDispatcher::dispatchKey(const std::string& name, bool pressed, Node* sceneRoot) {
    const std::vector<Ordered> keyboards = orderedListeners(sceneRoot, Kind::Keyboard);
    const std::vector<RefPtr<EventListener>> held = heldListeners(keyboards);
    bool used = false;
    for (const Ordered& o : keyboards) {
        auto* l = static_cast<EventListenerKeyboard*>(o.listener);
        if (!offered(l)) {
            continue;
        }
        const auto& callback = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (callback && callback(name)) {
            used = true;
            break;
        }
    }
    return used;
}

// The wheel goes to the one-by-one listeners in touch order but needs no claim. The first onWheel
// that returns true ends the search, so a view on top scrolls before one beneath it.
bool EventDispatcher::dispatchWheel(Vec2 location, float lines, Node* sceneRoot) {
    const std::vector<Ordered> ones = orderedListeners(sceneRoot, Kind::OneByOne);
    const std::vector<RefPtr<EventListener>> held = heldListeners(ones);
    for (const Ordered& o : ones) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(o.listener);
        if (!offered(l)) {
            continue;
        }
        if (l->onWheel && l->onWheel(location, lines)) {
            return true;
        }
    }
    return false;
}

}  // namespace engine
