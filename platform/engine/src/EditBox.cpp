/*
 * Stretches a picture over a box in nine pieces, and uses it as the background of a field for
 * editing UTF-8 text. A touch that begins and ends inside the field makes it the Director's text
 * target, after which typed text and editing keys arrive through insertText and keyPressed.
 * Return, Escape, a touch elsewhere, leaving the scene and losing the target all end editing
 * through closeKeyboard, and editing_ keeps that from being reported twice. Each change of the
 * text goes through refreshLabels, which shows either the text or the placeholder.
 */
#include "engine/EditBox.h"

#include <algorithm>
#include <cmath>

#include "engine/Label.h"
#include "engine/Sprite.h"

namespace engine {

namespace {

constexpr float kTextMargin = 8;
constexpr float kCaretWidth = 2;

}  // namespace

// ---- Scale9Sprite ----

Scale9Sprite* Scale9Sprite::create(const std::string& filename, Rect capInsets) {
    auto* s = new Scale9Sprite();
    if (!s->init(filename, capInsets)) {
        delete s;
        return nullptr;
    }
    // The caller gets an autoreleased object and must retain it or add it to a parent to keep it
    // past the next drain.
    s->autorelease();
    return s;
}

bool Scale9Sprite::init(const std::string& filename, Rect capInsets) {
    Director& director = Director::instance();
    texture_ = director.getTextureCache().addImage(director.fullPathForFilename(filename));
    if (!texture_) {
        return false;
    }
    const auto pw = static_cast<float>(texture_->pixelWidth());
    const auto ph = static_cast<float>(texture_->pixelHeight());
    // The insets are a rectangle in picture pixels, measured from the top left, that marks the
    // stretchable middle. It must have an area and lie inside the picture, otherwise the middle
    // third is used: a 90x60 picture gets {30, 20, 30, 20}.
    const bool usable = capInsets.size.width > 0 && capInsets.size.height > 0 && capInsets.minX() >= 0 &&
                        capInsets.minY() >= 0 && capInsets.maxX() <= pw && capInsets.maxY() <= ph;
    insets_ = usable ? capInsets : Rect{pw / 3, ph / 3, pw / 3, ph / 3};
    setAnchorPoint({0.5f, 0.5f});
    setContentSize({pw, ph});
    return true;
}

void Scale9Sprite::draw(Renderer& renderer, const DrawState& state) {
    if (!texture_ || state.displayedOpacity == 0) {
        return;
    }
    const auto pw = static_cast<float>(texture_->pixelWidth());
    const auto ph = static_cast<float>(texture_->pixelHeight());
    const Size box = getContentSize();
    float left = insets_.minX(), right = pw - insets_.maxX();
    float top = insets_.minY(), bottom = ph - insets_.maxY();
    // A box smaller than the corners shrinks them evenly.
    if (left + right > box.width && left + right > 0) {
        const float k = box.width / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > box.height && top + bottom > 0) {
        const float k = box.height / (top + bottom);
        top *= k;
        bottom *= k;
    }
    // Corners keep their pixel size and only the middle stretches. A picture 90 wide with insets
    // from 30 to 60, in a box 200 wide, gives edges 0, 30, 170 and 200, so 30 pixels of picture
    // cover 140 units.
    const float xs[4] = {0, left, box.width - right, box.width};
    const float ys[4] = {0, bottom, box.height - top, box.height};  // from the bottom
    const float us[4] = {0, insets_.minX() / pw, insets_.maxX() / pw, 1};
    const float vs[4] = {1, insets_.maxY() / ph, insets_.minY() / ph, 0};  // texture rows, bottom up
    const Color4B color = drawColor(state);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect r{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            if (r.size.width <= 0 || r.size.height <= 0) {
                continue;
            }
            QuadVertex quad[4];
            // Row 0 is the bottom strip, so the v of a piece's upper edge is vs[row + 1] and that
            // of its lower edge is vs[row].
            makeQuad(state.world, r, us[col], vs[row + 1], us[col + 1], vs[row], color, quad);
            submitQuad(renderer, texture_.get(), quad);
        }
    }
}

// ---- EditBox ----

EditBox* EditBox::create(Size size, const std::string& backgroundFile) {
    return makeAutoreleased<EditBox>(size, backgroundFile);
}

