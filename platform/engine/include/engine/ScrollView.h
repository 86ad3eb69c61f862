#pragma once

#include <functional>
#include <vector>

#include "engine/Node.h"
#include "engine/Touch.h"

namespace engine {

class Sprite;

// A plain container with a size; a list view's row. Rows with touch disabled never report
// presses or selections.
class Layout : public Node {
  public:
    ENGINE_CREATE_FUNC(Layout)
    void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }
    bool isTouchEnabled() const { return touchEnabled_; }

  private:
    bool touchEnabled_ = false;
};

// A window onto a larger inner area that the finger drags. Children added to the scroll view go
// into the inner container (positions from its bottom-left corner); what lies outside the view
// is clipped. Dragging past an end stretches with resistance and springs back on release when
// bouncing is on; a flick keeps gliding and slows down, and a finger that lands on a gliding
// view stops it without pressing anything. The view starts scrolled to the top.
class ScrollView : public Node {
  public:
    enum class Direction { Vertical, Horizontal, Both };

    ENGINE_CREATE_FUNC(ScrollView)
    ~ScrollView() override;
    bool init() override;

    void setDirection(Direction direction) { direction_ = direction; }
    Direction getDirection() const { return direction_; }
    // The size of the view; the inner container is never smaller.
    void setContentSize(Size size) override;
    void setInnerContainerSize(Size size);
    Size getInnerContainerSize() const;
    Node* getInnerContainer() const { return inner_; }
    // Position of the inner container's bottom-left corner in the view.
    void setInnerContainerPosition(Vec2 position);
    Vec2 getInnerContainerPosition() const;
    void jumpToTop();
    void jumpToBottom();
    void setBounceEnabled(bool enabled) { bounce_ = enabled; }
    bool isBounceEnabled() const { return bounce_; }
    void setScrollBarEnabled(bool enabled) { scrollBar_ = enabled; }
    bool isScrollBarEnabled() const { return scrollBar_; }
    void setScrollBarWidth(float width) { scrollBarWidth_ = width; }
    float getScrollBarWidth() const { return scrollBarWidth_; }
    // For a vertical bar: x from the right edge to the bar's centre, y from the top and bottom
    // edges to the ends of the bar's track.
    void setScrollBarPositionFromCorner(Vec2 offset) { scrollBarCorner_ = offset; }
    Vec2 getScrollBarPositionFromCorner() const { return scrollBarCorner_; }
    void setScrollBarColor(Color3B color) { scrollBarColor_ = color; }
    void setScrollBarOpacity(uint8_t opacity) { scrollBarOpacity_ = opacity; }
    // A press on the view moves at most this far (design units) before it becomes a drag.
    void setDragThreshold(float distance) { dragThreshold_ = distance; }
    bool isDragging() const { return dragging_; }
    // Gliding or springing back after the finger has let go.
    bool isScrolling() const { return settling_; }

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const DrawState& parent, bool parentMoved) override;
    bool clipContains(Vec2 worldPoint) const override;

    bool onTouchBegan(Touch* touch, Event* event);
    // The mouse wheel over the view scrolls it, within its ends.
    bool onWheel(Vec2 worldPoint, float lines);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);

    // A button inside the view that was pressed and is then dragged hands its touch over, so
    // the view scrolls from wherever the finger lands. The button forwards the rest of the touch.
    static ScrollView* enclosing(const Node* node);
    bool wantsToDrag(const Touch* touch) const;
    void adoptTouch(Touch* touch);

  protected:
    // Hooks for the list view.
    virtual void pressBegan(Vec2 /*worldPoint*/) {}
    virtual void pressBecameDrag() {}
    virtual void pressEnded(Vec2 /*worldPoint*/) {}
    virtual void pressCancelled() {}
    void addToView(Node* child);  // a child of the scroll view itself, not of the container

  private:
    Vec2 minOffset() const;  // the lowest inner position along each axis
    Vec2 maxOffset() const;
    Vec2 axisMask() const;

    Vec2 clampToBounds(Vec2 position) const;
    void moveBy(Vec2 delta);
    void layoutScrollBar();
    void cullHiddenChildren();

    Node* inner_ = nullptr;
    Sprite* bar_ = nullptr;
    Direction direction_ = Direction::Vertical;
    bool bounce_ = false;
    bool scrollBar_ = true;
    float scrollBarWidth_ = 4;
    Vec2 scrollBarCorner_{8, 8};
    Color3B scrollBarColor_{52, 65, 87};
    uint8_t scrollBarOpacity_ = 120;
    float dragThreshold_ = 10;

    Touch* touch_ = nullptr;
    bool dragging_ = false;
    bool catching_ = false;  // the current touch stopped a glide
    Vec2 velocity_;          // units per second, while gliding
    Vec2 recentMove_;        // movement since recentStart_, for the release velocity
    double recentStart_ = 0;
    double lastMoveTime_ = 0;
    bool settling_ = false;  // springing back into bounds or gliding
    EventListenerTouchOneByOne* listener_ = nullptr;
};

// A vertical list of rows, top to bottom. A press on a row whose touch is enabled reports
// PressStarted; lifting the finger on the same row without having dragged reports Selected.
// The current selected index names the row.
class ListView : public ScrollView {
  public:
    enum class EventType { PressStarted, Selected };
    using Listener = std::function<void(Ref* sender, EventType type)>;

    ENGINE_CREATE_FUNC(ListView)
    bool init() override;

    void pushBackCustomItem(Node* row);
    void insertCustomItem(Node* row, std::size_t index);
    void removeItem(std::size_t index);
    void removeAllItems();
    Node* getItem(std::size_t index) const;
    const std::vector<RefPtr<Node>>& getItems() const { return rows_; }
    std::size_t getItemCount() const { return rows_.size(); }
    long getIndex(const Node* row) const;
    void setItemsMargin(float margin);
    float getItemsMargin() const { return margin_; }
    // The row of the last press, or -1.
    long getCurSelectedIndex() const { return selected_; }
    void addEventListener(Listener listener) { listener_ = std::move(listener); }

    void setContentSize(Size size) override;
    // Removing a row through the tree takes it out of the list as well.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

  protected:
    void pressBegan(Vec2 worldPoint) override;
    void pressBecameDrag() override;
    void pressEnded(Vec2 worldPoint) override;
    void pressCancelled() override;

  private:
    long rowAt(Vec2 worldPoint) const;
    void pruneDetachedRows();
    void notify(EventType type);
    void layoutRows();

    std::vector<RefPtr<Node>> rows_;
    float margin_ = 0;
    long pressed_ = -1;
    long selected_ = -1;
    Listener listener_;
};

}  // namespace engine
