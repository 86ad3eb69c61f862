/*
 * Builds a popup panel with a localised title picture and four centred text blocks inside a
 * vertical scroll view. Credit::init prepares the layer and then calls createData, which takes the
 * panel picture from InfoFrame::build and hangs the scroll view on it, so the content moves and
 * fades with the panel. Without that picture the layer still opens, but it has no scroll view.
 */
#include "info/Credit.h"

#include "engine/Label.h"
#include "info/InfoFrame.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

namespace {

constexpr float kLineHeight = 39;
// Top edges, measured from the bottom of the 800-high content. Block 0 has 3 lines, 3 × 39 = 117,
// so it ends at 715 - 117 = 598, just above the next top, 583. A block that gains a line needs the
// tops below it moved.
constexpr float kBlockTops[4] = {715, 583, 449, 355};

// The artists are the ones of the packaged catalogue; the sound font and the font are the two
// works from outside the project, credited with their licences.
constexpr const char* kBlocks[4] = {
    "- App Development -\nVelnari Developers\n(Velnari Project)",
    "- Chart Design -\nVelnari Chart Team\n(Velnari Project)",
    "- BGM Design -\nLumen Drift / Kasumi Orchestra / Neon Harbor",
    "- Special Thanks -\nFluidR3_GM Soundfont\n(Frank Wen, MIT License)\nNoto Sans CJK\n(Google, Adobe: SIL "
    "OFL 1.1)\n"
    "Debian\n...And You!",
};

}  // namespace

Credit* Credit::create() {
    return engine::makeAutoreleased<Credit>();
}

const char* Credit::block(int index) {
    // An index outside 0 to 3 gives an empty string instead of reading past the table.
    return index >= 0 && index < 4 ? kBlocks[index] : "";
}

bool Credit::init() {
    if (!initPanel()) {
        return false;
    }
    createData();
    return true;
}

void Credit::createData() {
    engine::Sprite* panel = InfoFrame::build(this, "res/popup_common02.png");
    if (!panel) {
        // Leaves scrollView_ null while init still succeeds, so callers of getScrollView must
        // allow for null.
        return;
    }
    const engine::Size size = panel->getContentSize();
    scrollView_ = engine::ScrollView::create();
    scrollView_->setDirection(engine::ScrollView::Direction::Vertical);
    scrollView_->setBounceEnabled(true);
    scrollView_->setScrollBarEnabled(false);
    scrollView_->setContentSize({size.width, size.height - 16});
    scrollView_->setPosition(0, 8.5f);
    innerSize_ = {size.width, kInnerHeight};
    scrollView_->setInnerContainerSize(innerSize_);
    scrollView_->setCascadeOpacityEnabled(true);
    panel->addChild(scrollView_, 1);

    const bool english = bridge->getLanguage() != 0;
    if (engine::Sprite* title = engine::Sprite::create(english ? "res/eng_character_credits.png"
                                                               : "res/jpn_character_credits.png")) {
        title->setPosition(size.width / 2, 752);
        scrollView_->addChild(title, 5);
    }
    for (int i = 0; i < 4; ++i) {
        engine::Label* text =
            engine::Label::createWithTTF(kBlocks[i], fontFile, static_cast<float>(largeFontSize), {},
                                         engine::TextAlign::Center, engine::VerticalAlign::Top);
        if (!text) {
            continue;
        }
        text->setLineHeight(kLineHeight);
        // Anchored at its top middle, so the position is the top edge and the lines grow downwards
        // from it.
        text->setAnchorPoint({0.5f, 1});
        text->setCascadeOpacityEnabled(true);
        text->setPosition(size.width / 2, kBlockTops[i]);
        scrollView_->addChild(text, 1);
    }
    scrollView_->jumpToTop();
}
