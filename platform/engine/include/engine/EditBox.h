#pragma once

#include <string>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Touch.h"
#include "engine/Utf8.h"

namespace engine {

class EditBox;
class Label;

// Told about a text box's editing. editBoxReturn comes whenever editing ends, by the return
// key or by a touch elsewhere.
class EditBoxDelegate {
  public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* /*box*/) {}
    virtual void editBoxEditingDidEnd(EditBox* /*box*/) {}
    virtual void editBoxTextChanged(EditBox* /*box*/, const std::string& /*text*/) {}
    virtual void editBoxReturn(EditBox* box) = 0;
};

// A picture stretched to any size by its nine parts: the corners keep their size, the edges
// stretch along one axis and the middle along both. Insets are in texture pixels; zero insets
// take a third of the picture on each side.
class Scale9Sprite : public Node {
  public:
    // nullptr when the picture cannot be loaded.
    static Scale9Sprite* create(const std::string& filename, Rect capInsets = {});
    using Node::init;
    bool init(const std::string& filename, Rect capInsets);
    void setPreferredSize(Size size) { setContentSize(size); }
    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    TexturePtr texture_;
    Rect insets_;
};

// A single text field that the player taps to edit. Typed text comes from the director's text
// input; at most the maximum length in characters (UTF-8 characters, not bytes) is kept; the
// return key ends editing. The placeholder shows while the text is empty. Anchored at its centre.
class EditBox : public Node, public TextInputTarget {
  public:
    enum class InputMode { SingleLine, Any };
    enum class ReturnType { Default, Done, Send, Search, Go };

    // The background picture may be missing: the box then has none.
    static EditBox* create(Size size, const std::string& backgroundFile);
    ~EditBox() override;
    using Node::init;
    bool init(Size size, const std::string& backgroundFile);

    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setFont(const std::string& fontFile, float size);
    void setFontColor(Color3B color);
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    // Until set, the placeholder uses the font of the text.
    void setPlaceholderFont(const std::string& fontFile, float size);
    void setPlaceholderFontColor(Color3B color);
    // 0 or less: no limit.
    void setMaxLength(int characters);
    int getMaxLength() const { return maxLength_; }
    void setInputMode(InputMode mode) { inputMode_ = mode; }
    InputMode getInputMode() const { return inputMode_; }
    void setReturnType(ReturnType type) { returnType_ = type; }
    ReturnType getReturnType() const { return returnType_; }
    void setTextHorizontalAlignment(TextAlign align);
    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* getDelegate() const { return delegate_; }

    // Starts or ends editing as a tap would.
    void openKeyboard();
    void closeKeyboard();
    bool isEditing() const { return editing_; }

    void insertText(const std::string& utf8) override;
    void keyPressed(Key key) override;
    void textInputDetached() override;

    void onExit() override;
    void draw(Renderer& renderer, const DrawState& state) override;

    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch*, Event*) {}
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch*, Event*) {}

  private:
    void refreshLabels();
    void layoutLabels();

    std::string text_;
    std::string placeholder_;
    int maxLength_ = 0;
    InputMode inputMode_ = InputMode::SingleLine;
    ReturnType returnType_ = ReturnType::Default;
    TextAlign align_ = TextAlign::Left;
    EditBoxDelegate* delegate_ = nullptr;
    bool editing_ = false;
    bool placeholderFontSet_ = false;
    Scale9Sprite* background_ = nullptr;
    Label* textLabel_ = nullptr;
    Label* placeholderLabel_ = nullptr;
    EventListenerTouchOneByOne* listener_ = nullptr;
};

}  // namespace engine
