/*
 * Keeps a tree of nodes and carries position, colour, opacity and life-cycle calls down through
 * it. A parent holds counted references to its children, while a child points back with a plain
 * pointer that is cleared on removal or when the parent dies. Setters only mark cached transforms
 * dirty; visit() brings them up to date as it walks the tree and draws. Actions, timers and
 * listeners are kept by the Director's managers, which a node calls with itself as the target.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Scene.h"

namespace engine {

namespace {

// One rising counter for all nodes. It orders siblings of equal z by when they were added or last
// reordered.
uint64_t nextArrival = 1;

// Rounds to nearest, and 255 changes nothing: 200 x 255 + 127 is 51127, and 51127 / 255 = 200.
// visit() relies on this when it passes 255 to children.
uint8_t multiply(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

Color3B multiply(Color3B a, Color3B b) {
    return {multiply(a.r, b.r), multiply(a.g, b.g), multiply(a.b, b.b)};
}

// Calls f on each child, keeping each alive during its call; children removed meanwhile are
// simply not visited again.
template <class F>
void forEachChildSafely(const std::vector<RefPtr<Node>>& children, F f) {
    // Goes by index and reads size() afresh each time, because f may add children and make the
    // vector reallocate, which would invalidate iterators.
    for (std::size_t i = 0; i < children.size(); ++i) {
        const RefPtr<Node> child = children[i];
        f(child.get());
    }
}

}  // namespace

// Shared by all nodes. It goes up when a child is inserted, detached or reordered, or when a node
// dies with children; moving or hiding a node leaves it alone.
uint64_t Node::graphVersion_ = 0;

Node::Node() = default;

Node::~Node() {
    // Children may outlive this node through other references, so their plain back pointers must
    // be cleared first. No exit or cleanup hook runs here.
    for (const RefPtr<Node>& child : children_) {
        child->parent_ = nullptr;
    }
    if (!children_.empty()) {
        ++graphVersion_;
    }
    children_.clear();
    Director& director = Director::instance();
    // The slot, flag and counts spare a node without actions, timers or listeners the calls to the
    // managers.
    if (actionSlot_ >= 0) {
        director.getActionManager().removeAllActionsFromTarget(this);
    }
    if (updateScheduled_) {
        director.getScheduler().unscheduleUpdate(this);
    }
    if (timerCount_ > 0) {
        director.getScheduler().unscheduleAllForTarget(this);
    }
    if (listenerCount_ > 0) {
        director.getEventDispatcher().removeEventListenersForNode(this);
    }
}

// ---- transform ----

void Node::setPosition(Vec2 position) {
    // An equal value keeps the caches. Otherwise transformDirty_ asks for a new toParent_ and
    // worldDirty_ makes visit() compute a new world_; descendants need no marking, since visit()
    // tells them that their parent moved. The other transform setters work the same way.
    if (position_ == position) {
        return;
    }
    position_ = position;
    transformDirty_ = worldDirty_ = true;
}

void Node::setAnchorPoint(Vec2 anchor) {
    if (anchorPoint_ == anchor) {
        return;
    }
    anchorPoint_ = anchor;
    transformDirty_ = worldDirty_ = true;
}

Vec2 Node::getAnchorPointInPoints() const {
    // Read through the getter, because a label may have to render its text before its size is
    // known.
    const Size size = getContentSize();
    return {anchorPoint_.x * size.width, anchorPoint_.y * size.height};
}

void Node::setContentSize(Size size) {
    if (contentSize_ == size) {
        return;
    }
    // The size counts as part of the transform because the anchor is a fraction of it.
    contentSize_ = size;
    transformDirty_ = worldDirty_ = true;
}

void Node::setScale(float scale) {
    setScale(scale, scale);
}

void Node::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Node::setScaleX(float scaleX) {
    if (scaleX_ == scaleX) {
        return;
    }
    scaleX_ = scaleX;
    transformDirty_ = worldDirty_ = true;
}

void Node::setScaleY(float scaleY) {
    if (scaleY_ == scaleY) {
        return;
    }
    scaleY_ = scaleY;
    transformDirty_ = worldDirty_ = true;
}

void Node::setRotation(float degrees) {
    if (rotation_ == degrees) {
        return;
    }
    rotation_ = degrees;
    transformDirty_ = worldDirty_ = true;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignoreAnchor_ == ignore) {
        return;
    }
    ignoreAnchor_ = ignore;
    transformDirty_ = worldDirty_ = true;
}

// Returns a reference to the cached matrix, so its contents change when the matrix is next
// recomputed.
const AffineTransform& Node::getNodeToParentTransform() const {
    if (!transformDirty_) {
        return toParent_;
    }
    const Vec2 anchor = getAnchorPointInPoints();
    float cosA = 1, sinA = 0;
    if (rotation_ != 0) {
        // Clockwise degrees: a mathematical (counter-clockwise) angle of -rotation.
        const double radians = -static_cast<double>(rotation_) * std::numbers::pi / 180.0;
        cosA = static_cast<float>(std::cos(radians));
        sinA = static_cast<float>(std::sin(radians));
    }
    AffineTransform m;
    m.a = cosA * scaleX_;
    m.b = sinA * scaleX_;
    m.c = -sinA * scaleY_;
    m.d = cosA * scaleY_;
    // The point where the anchor lands in the parent; scale and rotation turn about it. With size
    // 100 x 40, anchor (0.5, 0.5), scale 2 and position (300, 200), the anchor is (50, 20) and the
    // translation is (200, 160). If the anchor is ignored, the origin becomes (350, 220) and the
    // translation (250, 180); at scale 1 without rotation the node's corner would then sit exactly
    // on its position.
    const Vec2 origin = ignoreAnchor_ ? position_ + anchor : position_;
    m.tx = origin.x - (m.a * anchor.x + m.c * anchor.y);
    m.ty = origin.y - (m.b * anchor.x + m.d * anchor.y);
    toParent_ = m;
    transformDirty_ = false;
    return toParent_;
}

AffineTransform Node::getNodeToWorldTransform() const {
    // Built from the parents' matrices and not from world_, which is only as fresh as the last
    // visit().
    AffineTransform m = getNodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) {
        m = p->getNodeToParentTransform() * m;
    }
    return m;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
    const Size size = getContentSize();
    return getNodeToParentTransform().apply(Rect{0, 0, size.width, size.height});
}

// ---- opacity and colour ----

uint8_t Node::getDisplayedOpacity() const {
    // The walk stops at the first ancestor that does not cascade, so nothing above it counts
    // either. A node at 128 under a cascading parent at 128 shows at 64. This matches what visit()
    // hands down.
    uint8_t result = opacity_;
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) {
        result = multiply(result, p->opacity_);
    }
    return result;
}

Color3B Node::getDisplayedColor() const {
    Color3B result = color_;
    for (const Node* p = parent_; p && p->cascadeColor_; p = p->parent_) {
        result = multiply(result, p->color_);
    }
    return result;
}

// ---- tree ----

void Node::addChild(Node* child) {
    if (child) {
        addChild(child, child->localZOrder_, child->tag_);
    }
}

void Node::addChild(Node* child, int localZOrder) {
    if (child) {
        addChild(child, localZOrder, child->tag_);
    }
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) {
        return;
    }
    child->setName(name);
    addChild(child, localZOrder, child->tag_);
}

// The other overloads end up here. A child that already has a parent is silently refused, so it
// must be removed from the old one before it can be added to another.
void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child || child->parent_ || child == this) {
        return;
    }
    for (const Node* p = parent_; p; p = p->parent_) {
        if (p == child) {
            return;  // would make a cycle
        }
    }
    child->parent_ = this;
    child->tag_ = tag;
    insertChild(child, localZOrder);
    if (running_) {
        const RefPtr<Node> entering(child);  // its onEnter may remove it again
        child->onEnter();
        // While this node's own transition is still running the child is not told yet; it hears
        // when onEnterTransitionDidFinish() reaches this node.
        if (transitionFinished_ && child->parent_ == this) {
            child->onEnterTransitionDidFinish();
        }
    }
}

void Node::insertChild(Node* child, int localZOrder) {
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = nextArrival++;
    // The child's own matrix may still be right, but its world matrix belongs to another place in
    // the tree.
    child->worldDirty_ = true;
    child->culled_ = false;  // only the scroll view that holds a node culls it
    // Comparing with the last child is enough, as a new child has the highest arrival number.
    // After z values 0, 0, 5, adding another 5 keeps the order, while adding 3 calls for a sort.
    if (!children_.empty() && children_.back()->localZOrder_ > localZOrder) {
        childrenSorted_ = false;
    }
    children_.emplace_back(child);
    ++graphVersion_;
}

// If several children share the tag, the first in the current order of children_ wins, and sorting
// by z can change which one that is.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : children_) {
        if (child->tag_ == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : children_) {
        if (child->name_ == name) {
            return child;
        }
    }
    return nullptr;
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) {
        return;
    }
    const auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
        detachChild(static_cast<std::size_t>(it - children_.begin()), cleanup);
    }
}

// The hooks run while parent_ is still set, so they can reach the parent and the scene. Without
// cleanup the node's actions and timers are not removed.
void Node::detachChild(std::size_t index, bool cleanup) {
    const RefPtr<Node> child = children_[index];  // alive through its exit and cleanup
    if (child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    // The exit hooks may have changed the children; find the child again.
    const auto it = std::find(children_.begin(), children_.end(), child);
    // If a hook has already removed the child, there is nothing left to unlink or to count.
    if (it != children_.end()) {
        children_.erase(it);
        ++graphVersion_;
        child->parent_ = nullptr;
    }
}

void Node::removeChildByTag(int tag, bool cleanup) {
    removeChild(getChildByTag(tag), cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Taking the last child moves no others, and testing the vector itself each time also catches
    // children that a hook adds or removes.
    while (!children_.empty()) {
        detachChild(children_.size() - 1, cleanup);
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) {
        // This may drop the last reference to the node, so no member may be touched afterwards.
        parent_->removeChild(this, cleanup);
    }
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->parent_ != this) {
        return;
    }
    child->localZOrder_ = localZOrder;
    // Even with the same z the child moves behind its equals in the list, and so is drawn after
    // them: with A, B, C all at 0, reordering A gives B, C, A.
    child->orderOfArrival_ = nextArrival++;
    childrenSorted_ = false;
    ++graphVersion_;
}

void Node::setLocalZOrder(int localZOrder) {
    if (parent_) {
        // The parent must learn of the change to sort again. Without a parent the value is just
        // stored, and addChild(child) uses it later.
        parent_->reorderChild(this, localZOrder);
    } else {
        localZOrder_ = localZOrder;
    }
}

Scene* Node::getScene() const {
    const Node* root = this;
    while (root->parent_) {
        root = root->parent_;
    }
    // Null if the topmost node is not a Scene, as in a tree that has not been attached to one.
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::sortChildrenIfNeeded() {
    if (childrenSorted_) {
        return;
    }
    // std::sort does not keep equal elements in order, so the arrival number, which no two
    // siblings share, decides between them.
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->localZOrder_ != b->localZOrder_ ? a->localZOrder_ < b->localZOrder_
                                                  : a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenSorted_ = true;
}

// ---- life in the scene ----

void Node::onEnter() {
    // Set before the children are visited, so a child added by one of their hooks is entered by
    // addChild() at once; the running_ test below then keeps it from entering twice.
    running_ = true;
    transitionFinished_ = false;
    forEachChildSafely(children_, [](Node* c) {
        if (!c->running_) {
            c->onEnter();
        }
    });
}

void Node::onEnterTransitionDidFinish() {
    transitionFinished_ = true;
    forEachChildSafely(children_, [](Node* c) {
        if (!c->transitionFinished_) {  // a child added meanwhile has been told already
            c->onEnterTransitionDidFinish();
        }
    });
}

void Node::onExitTransitionDidStart() {
    forEachChildSafely(children_, [](Node* c) { c->onExitTransitionDidStart(); });
}

void Node::onExit() {
    // Cleared first, so a child added from an exit hook is not entered.
    running_ = false;
    transitionFinished_ = false;
    forEachChildSafely(children_, [](Node* c) {
        if (c->running_) {
            c->onExit();
        }
    });
}

// Stops actions and timers in the whole subtree; event listeners are left in place.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    unscheduleUpdate();
    forEachChildSafely(children_, [](Node* c) { c->cleanup(); });
}

void Node::pause() {
    // Changes this node's flag only, not those of its children.
    paused_ = true;
}

void Node::resume() {
    paused_ = false;
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    if (action) {
        Director::instance().getActionManager().addAction(action, this);
    }
    return action;
}

void Node::stopAllActions() {
    if (actionSlot_ >= 0) {
        Director::instance().getActionManager().removeAllActionsFromTarget(this);
    }
}

void Node::stopAction(Action* action) {
    // An action that runs on another node is left alone.
    if (action && action->getTarget() == this) {
        Director::instance().getActionManager().removeAction(action);
    }
}

void Node::stopActionByTag(int tag) {
    Director::instance().getActionManager().removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    Director::instance().getActionManager().removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::instance().getActionManager().getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const {
    return Director::instance().getActionManager().numberOfRunningActionsInTarget(this);
}

// ---- timers ----

void Node::scheduleUpdateWithPriority(int priority) {
    Director::instance().getScheduler().scheduleUpdate(this, priority);
}

void Node::unscheduleUpdate() {
    if (updateScheduled_) {
        Director::instance().getScheduler().unscheduleUpdate(this);
    }
}

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, const std::string& key) {
    schedule(std::move(callback), 0, kRepeatForever, 0, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    schedule(std::move(callback), interval, kRepeatForever, 0, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    Director::instance().getScheduler().schedule(std::move(callback), this, interval, repeat, delay, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    schedule(std::move(callback), 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    Director::instance().getScheduler().unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    if (timerCount_ > 0) {
        Director::instance().getScheduler().unscheduleAllForTarget(this);
    }
}

bool Node::isScheduled(const std::string& key) const {
    return Director::instance().getScheduler().isScheduled(key, this);
}

// ---- drawing ----

void Node::visit(Renderer& renderer, const DrawState& parent, bool parentMoved) {
    // A hidden or culled node hides its whole subtree, since the children are not visited either.
    if (!visible_ || culled_) {
        if (parentMoved) {
            worldDirty_ = true;  // catch up when shown again
        }
        return;
    }
    // Handed on to the children, whose world matrices depend on this one even if they have not
    // moved themselves.
    const bool moved = parentMoved || worldDirty_;
    if (moved) {
        world_ = parent.world * getNodeToParentTransform();
    }
    worldDirty_ = false;

    const DrawState mine{world_, multiply(color_, parent.displayedColor),
                         multiply(opacity_, parent.displayedOpacity)};
    // Without cascading, the children start afresh from white and 255. With opacity 128 under a
    // displayed 128, this node is drawn at 64, and its children receive either 64 or 255.
    const DrawState forChildren{world_, cascadeColor_ ? mine.displayedColor : Color3B::white(),
                                cascadeOpacity_ ? mine.displayedOpacity : uint8_t{255}};
    // Must come before the loops, as the first one stops at the first child whose z is not
    // negative.
    sortChildrenIfNeeded();
    std::size_t i = 0;
    // Read once for both loops, so nothing called while drawing may add or remove children of this
    // node.
    const std::size_t n = children_.size();
    // Negative z lies behind the node's own drawing and the rest in front: with z values -2, -1,
    // 0, 3 the node itself is drawn third.
    for (; i < n && children_[i]->localZOrder_ < 0; ++i) {
        children_[i]->visit(renderer, forChildren, moved);
    }
    draw(renderer, mine);
    for (; i < n; ++i) {
        children_[i]->visit(renderer, forChildren, moved);
    }
}

void Node::draw(Renderer&, const DrawState&) {}

bool Node::isWorldPointUnclipped(Vec2 worldPoint) const {
    // Starts at the parent, so the node's own clip area is not tested. A node without a parent
    // counts as unclipped.
    for (const Node* p = parent_; p; p = p->parent_) {
        if (!p->clipContains(worldPoint)) {
            return false;
        }
    }
    return true;
}

// Looks at the visible flags of the node and its ancestors, not at culling, so a culled node still
// counts as visible.
bool Node::isVisibleInTree() const {
    for (const Node* p = this; p; p = p->parent_) {
        if (!p->visible_) {
            return false;
        }
    }
    return true;
}

}  // namespace engine
