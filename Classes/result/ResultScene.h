#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "kit/XTLayer.h"

class RankingReply;
class TimingPanel;
namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

// The result of the play just finished: takes it out of the hand-over state, stores it when it
// counts, shows the song, the judgements, the score and the rank, and leads on to the music
// selection or to the same play again.
struct PlayResult;

class ResultScene : public XTLayer {
  public:
    static engine::Scene* scene();
    static ResultScene* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;

    void createDisplay();
    void createDetail();
    void createScore();
    void createRanking();
    // Puts the latest result into the outbox; the screen then sends what waits there, oldest
    // first.
    // Queues the result with the replay of its play (empty when none was recorded).
    void upRanking(const std::string& replay);
    // Asks for the ranking of the song and difficulty just played.
    void getRanking();
    void getRankingRequest(engine::HttpClient* client, engine::HttpResponse* response);
    // Keeps the play's replay in the data folder, as the chart's best too when it is, and names
    // the file in the result.
    void keepReplay(PlayResult& result, const std::string& replay);
    // Stores the latest result in the save file by the best-result rules; marks the screen for
    // the hard-mode notice the first time a Normal clear opens Hard.
    void saveClearData();
    // Shows a usable ranking reply on the board: the list, and the average in place of "0".
    void showRanking(const RankingReply& reply);

    void nextPressed(engine::Ref* sender);
    void retryPressed(engine::Ref* sender);
    // Opens the timing picture of the play over the screen.
    void timingPressed(engine::Ref* sender);

    // The song list after a result opens on the artist played: the one chosen, or, for a play
    // started from the command line, the song's own.
    static void chooseArtistOfSongPlayed();

    // Called at the end of every init, once the result is stored and the screen stands: the
    // program uses it to end unattended runs.
    static void setBuiltHandler(std::function<void(ResultScene&)> handler);
    // Called once a counting result is both queued for the server and in the save file, before
    // anything is sent: the moment a test stops the program at to see that nothing is lost.
    static void setStoredHandler(std::function<void()> handler);

    // The max-chain row: max chain in percent of the notes, no decimals; "0%" without notes.
    static std::string chainPercent(int maxChain, int noteCount);

    bool getHardReleased() const { return hardReleased_; }
    int getShownDifficulty() const { return shownDifficulty_; }
    engine::Node* getRankPicture() const { return rankPicture_; }
    engine::Sprite* getShinePicture() const { return shinePicture_; }
    engine::MenuItem* getNextButton() const { return nextButton_; }
    engine::MenuItem* getRetryButton() const { return retryButton_; }
    engine::MenuItem* getTimingButton() const { return timingButton_; }
    // The timing picture while it is open, else nullptr.
    TimingPanel* getTimingPanel() const { return timingPanel_.get(); }
    engine::Node* getRankingBoard() const { return rankingBoard_; }
    engine::ListView* getRankingList() const { return rankingList_; }
    engine::Label* getAverageLabel() const { return averageLabel_; }
    engine::Label* getBestLabel() const { return bestLabel_; }
    int64_t getTopScore() const { return topScore_; }
    int64_t getAverage() const { return average_; }

  protected:
    engine::Label* addText(engine::Node* parent, const std::string& text, float size, engine::Vec2 at,
                           engine::Vec2 anchor, bool caption);
    // A captioned common button narrowed to a share of its width.
    engine::MenuItem* narrowButton(const std::string& caption, float widthScale,
                                   engine::MenuItem::Callback callback);
    void showButtons();
    void revealRank();

    int shownDifficulty_ = 1;
    bool hardReleased_ = false;
    bool leaving_ = false;
    engine::Node* rankPicture_ = nullptr;
    engine::Sprite* shinePicture_ = nullptr;
    engine::MenuItem* nextButton_ = nullptr;
    engine::MenuItem* retryButton_ = nullptr;
    engine::MenuItem* timingButton_ = nullptr;
    engine::WeakRef<TimingPanel> timingPanel_;
    engine::Node* rankingBoard_ = nullptr;
    engine::ListView* rankingList_ = nullptr;
    engine::Label* averageLabel_ = nullptr;
    engine::Label* bestLabel_ = nullptr;
    int64_t topScore_ = 0;
    int64_t average_ = 0;
};
