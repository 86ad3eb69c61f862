#pragma once

#include "kit/XTLayer.h"

// The count-in between choosing a song and its play: black, the song's artwork and the start
// sound, then after 1.6 s a fade into a new play screen.
class MusicStart : public XTLayer {
  public:
    static constexpr float kWaitSeconds = 1.6f;

    static MusicStart* create();
    bool init() override;
    void update(float dt) override;

    unsigned getStartPlaybackId() const { return startPlaybackId_; }
    bool hasArtwork() const { return artwork_ != nullptr; }
    // True once the change to the play screen has been asked for; it is asked for only once.
    bool hasLeft() const { return left_; }

  private:
    unsigned startPlaybackId_ = 0;
    engine::Node* artwork_ = nullptr;
    bool start_ = false;
    bool ready_ = false;
    bool left_ = false;
};
