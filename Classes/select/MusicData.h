#pragma once

#include <functional>

#include "engine/Sprite.h"
#include "engine/Variant.h"
#include "shared/Property.h"

// A row of an artist's song list: the artwork (which opens the picture viewer), the title, and
// the rank reached on each difficulty.
class MusicData : public engine::Sprite {
  public:
    using Callback = std::function<void()>;

    static MusicData* create(const engine::VariantMap& record, Callback artworkCallback);

    VELNARI_PROPERTY(engine::VariantMap, data, Data);
    VELNARI_PROPERTY(int, mid, Mid) = 0;
    VELNARI_PROPERTY(bool, ok, Ok) = false;

  public:
    using engine::Sprite::init;
    virtual bool init(const engine::VariantMap& record, Callback artworkCallback);

    engine::Sprite* getHighlight() const { return highlight_; }
    engine::Sprite* getContent() const { return content_; }
    // The rank of difficulty 1, 2 or 3; 0 without a clear record.
    int getRank(int difficulty) const;

  private:
    Callback callback_;
    engine::Sprite* highlight_ = nullptr;  // children of this board
    engine::Sprite* content_ = nullptr;
    int ranks_[3] = {0, 0, 0};
};
