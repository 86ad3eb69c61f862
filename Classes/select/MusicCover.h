#pragma once

#include <functional>

#include "engine/Menu.h"
#include "engine/Variant.h"
#include "kit/XTLayer.h"

// The song cover over the music select screen: the large artwork, the song, the chosen
// difficulty and its best performance, with cancel, ranking and "Select", which starts the play
// through the count-in.
class MusicCover : public XTLayer {
  public:
    using Callback = std::function<void()>;

    static MusicCover* create(const engine::VariantMap& record, int difficulty);
    using XTLayer::init;
    bool init(const engine::VariantMap& record, int difficulty);

    // Run by "Select" before the play starts.
    void setCueStop(Callback callback) { cueStop_ = std::move(callback); }

    void cancelPressed(engine::Ref* sender);
    void rankingPressed(engine::Ref* sender);
    void startPressed(engine::Ref* sender);
    // Plays the player's best play of this chart back, through the count-in as "Select" does.
    void watchPressed(engine::Ref* sender);

    // The chain as a percentage of the notes, "%.0f%%"; "0%" for fewer than one note.
    static std::string chainText(int chain, int notes);

    engine::MenuItem* getCancelButton() const { return cancelButton_; }
    engine::MenuItem* getStartButton() const { return startButton_; }
    engine::MenuItem* getRankingButton() const { return rankingButton_; }
    // Shown only when the chart has a best play kept; nullptr otherwise.
    engine::MenuItem* getWatchButton() const { return watchButton_; }
    const engine::VariantMap& getRecord() const { return record_; }
    int getDifficulty() const { return difficulty_; }

  private:
    void createBest();

    engine::VariantMap record_;
    int difficulty_ = 0;
    Callback cueStop_;
    bool started_ = false;
    // Children of this panel.
    engine::MenuItem* cancelButton_ = nullptr;
    engine::MenuItem* startButton_ = nullptr;
    engine::MenuItem* rankingButton_ = nullptr;
    engine::MenuItem* watchButton_ = nullptr;

    static constexpr float kWatchButtonY = 130;
};
