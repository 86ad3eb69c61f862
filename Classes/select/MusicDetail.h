#pragma once

#include "engine/Sprite.h"
#include "engine/Variant.h"
#include "shared/Property.h"

// A row of a song's difficulty list: the difficulty, and the best result kept on the device for
// it (score, rank, whether it was cleared). Hard is locked, dimmed and says so, until the song's
// Normal has been cleared.
class MusicDetail : public engine::Sprite {
  public:
    static MusicDetail* create(const engine::VariantMap& record, int difficulty);

    VELNARI_PROPERTY(engine::VariantMap, data, Data);
    VELNARI_PROPERTY(int, difficulty, Difficulty) = 0;
    VELNARI_PROPERTY(bool, permit, Permit) = true;

  public:
    using engine::Sprite::init;
    virtual bool init(const engine::VariantMap& record, int difficulty);

    engine::Sprite* getHighlight() const { return highlight_; }
    int getScore() const { return score_; }
    int getRank() const { return rank_; }
    int getClear() const { return clear_; }

    // "Failed" for a play that was not cleared, "Clear" for a cleared one, "" without a record.
    static const char* clearText(int clear);

  private:
    engine::Sprite* highlight_ = nullptr;  // a child of this board
    int score_ = 0;
    int rank_ = 0;
    int clear_ = 0;
};