bool EditBox::init(Size size, const std::string& backgroundFile) {
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(size);
    setCascadeOpacityEnabled(true);
    background_ = Scale9Sprite::create(backgroundFile);
    // A background that cannot be loaded is not an error; the box then works without one.
    if (background_) {
        // Scale9Sprite centres its anchor, so it is moved to the corner here to line the picture
        // up with the box.
        background_->setAnchorPoint({0, 0});
        background_->setContentSize(size);
        addChild(background_, -1);
    }
    textLabel_ = Label::createWithTTF("", "", 20);
    placeholderLabel_ = Label::createWithTTF("", "", 20);
    placeholderLabel_->setColor({160, 160, 160});
    addChild(textLabel_, 1);
    addChild(placeholderLabel_, 1);

    listener_ = listenTouchesOneByOne(this, true);
    refreshLabels();
    return true;
}

EditBox::~EditBox() {
    editing_ = false;  // no delegate calls from a box being destroyed
    if (Director::instance().getTextInputTarget() == this) {
        // The Director holds a plain pointer, which must not outlive the box. It calls
        // textInputDetached from here, and that returns at once because editing_ is already false.
        Director::instance().setTextInputTarget(nullptr);
    }
}

// Cleans the text first and then cuts it to the limit, which counts characters and not bytes. The
// delegate is not told, as only typing and Backspace report a change.
void EditBox::setText(const std::string& text) {
    std::string clean = utf8Sanitize(text, inputMode_ == InputMode::Any);
    if (maxLength_ > 0) {
        clean = utf8Prefix(clean, static_cast<std::size_t>(maxLength_));
    }
    text_ = clean;
    refreshLabels();
}

void EditBox::setFont(const std::string& fontFile, float size) {
    textLabel_->setFontFile(fontFile);
    textLabel_->setFontSize(size);
    // The placeholder follows the text font until it has been given a font of its own.
    if (!placeholderFontSet_) {
        placeholderLabel_->setFontFile(fontFile);
        placeholderLabel_->setFontSize(size);
    }
    layoutLabels();
}

void EditBox::setFontColor(Color3B color) {
    textLabel_->setColor(color);
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = utf8Sanitize(text, false);
    refreshLabels();
}

void EditBox::setPlaceholderFont(const std::string& fontFile, float size) {
    placeholderFontSet_ = true;
    placeholderLabel_->setFontFile(fontFile);
    placeholderLabel_->setFontSize(size);
    layoutLabels();
}

void EditBox::setPlaceholderFontColor(Color3B color) {
    placeholderLabel_->setColor(color);
}

void EditBox::setMaxLength(int characters) {
    // Zero means no limit, and negative values are treated as zero. Text that is already too long
    // is cut at once: "hello" with a limit of 3 becomes "hel".
    maxLength_ = std::max(0, characters);
    if (maxLength_ > 0 && utf8Length(text_) > static_cast<std::size_t>(maxLength_)) {
        text_ = utf8Prefix(text_, static_cast<std::size_t>(maxLength_));
        refreshLabels();
    }
}

void EditBox::setTextHorizontalAlignment(TextAlign align) {
    align_ = align;
    layoutLabels();
}

void EditBox::refreshLabels() {
    textLabel_->setString(text_);
    placeholderLabel_->setString(placeholder_);
    textLabel_->setVisible(!text_.empty());
    placeholderLabel_->setVisible(text_.empty());
    layoutLabels();
}

// The anchor sits on the side the text is aligned to, so longer text grows away from that margin.
// In a box 200 wide, right-aligned text ends at 192.
void EditBox::layoutLabels() {
    const Size s = getContentSize();
    for (Label* label : {textLabel_, placeholderLabel_}) {
        switch (align_) {
            case TextAlign::Left:
                label->setAnchorPoint({0, 0.5f});
                label->setPosition(kTextMargin, s.height / 2);
                break;
            case TextAlign::Center:
                label->setAnchorPoint({0.5f, 0.5f});
                label->setPosition(s.width / 2, s.height / 2);
                break;
            case TextAlign::Right:
                label->setAnchorPoint({1, 0.5f});
                label->setPosition(s.width - kTextMargin, s.height / 2);
                break;
        }
    }
}

// ---- editing ----

void EditBox::openKeyboard() {
    if (editing_) {
        return;
    }
    editing_ = true;
    // Another box that was being edited is detached inside this call, so its delegate hears of the
    // end before this one hears of the beginning.
    Director::instance().setTextInputTarget(this);
    if (delegate_) {
        delegate_->editBoxEditingDidBegin(this);
    }
}

