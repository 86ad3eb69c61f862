#include "info/Credit.h"

#include "engine/Label.h"
#include "info/InfoFrame.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

namespace {

constexpr float kLineHeight = 39;
// Ten units above the first block and below the last; the blocks 132, 134 and 94 apart.
constexpr float kBlockTops[4] = {643, 511, 377, 283};

// The panel picture's heading rule lies 88 units below its top edge: the title sits in the band
// above it and stays there, and the credits scroll in the frame below it, which ends on a line
// boundary (only "...And You!" waits below it), so that no line is shown cut in half.
constexpr float kTitleBelowTop = 44;
constexpr float kViewBelowTop = 90;
constexpr float kViewHeight = Credit::kInnerHeight - 49;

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
        return;
    }
    const engine::Size size = panel->getContentSize();
    scrollView_ = engine::ScrollView::create();
    scrollView_->setDirection(engine::ScrollView::Direction::Vertical);
    scrollView_->setBounceEnabled(true);
    scrollView_->setScrollBarEnabled(false);
    scrollView_->setContentSize({size.width, kViewHeight});
    scrollView_->setPosition(0, size.height - kViewBelowTop - kViewHeight);
    innerSize_ = {size.width, kInnerHeight};
    scrollView_->setInnerContainerSize(innerSize_);
    scrollView_->setCascadeOpacityEnabled(true);
    panel->addChild(scrollView_, 1);

    const bool english = bridge->getLanguage() != 0;
    if (engine::Sprite* title = engine::Sprite::create(english ? "res/eng_character_credits.png"
                                                               : "res/jpn_character_credits.png")) {
        title->setPosition(size.width / 2, size.height - kTitleBelowTop);
        panel->addChild(title, 5);
    }
    for (int i = 0; i < 4; ++i) {
        engine::Label* text =
            engine::Label::createWithTTF(kBlocks[i], fontFile, static_cast<float>(largeFontSize), {},
                                         engine::TextAlign::Center, engine::VerticalAlign::Top);
        if (!text) {
            continue;
        }
        text->setLineHeight(kLineHeight);
        text->setAnchorPoint({0.5f, 1});
        text->setCascadeOpacityEnabled(true);
        text->setPosition(size.width / 2, kBlockTops[i]);
        scrollView_->addChild(text, 1);
    }
    scrollView_->jumpToTop();
}
