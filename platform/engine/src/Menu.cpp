/*
 * Shows menu items and turns touches into presses on them. A Menu picks the item under a touch,
 * highlights it while the touch stays over it and activates it on release inside. finishPress()
 * ends a press, whether it fires or not. If an enclosing ScrollView wants to drag, the press is
 * dropped and the touch's later moves and end go to that view. Items keep the callback and the
 * enabled and selected flags, and updateLook() applies them to the images of a sprite item or the
 * inner items of a toggle.
 */
#include "engine/Menu.h"

#include <utility>

#include "engine/Director.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"

namespace engine {

namespace {

// The test is made in the node's own space, so it follows the node's transform. A node without
// area is never hit, nor is a point that isWorldPointUnclipped() rejects.
bool containsWorldPoint(const Node* node, Vec2 world) {
    const Size s = node->getContentSize();
    return s.width > 0 && s.height > 0 &&
           Rect{0, 0, s.width, s.height}.contains(node->convertToNodeSpace(world)) &&
           node->isWorldPointUnclipped(world);
}

void placeImage(Node* image) {
    image->setAnchorPoint({0, 0});
    image->setPosition(0, 0);
}

}  // namespace

// ---- MenuItem ----

bool MenuItem::initWithCallback(Callback callback) {
    setAnchorPoint({0.5f, 0.5f});
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    callback_ = std::move(callback);
    return true;
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    updateLook();
}

void MenuItem::selected() {
    selected_ = true;
    updateLook();
}

void MenuItem::unselected() {
    selected_ = false;
    updateLook();
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) {
        return;
    }
    const RefPtr<MenuItem> self(this);  // the callback may remove the item
    // Called through a copy, so the running function stays alive even if the item's callback is
    // replaced meanwhile.
    Callback callback = callback_;
    callback(this);
}

Rect MenuItem::rectInWorld() const {
    const Size s = getContentSize();
    return getNodeToWorldTransform().apply(Rect{0, 0, s.width, s.height});
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* pressed, Callback callback) {
    return create(normal, pressed, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* pressed, Node* disabled, Callback callback) {
    auto* item = new MenuItemSprite();
    item->init(normal, pressed, disabled, std::move(callback));
    item->autorelease();
    return item;
}

bool MenuItemSprite::init(Node* normal, Node* pressed, Node* disabled, Callback callback) {
    initWithCallback(std::move(callback));
    setNormalImage(normal);
    setSelectedImage(pressed);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    if (slot == image) {
        return;
    }
    if (slot) {
        removeChild(slot, true);
    }
    slot = nullptr;
    // An image that already has a parent is not taken and the slot stays empty. Passing one node
    // as both normal and pressed therefore fills only the normal slot.
    if (image && !image->getParent()) {
        placeImage(image);
        addChild(image);
        slot = image;
    }
    updateLook();
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image);
    // The item's size, and so its touch area, follows the normal image alone; the other two images
    // do not change it.
    setContentSize(normal_ ? normal_->getContentSize() : Size{});
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(pressed_, image);
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image);
}

// Shows at most one image and falls back to the normal one. A disabled item without a disabled
// image looks normal, even while it is selected.
void MenuItemSprite::updateLook() {
    Node* shown = normal_;
    if (!isEnabled() && disabled_) {
        shown = disabled_;
    } else if (isEnabled() && isSelected() && pressed_) {
        shown = pressed_;
    }
    for (Node* image : {normal_, pressed_, disabled_}) {
        if (image) {
            image->setVisible(image == shown);
        }
    }
}

// ---- MenuItemImage ----

namespace {

Sprite* optionalSprite(const std::string& file) {
    return file.empty() ? nullptr : Sprite::create(file);
}

}  // namespace

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& pressed,
                                     Callback callback) {
    return create(normal, pressed, std::string(), std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& pressed,
                                     const std::string& disabled, Callback callback) {
    auto* item = new MenuItemImage();
    item->init(optionalSprite(normal), optionalSprite(pressed), optionalSprite(disabled),
               std::move(callback));
    item->autorelease();
    return item;
}

// ---- MenuItemToggle ----

MenuItemToggle* MenuItemToggle::createWithCallback(Callback callback,
                                                   std::initializer_list<MenuItem*> items) {
    return createWithCallback(std::move(callback), std::vector<MenuItem*>(items));
}

MenuItemToggle* MenuItemToggle::createWithCallback(Callback callback, const std::vector<MenuItem*>& items) {
    auto* toggle = new MenuItemToggle();
    toggle->init(std::move(callback), items);
    toggle->autorelease();
    return toggle;
}

bool MenuItemToggle::init(Callback callback, const std::vector<MenuItem*>& items) {
    initWithCallback(std::move(callback));
    for (MenuItem* item : items) {
        if (item && !item->getParent()) {
            items_.emplace_back(item);
        }
    }
    // One past the last index, so that setSelectedIndex(0) sees a change and adds the first item.
    // With no items, it returns at its range check.
    index_ = static_cast<unsigned>(items_.size());  // nothing shown yet
    setSelectedIndex(0);
    return true;
}

MenuItem* MenuItemToggle::getSelectedItem() const {
    return index_ < items_.size() ? items_[index_].get() : nullptr;
}

void MenuItemToggle::setSelectedIndex(unsigned index) {
    if (index >= items_.size() || index == index_) {
        return;
    }
    if (MenuItem* old = getSelectedItem()) {
        // Removed without cleanup, because the item stays in items_ and may be shown again.
        removeChild(old, false);
    }
    index_ = index;
    MenuItem* item = items_[index_];
    placeImage(item);
    addChild(item);
    setContentSize(item->getContentSize());
}

void MenuItemToggle::selected() {
    MenuItem::selected();
    if (MenuItem* item = getSelectedItem()) {
        item->selected();
    }
}

void MenuItemToggle::unselected() {
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem()) {
        item->unselected();
    }
}

