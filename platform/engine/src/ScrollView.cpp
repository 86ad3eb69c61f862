/*
 * Scrolls content by moving an inner container behind a clip the size of the view, and builds a
 * list of rows on top of that. A touch taken in onTouchBegan() starts as a press, turns into a
 * drag once it travels past dragThreshold_, and on release leaves a velocity that update() spends
 * as a glide or a spring-back. The fields touch_, dragging_, catching_ and settling_ tell which
 * stage is running, and update() moves nothing while a finger is held. The list lays its rows out
 * from the top down and turns the press hooks into PressStarted and Selected events.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

namespace engine {

namespace {

// How the view moves once the finger lets go.
constexpr float kFrictionPerSecond = 3.0f;  // glide speed falls by e^-3 each second
// At 60 updates a second each one takes back 12/60, a fifth of the overshoot that is left.
constexpr float kSpringPerSecond = 12.0f;   // share of the overshoot taken back per second
constexpr float kStopSpeed = 8.0f;          // units per second below which a glide stops
constexpr float kOvershootDrag = 0.5f;      // a finger past an end moves the content half as far
constexpr double kVelocityWindow = 0.1;     // seconds of movement that make the release speed
constexpr float kWheelLine = 40.0f;         // design units a wheel notch scrolls
constexpr float kCatchSpeed = 60.0f;        // a view gliding faster is stopped, not pressed
// Far above the inner container's z 0, so that the bar is drawn over the content.
constexpr int kBarZOrder = 1 << 20;

}  // namespace

ScrollView::~ScrollView() = default;

bool ScrollView::init() {
    setAnchorPoint({0, 0});
    inner_ = Node::create();
    // Node::addChild is named outright: inner_ is already set, so the view's own addChild() would
    // add the container to itself. The bar needs the same, or it would scroll with the content.
    Node::addChild(inner_, 0, kInvalidTag);
    bar_ = Sprite::createPlain(Rect{0, 0, 1, 1});
    bar_->setAnchorPoint({0.5f, 0});
    bar_->setVisible(false);
    Node::addChild(bar_, kBarZOrder, kInvalidTag);

    listener_ = listenTouchesOneByOne(this, true);
    listener_->onWheel = [this](Vec2 location, float lines) { return onWheel(location, lines); };
    return true;
}

// Returns true even when the content is already at an end, so the dispatcher offers that turn to
// no other listener.
bool ScrollView::onWheel(Vec2 world, float lines) {
    if (touch_ || !isVisibleInTree() || !clipContains(world) || !isWorldPointUnclipped(world)) {
        return false;
    }
    // Turning the wheel away from the player shows what lies above, as on every desktop; the
    // wheel never stretches the content past an end.
    const Vec2 mask = axisMask();
    // Positions run from minOffset() at the top to 0 at the bottom, so one line of +1 gives a step
    // of -40, toward the top.
    const float step = -lines * kWheelLine;
    const Vec2 delta = mask.y > 0 ? Vec2{0, step} : Vec2{step, 0};
    velocity_ = {};
    settling_ = false;
    // The inner clamp drops any overshoot first, so the whole step counts: in long content, from
    // 30 past the end at 0, a step of -40 ends at -40 and not at -10.
    inner_->setPosition(clampToBounds(clampToBounds(inner_->getPosition()) + delta));
    return true;
}

void ScrollView::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// Lets go of a held touch before the node leaves. Only a plain press is cancelled: a drag has
// already ended its press, and a catch never began one.
void ScrollView::onExit() {
    if (touch_) {
        touch_ = nullptr;
        if (!dragging_ && !std::exchange(catching_, false)) {
            pressCancelled();
        }
        dragging_ = false;
    }
    Node::onExit();
}

// ---- geometry ----

void ScrollView::setContentSize(Size size) {
    // Applies the inner size again, since the container must stay at least as large as the view.
    // This also jumps to the top. Before init() there is no container to size.
    Node::setContentSize(size);
    if (inner_) {
        setInnerContainerSize(inner_->getContentSize());
    }
}

void ScrollView::setInnerContainerSize(Size size) {
    const Size view = getContentSize();
    inner_->setContentSize({std::max(size.width, view.width), std::max(size.height, view.height)});
    jumpToTop();
}

Size ScrollView::getInnerContainerSize() const {
    return inner_->getContentSize();
}

// Takes the position as given, without a clamp, and leaves a running glide to go on from there.
void ScrollView::setInnerContainerPosition(Vec2 position) {
    inner_->setPosition(position);
}

Vec2 ScrollView::getInnerContainerPosition() const {
    return inner_->getPosition();
}

// The lowest position of the container, which shows the top of the content: a view 300 high over
// 1000 of content gives -700. The cap at 0 keeps this from exceeding maxOffset(), which std::clamp
// requires.
Vec2 ScrollView::minOffset() const {
    const Size view = getContentSize();
    const Size in = inner_->getContentSize();
    return {std::min(0.0f, view.width - in.width), std::min(0.0f, view.height - in.height)};
}

Vec2 ScrollView::maxOffset() const {
    return {0, 0};
}

Vec2 ScrollView::axisMask() const {
    switch (direction_) {
        case Direction::Vertical:
            return {0, 1};
        case Direction::Horizontal:
            return {1, 0};
        case Direction::Both:
            break;
    }
    return {1, 1};
}

Vec2 ScrollView::clampToBounds(Vec2 p) const {
    const Vec2 lo = minOffset(), hi = maxOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

// Keeps the horizontal position, only pulled back within its bounds, and ends any glide so that
// update() does not carry the content away again.
void ScrollView::jumpToTop() {
    const Vec2 lo = minOffset();
    inner_->setPosition(
        Vec2{inner_->getPositionX() < lo.x ? lo.x : std::min(0.0f, inner_->getPositionX()), lo.y});
    velocity_ = {};
    settling_ = false;
}

void ScrollView::jumpToBottom() {
    inner_->setPosition(Vec2{inner_->getPositionX(), 0});
    velocity_ = {};
    settling_ = false;
}

// ---- children go into the inner container ----

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    // Once init() has made the container, children scroll with it; before that they land on the
    // view itself.
    if (inner_) {
        inner_->addChild(child, localZOrder, tag);
    } else {
        Node::addChild(child, localZOrder, tag);
    }
}

// Children of the view itself, such as those from addToView(), are not in the container and go
// through Node.
void ScrollView::removeChild(Node* child, bool cleanup) {
    if (child && inner_ && child->getParent() == inner_) {
        inner_->removeChild(child, cleanup);
    } else {
        Node::removeChild(child, cleanup);
    }
}

// Empties the container only; the container, the bar and what addToView() added stay, as the other
// methods rely on the first two.
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    if (inner_) {
        inner_->removeAllChildrenWithCleanup(cleanup);
    }
}

// Such a child stays put while the content scrolls, but is still drawn within the view's clip.
void ScrollView::addToView(Node* child) {
    Node::addChild(child, 0, kInvalidTag);
}

// ---- touches ----

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    if (touch_ || !isVisibleInTree()) {
        return false;
    }
    const Vec2 world = touch->getLocation();
    if (!clipContains(world) || !isWorldPointUnclipped(world)) {
        return false;
    }
    // A finger that lands on a gliding view only stops it: that touch presses nothing.
    const bool catching = settling_ && velocity_.length() > kCatchSpeed;
    touch_ = touch;
    dragging_ = false;
    // Cleared only after catching has been worked out from it. settling_ stays as it is, because
    // update() waits while touch_ is set.
    velocity_ = {};
    recentMove_ = {};
    recentStart_ = lastMoveTime_ = Director::instance().getTotalTime();
    catching_ = catching;
    if (!catching) {
        pressBegan(world);
    }
    return true;
}

void ScrollView::moveBy(Vec2 delta) {
    const Vec2 mask = axisMask();
    delta = {delta.x * mask.x, delta.y * mask.y};
    Vec2 p = inner_->getPosition();
    const Vec2 lo = minOffset(), hi = maxOffset();
    const Size view = getContentSize();
    // Moves one axis. The drag is halved by where the content stood before the step: at the end 0
    // a move of 20 gives 10, but from -5 it counts in full and reaches 15. Without bounce the end
    // is a hard stop.
    auto along = [&](float pos, float d, float low, float high, float extent) {
        if (!bounce_) {
            return std::clamp(pos + d, low, high);
        }
        // Past an end the content follows the finger at half speed, at most half a view.
        if ((pos >= high && d > 0) || (pos <= low && d < 0)) {
            d *= kOvershootDrag;
        }
        return std::clamp(pos + d, low - extent / 2, high + extent / 2);
    };
    p.x = along(p.x, delta.x, lo.x, hi.x, view.width);
    p.y = along(p.y, delta.y, lo.y, hi.y, view.height);
    inner_->setPosition(p);
}

// Finds the nearest scroll view above the node, never the node itself; null when there is none.
ScrollView* ScrollView::enclosing(const Node* node) {
    for (const Node* p = node ? node->getParent() : nullptr; p; p = p->getParent()) {
        if (auto* view = dynamic_cast<ScrollView*>(const_cast<Node*>(p))) {
            return view;
        }
    }
    return nullptr;
}

// Says whether this view could take over a touch it does not hold yet. Only travel along its own
// axes counts: a vertical view sees a travel of (30, 4) as 4.
bool ScrollView::wantsToDrag(const Touch* touch) const {
    if (touch_ || !isVisibleInTree() || !isRunning()) {
        return false;
    }
    const Vec2 mask = axisMask();
    const Vec2 travel = touch->getLocation() - touch->getStartLocation();
    return Vec2{travel.x * mask.x, travel.y * mask.y}.length() > dragThreshold_;
}

// Starts straight in the drag stage, without pressBegan(), so no press hook is called for this
// touch later. It checks nothing itself; wantsToDrag() is the test that refuses while another
// touch is held.
void ScrollView::adoptTouch(Touch* touch) {
    touch_ = touch;
    dragging_ = true;
    velocity_ = {};
    recentMove_ = {};
    recentStart_ = lastMoveTime_ = Director::instance().getTotalTime();
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    if (touch != touch_) {
        return;
    }
    const Vec2 mask = axisMask();
    if (!dragging_) {
        const Vec2 travel = touch->getLocation() - touch->getStartLocation();
        if (Vec2{travel.x * mask.x, travel.y * mask.y}.length() <= dragThreshold_) {
            return;
        }
        dragging_ = true;
        // A catching touch never began a press, so there is none to turn into a drag. The exchange
        // also clears the flag for the next touch.
        if (!std::exchange(catching_, false)) {
            pressBecameDrag();
        }
    }
    const Vec2 delta = touch->getDelta();
    moveBy(delta);
    const double now = Director::instance().getTotalTime();
    // Restarts the sum from the previous move, so that distance and time still cover the same
    // stretch. With a start at 1.00 and moves at 1.05, 1.09 and 1.12, the last one drops the
    // earlier moves and counts from 1.09.
    if (now - recentStart_ > kVelocityWindow) {
        recentMove_ = {};
        recentStart_ = lastMoveTime_;
    }
    recentMove_ += Vec2{delta.x * mask.x, delta.y * mask.y};
    lastMoveTime_ = now;
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    if (touch != touch_) {
        return;
    }
    touch_ = nullptr;
    if (dragging_) {
        dragging_ = false;
        const double now = Director::instance().getTotalTime();
        // At least one frame, so a tiny span cannot blow up the speed: 10 units within a
        // millisecond count as 600 per second, not 10000.
        const double span = std::max(now - recentStart_, 1.0 / 60);
        // A finger that stood still before lifting gives no glide.
        velocity_ =
            now - lastMoveTime_ > kVelocityWindow ? Vec2{} : recentMove_ * static_cast<float>(1.0 / span);
        // Set even when the speed is zero, since content dragged past an end still has to spring
        // back.
        settling_ = true;
        return;
    }
    settling_ = true;  // in case the press interrupted a spring-back
    if (!std::exchange(catching_, false)) {
        // Comes last because the hook may run a handler that removes the view; no member is used
        // after it.
        pressEnded(touch->getLocation());
    }
}

// Like a release without a glide: the speed is dropped, but settling_ lets an overshoot spring
// back.
void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    if (touch != touch_) {
        return;
    }
    touch_ = nullptr;
    if (!dragging_ && !std::exchange(catching_, false)) {
        pressCancelled();
    }
    dragging_ = false;
    velocity_ = {};
    settling_ = true;
}

// ---- motion after release ----

void ScrollView::update(float dt) {
    if (touch_ || !settling_ || dt <= 0) {
        return;
    }
    Vec2 p = inner_->getPosition();
    const Vec2 lo = minOffset(), hi = maxOffset();
    // Moves one axis by one step, changing position and speed in place. Past an end it brakes or
    // springs back; within the bounds it glides.
    auto settleAxis = [&](float& pos, float& v, float low, float high) {
        const bool outside = pos < low || pos > high;
        if (outside) {
            if (!bounce_) {
                pos = std::clamp(pos, low, high);
                v = 0;
                return;
            }
            const float target = std::clamp(pos, low, high);
            // Moving further out: brake hard; otherwise spring back toward the end.
            if ((pos > high && v > 0) || (pos < low && v < 0)) {
                // Brakes at twice the spring rate, and below 80 units per second the speed is cut
                // to zero, so the next update starts the way back.
                v *= std::exp(-dt * kSpringPerSecond * 2);
                pos += v * dt;
                if (std::fabs(v) < kStopSpeed * 10) {
                    v = 0;
                }
                return;
            }
            v = 0;
            // An overshoot of 30 shrinks by 6 in a step of 1/60 second. The cap at 1 keeps a step
            // longer than 1/12 second from shooting past the end.
            pos += (target - pos) * std::min(1.0f, dt * kSpringPerSecond);
            // Each step takes only a share of what is left, so without this snap the end would be
            // approached ever more slowly and settling would drag on.
            if (std::fabs(target - pos) < 0.5f) {
                pos = target;
            }
            return;
        }
        if (v == 0) {
            return;
        }
        pos += v * dt;
        // Friction makes a release at 600 units per second glide about 200 units in all, roughly
        // the speed divided by 3.
        v *= std::exp(-dt * kFrictionPerSecond);
        if (std::fabs(v) < kStopSpeed) {
            v = 0;
        }
        if (!bounce_ && (pos < low || pos > high)) {
            pos = std::clamp(pos, low, high);
            v = 0;
        }
    };
    settleAxis(p.x, velocity_.x, lo.x, hi.x);
    settleAxis(p.y, velocity_.y, lo.y, hi.y);
    inner_->setPosition(p);
    const Vec2 clamped = clampToBounds(p);
    // Done only when both axes are at rest and within bounds; an axis may have no speed and still
    // be springing back.
    if (velocity_ == Vec2{} && clamped == p) {
        settling_ = false;
    }
}

// ---- drawing ----

void ScrollView::layoutScrollBar() {
    const Size view = getContentSize();
    const Size in = inner_->getContentSize();
    const bool show = scrollBar_ && direction_ != Direction::Horizontal && in.height > view.height + 0.5f;
    bar_->setVisible(show);
    if (!show) {
        return;
    }
    const float track = std::max(0.0f, view.height - 2 * scrollBarCorner_.y);
    // The bar takes the share of the track that the view takes of the content, but at least twice
    // its width, unless the track is shorter. A track of 280 for a view of 300 over 1000 gives 84.
    const float length = std::max(std::min(track, scrollBarWidth_ * 2), track * view.height / in.height);
    const float lowest = minOffset().y;  // the inner position when showing the top
    const float p = inner_->getPositionY();
    // 0 at the top and 1 at the bottom: with a lowest position of -700, standing at -350 gives
    // 0.5. The clamp holds the bar on its track during an overshoot.
    const float scrolled = lowest < 0 ? std::clamp((p - lowest) / -lowest, 0.0f, 1.0f) : 0.0f;
    const float top = view.height - scrollBarCorner_.y - scrolled * (track - length);
    bar_->setTextureRect(Rect{0, 0, scrollBarWidth_, length});
    bar_->setPosition(view.width - scrollBarCorner_.x, top - length);
    bar_->setColor(scrollBarColor_);
    bar_->setOpacity(scrollBarOpacity_);
}

void ScrollView::visit(Renderer& renderer, const DrawState& parent, bool parentMoved) {
    if (!isVisible()) {
        Node::visit(renderer, parent, parentMoved);
        return;
    }
    // The bar and the culling follow the current scroll position, so both are settled before
    // Node::visit draws the children. The clip is pushed and popped around that call.
    layoutScrollBar();
    cullHiddenChildren();
    const Size view = getContentSize();
    renderer.pushClip(getNodeToWorldTransform().apply(Rect{0, 0, view.width, view.height}));
    Node::visit(renderer, parent, parentMoved);
    renderer.popClip();
}

void ScrollView::cullHiddenChildren() {
    // What lies wholly outside the view is not drawn at all (a long list draws only the rows
    // on screen). Only the container's own children are judged, by their boxes.
    const Size view = getContentSize();
    // Child boxes are in the container's space; adding its position brings them into the view's. A
    // row from 650 to 700 with the container at -700 lands at -50 to 0 and is culled.
    const Vec2 offset = inner_->getPosition();
    for (Node* child : inner_->getChildren()) {
        Rect box = child->getBoundingBox();
        box.origin += offset;
        const bool overlaps =
            box.maxX() > 0 && box.minX() < view.width && box.maxY() > 0 && box.minY() < view.height;
        child->culled_ = !overlaps;  // a box that only touches an edge shows nothing
    }
}

bool ScrollView::clipContains(Vec2 worldPoint) const {
    const Size view = getContentSize();
    return Rect{0, 0, view.width, view.height}.contains(convertToNodeSpace(worldPoint));
}

// ---- ListView ----

bool ListView::init() {
    ScrollView::init();
    setDirection(Direction::Vertical);
    return true;
}

// The base class carries over the old inner size; layoutRows() then sets it anew from the rows.
void ListView::setContentSize(Size size) {
    ScrollView::setContentSize(size);
    layoutRows();
}

void ListView::pushBackCustomItem(Node* row) {
    insertCustomItem(row, rows_.size());
}

// Ignores a null row or one that already has a parent. An index past the end appends.
void ListView::insertCustomItem(Node* row, std::size_t index) {
    if (!row || row->getParent()) {
        return;
    }
    rows_.emplace(rows_.begin() + static_cast<long>(std::min(index, rows_.size())), row);
    getInnerContainer()->addChild(row);
    layoutRows();
}

void ListView::removeItem(std::size_t index) {
    if (index >= rows_.size()) {
        return;
    }
    // Moved out before the erase, so the row stays alive until it has left its parent.
    const RefPtr<Node> row = std::move(rows_[index]);
    rows_.erase(rows_.begin() + static_cast<long>(index));
    row->removeFromParentAndCleanup(true);
    if (pressed_ >= 0) {
        // pressed_ is an index, and the rows after the removed one have just moved up, so a
        // waiting press is dropped.
        pressed_ = -1;
    }
    layoutRows();
}

void ListView::removeAllItems() {
    // Asks for emptiness each time instead of counting, since removeItem() can also prune detached
    // rows.
    while (!rows_.empty()) {
        removeItem(rows_.size() - 1);
    }
    selected_ = -1;
}

Node* ListView::getItem(std::size_t index) const {
    return index < rows_.size() ? rows_[index].get() : nullptr;
}

long ListView::getIndex(const Node* row) const {
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    return it == rows_.end() ? -1 : static_cast<long>(it - rows_.begin());
}

void ListView::setItemsMargin(float margin) {
    // A negative, infinite or NaN margin becomes 0, which keeps the row positions finite.
    margin_ = std::isfinite(margin) ? std::max(0.0f, margin) : 0.0f;
    layoutRows();
}

void ListView::pruneDetachedRows() {
    // A row that took itself out of the list (removeFromParent) is no longer one of its rows.
    std::erase_if(rows_, [this](const RefPtr<Node>& row) { return row->getParent() != getInnerContainer(); });
}

// A row must leave through removeItem(), so that rows_ and the container agree.
void ListView::removeChild(Node* child, bool cleanup) {
    const long index = getIndex(child);
    if (index >= 0) {
        removeItem(static_cast<std::size_t>(index));
    } else {
        ScrollView::removeChild(child, cleanup);
    }
}

void ListView::removeAllChildrenWithCleanup(bool cleanup) {
    removeAllItems();
    ScrollView::removeAllChildrenWithCleanup(cleanup);
}

// Sums the heights first, then places the rows downward from the top. Three rows of 50 with a
// margin of 10 need 170; in a view 300 high the container stays 300 and the row bottoms land at
// 250, 190 and 130. Setting the inner size also jumps to the top and stops a glide.
void ListView::layoutRows() {
    if (!getInnerContainer()) {
        return;
    }
    pruneDetachedRows();
    float total = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        total += rows_[i]->getContentSize().height * rows_[i]->getScaleY() + (i > 0 ? margin_ : 0);
    }
    setInnerContainerSize({getContentSize().width, total});
    float top = getInnerContainerSize().height;
    for (Node* row : rows_) {
        const float h = row->getContentSize().height * row->getScaleY();
        const Vec2 anchor = row->getAnchorPointInPoints();
        top -= h;
        // A position says where the anchor point goes, so the scaled anchor offset is added to put
        // the row's left edge at 0 and its bottom at top.
        row->setPosition(anchor.x * row->getScaleX(), top + anchor.y * row->getScaleY());
        top -= margin_;
    }
}

// Tests each row in its own space; a point in the margin between two rows gives -1.
long ListView::rowAt(Vec2 worldPoint) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Size s = rows_[i]->getContentSize();
        if (Rect{0, 0, s.width, s.height}.contains(rows_[i]->convertToNodeSpace(worldPoint))) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

namespace {

bool rowTakesTouches(const Node* row) {
    const auto* layout = dynamic_cast<const Layout*>(row);
    return layout && layout->isTouchEnabled();
}

}  // namespace

void ListView::pressBegan(Vec2 worldPoint) {
    // Detached rows go first, because pressed_ and selected_ are set to indices into rows_ and the
    // hit test needs the final layout.
    const std::size_t before = rows_.size();
    pruneDetachedRows();
    if (rows_.size() != before) {
        layoutRows();
    }
    const long row = rowAt(worldPoint);
    pressed_ = -1;
    if (row < 0 || !rowTakesTouches(rows_[static_cast<std::size_t>(row)])) {
        return;
    }
    pressed_ = row;
    selected_ = row;
    notify(EventType::PressStarted);
}

void ListView::pressBecameDrag() {
    pressed_ = -1;
}

// Selects only when the finger lifts over the row it pressed. pressed_ is cleared before the
// handler runs, so the handler finds no press waiting.
void ListView::pressEnded(Vec2 worldPoint) {
    const long row = pressed_;
    pressed_ = -1;
    if (row < 0 || rowAt(worldPoint) != row) {
        return;
    }
    selected_ = row;
    notify(EventType::Selected);
}

void ListView::pressCancelled() {
    pressed_ = -1;
}

void ListView::notify(EventType type) {
    if (!listener_) {
        return;
    }
    const RefPtr<ListView> self(this);  // the handler may remove the list
    // A copy is called, so the handler may replace listener_ while it is running.
    Listener l = listener_;
    l(this, type);
}

}  // namespace engine