void EditBox::closeKeyboard() {
    if (!editing_) {
        return;
    }
    // Cleared first because giving up the target calls textInputDetached, which would otherwise
    // enter this method again.
    editing_ = false;
    // When another target has already taken over, it is left alone.
    if (Director::instance().getTextInputTarget() == this) {
        Director::instance().setTextInputTarget(nullptr);
    }
    if (delegate_) {
        const RefPtr<EditBox> self(this);  // the delegate may remove the box
        delegate_->editBoxEditingDidEnd(this);
        // Checked again because the first call may have cleared the delegate. Both calls are made
        // for every way of closing, not only for the Return key.
        if (delegate_) {
            delegate_->editBoxReturn(this);
        }
    }
}

void EditBox::textInputDetached() {
    if (editing_) {
        closeKeyboard();
    }
}

void EditBox::insertText(const std::string& utf8) {
    if (!editing_) {
        return;
    }
    std::string clean = utf8Sanitize(utf8, inputMode_ == InputMode::Any);
    if (maxLength_ > 0) {
        const std::size_t have = utf8Length(text_);
        // With a limit of 10 and 8 characters present, 2 more fit and "abc" is cut to "ab". The
        // comparison comes first because the unsigned subtraction would wrap around if the text
        // were longer than the limit.
        const std::size_t room = have >= static_cast<std::size_t>(maxLength_) ? 0 : maxLength_ - have;
        clean = utf8Prefix(clean, room);
    }
    if (clean.empty()) {
        return;
    }
    // Text is only ever added at the end; there is no caret position to insert at.
    text_ += clean;
    refreshLabels();
    if (delegate_) {
        delegate_->editBoxTextChanged(this, text_);
    }
}

void EditBox::keyPressed(Key key) {
    if (!editing_) {
        return;
    }
    switch (key) {
        case Key::Backspace:
            if (text_.empty()) {
                return;
            }
            utf8PopBack(text_);
            refreshLabels();
            if (delegate_) {
                delegate_->editBoxTextChanged(this, text_);
            }
            break;
        case Key::Return:
            // A box in Any mode takes a line break as text, so there Return does not end editing.
            if (inputMode_ == InputMode::Any) {
                insertText("\n");
            } else {
                closeKeyboard();
            }
            break;
        case Key::Escape:
            closeKeyboard();
            break;
        // Arrow keys, Home, End and Delete do nothing, as the caret stays behind the last
        // character.
        default:
            break;
    }
}

void EditBox::onExit() {
    // Closed before the node exits, so the delegate is called while the box is still in the scene.
    closeKeyboard();
    Node::onExit();
}

bool EditBox::onTouchBegan(Touch* touch, Event*) {
    const Vec2 world = touch->getLocation();
    const Size s = getContentSize();
    // The point is tested in the box's own space, and parts that are hidden or clipped away do not
    // count.
    const bool inside = isVisibleInTree() &&
                        Rect{0, 0, s.width, s.height}.contains(convertToNodeSpace(world)) &&
                        isWorldPointUnclipped(world);
    if (!inside) {
        closeKeyboard();  // a touch elsewhere ends editing, and goes on to others
        return false;
    }
    return true;
}

void EditBox::onTouchEnded(Touch* touch, Event*) {
    const Size s = getContentSize();
    // A finger that slides off before lifting does not open the box.
    if (Rect{0, 0, s.width, s.height}.contains(convertToNodeSpace(touch->getLocation()))) {
        openKeyboard();
    }
}

void EditBox::draw(Renderer& renderer, const DrawState& state) {
    if (!editing_ || state.displayedOpacity == 0) {
        return;
    }
    // The caret blinks twice a second after the text (or where the text would start).
    const double t = Director::instance().getTotalTime();
    // Shown in the first half of every second: drawn at 3.2, not at 3.7.
    if (std::fmod(t, 1.0) >= 0.5) {
        return;
    }
    const Label* label = text_.empty() ? placeholderLabel_ : textLabel_;
    const float width = text_.empty() ? 0 : label->getContentSize().width;
    // Works back from the anchor to the left end of the text. Centred text 60 wide in a box 200
    // wide starts at 100 - 30 = 70, which puts the caret at 131. For an empty text the width is 0
    // and the caret stands at the anchor.
    const float left = label->getPositionX() - label->getAnchorPoint().x * width;
    const float height = std::max(label->getFontSize(), 1.0f);
    const Size s = getContentSize();
    QuadVertex quad[4];
    makeQuad(state.world, Rect{left + width + 1, (s.height - height) / 2, kCaretWidth, height}, 0, 0, 1, 1,
             drawColor(state), quad);
    submitQuad(renderer, nullptr, quad);
}

}  // namespace engine
