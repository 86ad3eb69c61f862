/*
 * Turns a parsed ranking reply into a list view: each row becomes an item that holds a strip,
 * which in turn holds a name label and a score label. The child tags tie the two halves together,
 * as create attaches by tag and the label getters walk item, strip and label by the same tags. No
 * state is kept beside the node tree.
 */
#include "online/RankingList.h"

#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Utf8.h"
#include "kit/MoveVornix.h"

namespace {

constexpr int kStripTag = 1;
constexpr int kNameTag = 2;
constexpr int kScoreTag = 3;
constexpr int kOwnRowBlink = 4;

// Gives null for a null list, a row past the end or a missing child, so a caller may probe any
// row.
engine::Label* labelOf(engine::ListView* list, std::size_t row, int tag) {
    if (list == nullptr || row >= list->getItemCount()) {
        return nullptr;
    }
    engine::Node* strip = list->getItem(row)->getChildByTag(kStripTag);
    return strip ? dynamic_cast<engine::Label*>(strip->getChildByTag(tag)) : nullptr;
}

}  // namespace

engine::ListView* RankingList::create(const RankingReply& reply, const Sizes& sizes,
                                      const std::string& fontFile, float fontSize) {
    engine::ListView* list = engine::ListView::create();
    list->setDirection(engine::ScrollView::Direction::Vertical);
    list->setBounceEnabled(true);
    list->setScrollBarEnabled(false);
    list->setContentSize(sizes.list);
    list->setPosition(8, 8);
    for (const RankingReply::Row& row : reply.rows) {
        engine::Layout* item = engine::Layout::create();
        item->setContentSize({sizes.list.width, sizes.rowHeight});
        // An empty sprite: a strip that holds the labels and draws nothing itself.
        engine::Sprite* strip = engine::Sprite::create();
        strip->setContentSize({sizes.list.width, sizes.stripHeight});
        strip->setPosition(sizes.stripCentreX, sizes.rowHeight / 2);
        item->addChild(strip, 0, kStripTag);

        // Measured from the strip's bottom: a strip 40 high with a drop of 2 puts the labels at
        // 18.
        const float y = sizes.stripHeight / 2 - sizes.labelDrop;
        // Names come from other players: broken bytes are shown as such rather than dropped.
        engine::Label* name =
            engine::Label::createWithTTF(engine::utf8Repair(RankingReply::nameText(row)), fontFile, fontSize);
        name->setAnchorPoint({0, 0.5f});
        name->setPosition(sizes.nameLeft, y);
        strip->addChild(name, 0, kNameTag);
        engine::Label* score =
            engine::Label::createWithTTF(RankingReply::scoreText(row.score), fontFile, fontSize);
        // Anchored at the right, so scores of different lengths end at the same x, while names
        // grow rightwards from nameLeft.
        score->setAnchorPoint({1, 0.5f});
        score->setPosition(sizes.scoreRight, y);
        strip->addChild(score, 0, kScoreTag);
        if (row.own) {
            name->runAction(MoveVornix::lampBlink(kOwnRowBlink));
            score->runAction(MoveVornix::lampBlink(kOwnRowBlink));
        }
        list->pushBackCustomItem(item);
    }
    return list;
}

engine::Label* RankingList::nameLabelOf(engine::ListView* list, std::size_t row) {
    return labelOf(list, row, kNameTag);
}

engine::Label* RankingList::scoreLabelOf(engine::ListView* list, std::size_t row) {
    return labelOf(list, row, kScoreTag);
}
