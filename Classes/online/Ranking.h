#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "kit/XTLayer.h"
#include "online/RankingReply.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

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

    // An entry of the list tapped: its ranked play's replay is fetched from the server and, once
    // it has come, handed to the watch handler (the screen beneath plays it back). A failed fetch
    // says so on the popup and changes nothing.
    using WatchHandler = std::function<void(const std::string& replay)>;
    void setWatchHandler(WatchHandler handler) { watchHandler_ = std::move(handler); }
    void watchEntry(std::size_t row);
    void watchRequest(engine::HttpResponse* response);
    engine::Label* getWatchNote() const { return watchNote_; }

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
    engine::Label* watchNote_ = nullptr;
    std::vector<RankingReply::Row> rows_;
    WatchHandler watchHandler_;
    bool fetching_ = false;
};
