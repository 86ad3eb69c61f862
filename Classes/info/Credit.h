#pragma once

#include "engine/ScrollView.h"
#include "kit/XTLayer.h"

// The credits: who made the game and its content, in a list that scrolls inside the panel below
// its fixed title.
class Credit : public XTLayer {
  public:
    static constexpr float kInnerHeight = 653;

    static Credit* create();
    bool init() override;
    void createData();

    engine::ScrollView* getScrollView() const { return scrollView_; }
    engine::Size getInnerSize() const { return innerSize_; }

    // The four blocks of credit lines, heading first, as the panel shows them.
    static const char* block(int index);

  private:
    engine::ScrollView* scrollView_ = nullptr;  // a child of the panel picture
    engine::Size innerSize_{};
};
