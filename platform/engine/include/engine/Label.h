#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace engine {

enum class VerticalAlign { Top, Center, Bottom };

// A line or lines of UTF-8 text in a TrueType font, drawn by the renderer into a picture that is
// made again only when the text or its style changes, and then only once the label is drawn or
// its size is asked for: a label that is changed often but hidden costs nothing. Anchored at its
// centre; the content size is the size of the rendered text. A font that cannot be used gives a
// label that draws nothing.
class Label : public Node {
  public:
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                Size dimensions = {}, TextAlign hAlign = TextAlign::Left,
                                VerticalAlign vAlign = VerticalAlign::Top);
    using Node::init;
    bool init(const std::string& text, const std::string& fontFile, float fontSize, TextAlign hAlign);

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setFontFile(const std::string& fontFile);
    const std::string& getFontFile() const { return fontFile_; }
    void setFontSize(float size);
    float getFontSize() const { return style_.fontSize; }
    void setHorizontalAlignment(TextAlign align);
    void setAlignment(TextAlign align) { setHorizontalAlignment(align); }
    TextAlign getHorizontalAlignment() const { return style_.align; }
    void setVerticalAlignment(VerticalAlign align) { vAlign_ = align; }
    VerticalAlign getVerticalAlignment() const { return vAlign_; }
    // Distance between baselines; 0 for the font's own.
    void setLineHeight(float height);
    float getLineHeight() const { return style_.lineHeight; }
    // The colour of the text itself; it multiplies the node colour (which tints and cascades).
    void setTextColor(Color4B color) { textColor_ = color; }
    Color4B getTextColor() const { return textColor_; }
    // How many times the text was drawn into a picture (re-rendering is the expensive part).
    int getRenderCount() const { return renders_; }

    // A fixed box that the text is placed in by its alignments (zero size: the box follows the
    // text). Lines break only where the text has line breaks.
    void setDimensions(float width, float height) { setContentSizeFixed({width, height}); }
    Size getDimensions() const { return fixedSize_; }

    void draw(Renderer& renderer, const DrawState& state) override;

  protected:
    void refreshContentSize() const override;

  private:
    void render();
    void invalidate();
    void setContentSizeFixed(Size size);

    std::string text_;
    std::string fontFile_;
    TextStyle style_;
    VerticalAlign vAlign_ = VerticalAlign::Top;
    Color4B textColor_;
    TexturePtr texture_;
    Size fixedSize_;
    bool dirty_ = true;
    int renders_ = 0;
};

}  // namespace engine
