#pragma once

#include <cstdint>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "kit/XTLayer.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

class RankingReply;

// The best-score ranking of one song and difficulty outside a play, over a dimmed screen: the
// same list, average and player's best as the result screen's ranking board, in a taller popup.
class Ranking : public XTLayer {
  public:
    static Ranking* create(int songId, int difficulty);
    using XTLayer::init;
    bool init(int songId, int difficulty);

    void createData();
    void getRanking();
    void getRankingRequest(engine::HttpClient* client, engine::HttpResponse* response);
    // Shows a usable reply: the list, and the average in place of "0".
    void showRanking(const RankingReply& reply);
    void closePressed(engine::Ref* sender);

    int getSongId() const { return songId_; }
    int getDifficulty() const { return difficulty_; }
    engine::Sprite* getPopup() const { return popup_; }
    engine::ListView* getList() const { return list_; }
    engine::Label* getAverageLabel() const { return averageLabel_; }
    engine::Label* getBestLabel() const { return bestLabel_; }
    engine::MenuItem* getCloseButton() const { return closeButton_; }

  private:
    int songId_ = 0;
    int difficulty_ = 0;
    engine::Sprite* popup_ = nullptr;
    engine::ListView* list_ = nullptr;
    engine::Label* averageLabel_ = nullptr;
    engine::Label* bestLabel_ = nullptr;
    engine::MenuItem* closeButton_ = nullptr;
};
