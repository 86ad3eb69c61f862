#pragma once

#include <string>

#include "engine/Sprite.h"

// A row of the Others list: an icon and the name of what it opens. The number picks both the
// icon and the action.
class OthersData : public engine::Sprite {
  public:
    static OthersData* create(int number, const std::string& text);
    using engine::Sprite::init;
    virtual bool init(int number, const std::string& text);

    int getNumber() const { return number_; }
    engine::Sprite* getHighlight() const { return highlight_; }

  private:
    int number_ = 0;
    engine::Sprite* highlight_ = nullptr;  // a child of this board
};
