#pragma once

#include <functional>

#include "engine/Sprite.h"
#include "engine/Variant.h"
#include "shared/Property.h"

// A row of the Listen list: artwork (which opens the picture viewer), title, artist and a play
// icon that turns into a stop icon while the song is playing.
class ListenData : public engine::Sprite {
  public:
    using Callback = std::function<void()>;

    static ListenData* create(const engine::VariantMap& record, Callback artworkCallback);

    VELNARI_PROPERTY(engine::VariantMap, data, Data);
    VELNARI_PROPERTY(int, mid, Mid) = 0;
    VELNARI_PROPERTY(int, grp, Grp) = 0;
    VELNARI_PROPERTY(int, pack, Pack) = 0;
    VELNARI_PROPERTY(bool, exist, Exist) = false;

  public:
    using engine::Sprite::init;
    virtual bool init(const engine::VariantMap& record, Callback artworkCallback);

    // The stop icon instead of the play icon, and back.
    void setPlay();
    void setStop();

    engine::Sprite* getHighlight() const { return highlight_; }
    engine::Sprite* getPlayIcon() const { return playIcon_; }
    engine::Sprite* getStopIcon() const { return stopIcon_; }

  private:
    Callback callback_;
    engine::Sprite* highlight_ = nullptr;  // children of this board
    engine::Sprite* content_ = nullptr;
    engine::Sprite* playIcon_ = nullptr;
    engine::Sprite* stopIcon_ = nullptr;
};
