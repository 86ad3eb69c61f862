#pragma once

#include <string>

#include "engine/Geometry.h"
#include "engine/Label.h"
#include "engine/ScrollView.h"
#include "online/RankingReply.h"

// The scrolling list of a ranking reply, one row an entry, as the result screen's board and the
// rankings popup show it; only the sizes differ between the two.
class RankingList {
  public:
    struct Sizes {
        engine::Size list;   // the view
        float rowHeight;     // each list item
        float stripHeight;   // the transparent strip on the item that holds the labels
        float labelDrop;     // the labels sit this far below the strip's middle
        float stripCentreX;  // the strip's centre from the item's left edge
        float nameLeft;      // left edge of "rank name" on the strip
        float scoreRight;    // right edge of the score on the strip
    };

    RankingList() = delete;

    // A vertical list with bounce and no scroll bar, placed at (8, 8) of its parent; the player's
    // own rows blink.
    static engine::ListView* create(const RankingReply& reply, const Sizes& sizes,
                                    const std::string& fontFile, float fontSize);

    // The rows' labels, for whoever reads the list: the name label and the score label of row i.
    static engine::Label* nameLabelOf(engine::ListView* list, std::size_t row);
    static engine::Label* scoreLabelOf(engine::ListView* list, std::size_t row);
};
