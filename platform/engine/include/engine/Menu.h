#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Touch.h"

namespace engine {

class ScrollView;
class Sprite;

// A button of a menu. Anchored at its centre; passes its opacity and colour on to its pictures.
class MenuItem : public Node {
  public:
    using Callback = std::function<void(Ref* sender)>;

    void setCallback(Callback callback) { callback_ = std::move(callback); }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    // Pressed look on and off.
    virtual void selected();
    virtual void unselected();
    // Fires the callback with this item as the sender.
    virtual void activate();
    // The item's rectangle in design space.
    Rect rectInWorld() const;

  protected:
    bool initWithCallback(Callback callback);
    virtual void updateLook() {}

  private:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// A button made of nodes: the normal one, the one shown while pressed (the normal one when
// missing) and the one shown while disabled (the normal one when missing).
class MenuItemSprite : public MenuItem {
  public:
    static MenuItemSprite* create(Node* normal, Node* pressed, Callback callback);
    static MenuItemSprite* create(Node* normal, Node* pressed, Node* disabled, Callback callback);
    using MenuItem::init;
    bool init(Node* normal, Node* pressed, Node* disabled, Callback callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return pressed_; }
    Node* getDisabledImage() const { return disabled_; }

  protected:
    void updateLook() override;

  private:
    void replaceImage(Node*& slot, Node* image);
    Node* normal_ = nullptr;
    Node* pressed_ = nullptr;
    Node* disabled_ = nullptr;
};

// A button from picture files. A picture that cannot be loaded is left out: with no normal
// picture the item is empty (no size, cannot be pressed) but still valid.
class MenuItemImage : public MenuItemSprite {
  public:
    static MenuItemImage* create(const std::string& normal, const std::string& pressed, Callback callback);
    static MenuItemImage* create(const std::string& normal, const std::string& pressed,
                                 const std::string& disabled, Callback callback);
};

// A two-state (or more) button: pressing it moves to the next item, then fires the callback.
class MenuItemToggle : public MenuItem {
  public:
    static MenuItemToggle* createWithCallback(Callback callback, std::initializer_list<MenuItem*> items);
    static MenuItemToggle* createWithCallback(Callback callback, const std::vector<MenuItem*>& items);
    using MenuItem::init;
    bool init(Callback callback, const std::vector<MenuItem*>& items);

    void setSelectedIndex(unsigned index);
    unsigned getSelectedIndex() const { return index_; }
    MenuItem* getSelectedItem() const;
    const std::vector<RefPtr<MenuItem>>& getSubItems() const { return items_; }

    void selected() override;
    void unselected() override;
    void activate() override;

  protected:
    void updateLook() override;

  private:
    std::vector<RefPtr<MenuItem>> items_;  // shown or not, each stays here
    unsigned index_ = 0;
};

// Holds menu items and presses them. A touch that begins on an enabled, visible item is claimed
// (and swallowed); the item shows its pressed look while the finger is on it and fires when the
// finger lifts on it. A touch that begins elsewhere is left for others. One touch at a time.
// Inside a scroll view, a press that turns into a drag is given up and scrolls the view.
class Menu : public Node {
  public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    Menu();
    ~Menu() override;
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    using Node::init;
    bool init(const std::vector<MenuItem*>& items);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void onExit() override;

    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);

  private:
    MenuItem* itemForTouch(Vec2 location) const;
    void finishPress(bool fire);

    bool enabled_ = true;
    RefPtr<MenuItem> tracked_;        // the item pressed by the current touch
    RefPtr<ScrollView> draggedView_;  // the view the current touch was handed to
    Touch* draggedTouch_ = nullptr;
    bool inside_ = false;
    EventListenerTouchOneByOne* listener_ = nullptr;
};

}  // namespace engine
