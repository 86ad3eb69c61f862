#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Action;
class Renderer;
class Scene;

// What a node hands its children while the tree is drawn.
struct DrawState {
    AffineTransform world;   // node space to design space
    Color3B displayedColor;  // own colour times the cascaded colour of the parents
    uint8_t displayedOpacity = 255;
};

// The scene graph's element: a transform (position, anchor point, scale, rotation), opacity and
// colour that may cascade to the children, visibility, children ordered by z-order and then by
// order of arrival, a tag and a name, and its share of the director's actions and timers.
//
// Rotation is in degrees, clockwise. The anchor point is a fraction of the content size; the
// position places the anchor point in the parent's space (unless ignoreAnchorPointForPosition
// is on, as it is for layers and scenes: then the position places the bottom-left corner, and
// the anchor point is only the centre of rotation and scale).
//
// Actions and timers of a node run only while it is part of the running scene and not paused:
// a node that leaves the scene freezes them until it comes back; cleanup stops them for good.
class Node : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    ENGINE_CREATE_FUNC(Node)
    Node();
    ~Node() override;
    // Set-up after construction; create() returns nullptr when it fails. A class whose set-up
    // takes arguments declares its own init(args...) next to this one and says
    // `using Base::init;`, so that clang's -Woverloaded-virtual knows the overload is meant.
    virtual bool init() { return true; }

    // Transform
    virtual void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    Vec2 getPosition() const { return position_; }
    void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
    void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    virtual void setAnchorPoint(Vec2 anchor);
    Vec2 getAnchorPoint() const { return anchorPoint_; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(Size size);
    Size getContentSize() const {
        if (contentSizeStale_) {
            refreshContentSize();
        }
        return contentSize_;
    }
    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

    // Node space to the parent's space, and the inverse.
    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // Visibility, opacity and colour
    virtual void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    virtual void setOpacity(uint8_t opacity) { opacity_ = opacity; }
    uint8_t getOpacity() const { return opacity_; }
    // Own opacity times that of every parent that cascades its opacity, up to the first that
    // does not.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    virtual void setColor(Color3B color) { color_ = color; }
    Color3B getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool enabled) { cascadeColor_ = enabled; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // Tree
    // A null child is ignored; a child that already has a parent is not added again.
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getParent() const { return parent_; }
    const std::vector<RefPtr<Node>>& getChildren() const { return children_; }
    std::size_t getChildrenCount() const { return children_.size(); }
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Cleanup stops the removed node's actions and timers, and those of its children.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    // A new z-order also renews the order of arrival: among equal z-orders the node goes last.
    virtual void reorderChild(Node* child, int localZOrder);
    void setLocalZOrder(int localZOrder);
    int getLocalZOrder() const { return localZOrder_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    // The scene this node belongs to, or nullptr.
    Scene* getScene() const;

    // Life in the running scene. Overrides call the base.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops the actions and timers of this node and all its children.
    virtual void cleanup();
    bool isRunning() const { return running_; }
    // Freezes or thaws this node's actions and timers (not its children's).
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // True when the node's actions and timers advance.
    bool isActive() const { return running_ && !paused_; }
    // Changes whenever a child is added, removed or reordered anywhere.
    static uint64_t sceneGraphVersion() { return graphVersion_; }

    // Actions. Running an action retains it until it finishes or is stopped.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // Per-frame hook: update(dt) every frame while the node is active.
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    // Lower priorities run first; equal priorities in the order they were scheduled.
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);

    // Timers in frame time. `repeat` counts the firings after the first one, so repeat 0 fires
    // once and repeat 1 twice; kRepeatForever never stops. The first firing comes `delay`
    // seconds after scheduling when a delay is given, else one interval after; an interval of 0
    // fires every frame. Scheduling a key again starts it afresh.
    static constexpr unsigned kRepeatForever = 0xffffffffu;
    void schedule(std::function<void(float)> callback, const std::string& key);
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // Drawing. visit() draws the node and its children in order: children with a negative
    // z-order, the node itself, then the rest. A hidden node hides its whole subtree.
    virtual void visit(Renderer& renderer, const DrawState& parent, bool parentMoved);
    // Draws this node alone; the default draws nothing.
    virtual void draw(Renderer& renderer, const DrawState& state);
    // Whether a point in design space shows through every clipping ancestor (a scroll view
    // hides what lies outside it); touch handlers use it so a hidden part cannot be pressed.
    bool isWorldPointUnclipped(Vec2 worldPoint) const;
    // True when this node and every ancestor are visible.
    bool isVisibleInTree() const;
    // A node that clips its children answers whether a design-space point lies inside its clip.
    virtual bool clipContains(Vec2 /*worldPoint*/) const { return true; }

    // Puts the children in drawing order (z-order, then order of arrival) if that changed.
    void sortChildrenIfNeeded();

  protected:
    void markTransformDirty() { transformDirty_ = worldDirty_ = true; }
    // A node whose size follows what it makes on demand (a label's picture of its text) marks the
    // size stale; refreshContentSize() brings it up to date when it is next read, by the node's
    // own transform too.
    void markContentSizeStale() {
        contentSizeStale_ = true;
        markTransformDirty();
    }
    virtual void refreshContentSize() const { contentSizeStale_ = false; }
    mutable bool contentSizeStale_ = false;

  private:
    friend class ActionManager;
    friend class Scheduler;
    friend class EventDispatcher;
    friend class ScrollView;

    void insertChild(Node* child, int localZOrder);
    void detachChild(std::size_t index, bool cleanup);

    Vec2 position_;
    Vec2 anchorPoint_;
    Size contentSize_;
    float scaleX_ = 1;
    float scaleY_ = 1;
    float rotation_ = 0;
    bool ignoreAnchor_ = false;
    mutable bool transformDirty_ = true;
    mutable AffineTransform toParent_;
    AffineTransform world_;
    bool worldDirty_ = true;

    bool visible_ = true;
    bool culled_ = false;  // outside the scroll view that holds it: not drawn this frame
    uint8_t opacity_ = 255;
    Color3B color_;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;

    Node* parent_ = nullptr;
    std::vector<RefPtr<Node>> children_;  // a parent owns its children
    bool childrenSorted_ = true;
    int localZOrder_ = 0;
    uint64_t orderOfArrival_ = 0;
    // Bumped whenever any node gains, loses or reorders a child, so that what depends on the
    // shape of the scene graph (the touch listeners' order) is worked out again only then.
    static uint64_t graphVersion_;
    int tag_ = kInvalidTag;
    std::string name_;

    bool running_ = false;
    bool paused_ = false;
    bool transitionFinished_ = false;

    // Book-keeping of the director's action manager and scheduler.
    int actionSlot_ = -1;
    bool updateScheduled_ = false;
    int timerCount_ = 0;
    int listenerCount_ = 0;
};

}  // namespace engine