void MenuItemToggle::activate() {
    if (isEnabled() && !items_.empty()) {
        // Steps on before the callback runs, so the callback sees the new choice. With three
        // items, index 2 goes to (2 + 1) % 3 = 0. A disabled toggle neither steps nor calls.
        setSelectedIndex((index_ + 1) % static_cast<unsigned>(items_.size()));
    }
    MenuItem::activate();
}

void MenuItemToggle::updateLook() {
    // Items not on show are updated too, so that one shown later already has the right state.
    for (MenuItem* item : items_) {
        item->setEnabled(isEnabled());
    }
}

// ---- Menu ----

Menu::Menu() = default;
Menu::~Menu() = default;

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    return makeAutoreleased<Menu>(items);
}

bool Menu::init(const std::vector<MenuItem*>& items) {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::instance().getWinSize());
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    for (MenuItem* item : items) {
        addChild(item);
    }
    listener_ = listenTouchesOneByOne(this, true);
    return true;
}

MenuItem* Menu::itemForTouch(Vec2 location) const {
    // A pending reorder must be applied first, since the loop below relies on the order of the
    // children: going backwards, the last one wins where items overlap.
    const_cast<Menu*>(this)->sortChildrenIfNeeded();
    const auto& children = getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (item && item->isVisible() && item->isEnabled() && containsWorldPoint(item, location)) {
            return item;
        }
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    // While an item is tracked, another touch is refused, so it cannot disturb the press.
    if (tracked_ || !enabled_ || !isVisibleInTree()) {
        return false;
    }
    MenuItem* item = itemForTouch(touch->getLocation());
    if (!item) {
        return false;
    }
    tracked_ = item;
    inside_ = true;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event* event) {
    if (draggedView_) {
        draggedView_->onTouchMoved(touch, event);
        return;
    }
    if (!tracked_) {
        return;
    }
    if (ScrollView* view = ScrollView::enclosing(this); view && view->wantsToDrag(touch)) {
        // The press ends without firing before the view takes the touch, so releasing after a
        // scroll does not activate the item.
        finishPress(false);
        draggedView_ = view;
        draggedTouch_ = touch;
        view->adoptTouch(touch);
        return;
    }
    const bool inside = containsWorldPoint(tracked_, touch->getLocation());
    // The look changes only when the touch crosses the item's edge, not on each move.
    if (inside == inside_) {
        return;
    }
    inside_ = inside;
    if (inside) {
        tracked_->selected();
    } else {
        tracked_->unselected();
    }
}

void Menu::onTouchEnded(Touch* touch, Event* event) {
    // The member is emptied before the view is called, so the drag is already over for this menu.
    if (const RefPtr<ScrollView> view = std::move(draggedView_)) {
        view->onTouchEnded(touch, event);
        return;
    }
    if (tracked_) {
        // An item taken out of the menu during the press does not fire, even if the touch ends
        // over it.
        finishPress(containsWorldPoint(tracked_, touch->getLocation()) && tracked_->getParent() == this);
    }
}

void Menu::onTouchCancelled(Touch*, Event*) {
    finishPress(false);
}

void Menu::finishPress(bool fire) {
    // Moved out first: a callback that removes the menu leads through onExit() back here, which
    // then finds nothing to finish. The local reference keeps the item alive until the end.
    const RefPtr<MenuItem> item = std::move(tracked_);
    if (!item) {
        return;
    }
    inside_ = false;
    // Must come before activate(): a toggle changes its inner item there, and the old one would
    // stay selected.
    item->unselected();
    // A menu disabled during the press does not fire; the item's own flag is checked in
    // activate().
    if (fire && enabled_) {
        item->activate();
    }
}

void Menu::onExit() {
    if (const RefPtr<ScrollView> view = std::move(draggedView_)) {
        view->onTouchCancelled(draggedTouch_, nullptr);  // the view must not wait for this touch
    }
    // Leaves no item highlighted or tracked, so touches are accepted when the menu is entered
    // again.
    finishPress(false);
    Node::onExit();
}

}  // namespace engine
