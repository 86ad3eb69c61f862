#pragma once

#include <cstdint>
#include <string>

#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/Variant.h"
#include "kit/XTLayer.h"

class ListenData;

// The hub after login and after every play: a fixed frame with three tabs (Play, Listen, Others)
// and, above it, list panels that slide left and right: artists, an artist's songs, a song's
// difficulties; every song; the Others menu. Tapping a song plays its preview in a loop while its
// lists are shown.
class MusicSelect : public XTLayer {
  public:
    // Where the screen stands; the tab indexes are the states of their lists.
    enum ViewState : int {
        kArtistView = 0,
        kListenView = 1,
        kOthersView = 3,
        kSongView = 4,
        kDifficultyView = 5
    };
    enum Tab : int { kPlayTab = 0, kListenTab = 1, kOthersTab = 3 };

    static constexpr float kSlideSeconds = 0.4f;
    static constexpr float kTabFadeSeconds = 0.3f;
    static constexpr float kBackFadeSeconds = 0.2f;
    static constexpr int kPanelZ = 2;
    static constexpr int kEntryTag = 1;  // the entry inside each list row

    static engine::Scene* scene();
    static MusicSelect* create();
    bool init() override;

    void createFrame();
    void createArtist();
    void createMusic(int artistNumber);
    engine::Sprite* createComingSoon();
    // Every song this build offers is in the catalogue: nothing is left to come.
    bool catalogueComplete() const;
    void backGroundChange(int tab);
    // The slide of a list panel: out to the left (1), out to the right (3), or to the centre;
    // input comes back when it ends.
    engine::FiniteTimeAction* moveLeftRight(int kind);
    void selectArtist(engine::Ref* sender, engine::ListView::EventType type);
    void selectMusic(engine::Ref* sender, engine::ListView::EventType type);
    void update(float dt) override;

    // Difficulty selection.
    void playCue(const std::string& acbPath, const std::string& awbPath);
    void createDifficulty(const engine::VariantMap& record);
    void selectDifficulty(engine::Ref* sender, engine::ListView::EventType type);
    // The song cover of a song and difficulty over the difficulties.
    void openCover(const engine::VariantMap& record, int difficulty);

    // Listen mode.
    void createListen();
    void selectListen(engine::Ref* sender, engine::ListView::EventType type);

    // The Others menu and what it opens.
    void createOthers();
    void othersData(int number, const std::string& text);
    void selectOthers(engine::Ref* sender, engine::ListView::EventType type);
    void howToPlay();
    void userInfo();
    void nameChange();
    void credit();
    void createReview();

    void tabPressed(int tab);
    void backPressed(engine::Ref* sender);

    int getViewState() const { return viewState_; }
    bool isInputEnabled() const { return inputEnabled_; }
    bool isPreviewPlaying() const { return previewPlaying_; }
    int getListenSelection() const { return listenSelection_; }
    float getListTop() const { return listTop_; }
    float getListHeight() const { return listHeight_; }
    // The panels that exist now (nullptr for the others).
    engine::Sprite* getArtistPanel() const { return artist_.panel; }
    engine::Sprite* getSongPanel() const { return song_.panel; }
    engine::Sprite* getDifficultyPanel() const { return difficulty_.panel; }
    engine::Sprite* getListenPanel() const { return listen_.panel; }
    engine::Sprite* getOthersPanel() const { return others_.panel; }
    engine::ListView* getArtistList() const { return artist_.list; }
    engine::ListView* getSongList() const { return song_.list; }
    engine::ListView* getDifficultyList() const { return difficulty_.list; }
    engine::ListView* getListenList() const { return listen_.list; }
    engine::ListView* getOthersList() const { return others_.list; }
    engine::MenuItemToggle* getTabButton(int tab) const;
    engine::Sprite* getBackground(int tab) const;
    engine::Sprite* getTitlePicture(int tab) const;

    // The entry of a list row.
    static engine::Node* entryOf(engine::ListView* list, long row);

  private:
    struct ListPanel {
        engine::Sprite* panel = nullptr;  // a child of this screen while it exists
        engine::ListView* list = nullptr;
    };

    static int slot(int tab);
    ListPanel makePanel(float x, bool scrollBar);
    void removePanel(ListPanel& panel);
    // Slides a panel out to the right and then removes it, unless it has been replaced meanwhile.
    void slideOutAndRemove(ListPanel& panel);
    engine::Layout* addRow(engine::ListView* list, float height, bool touchEnabled, engine::Node* entry,
                           engine::Vec2 entryPosition);
    void addComingSoon(engine::ListView* list);
    void fadeBackButton(int opacity);
    // Stops a playing preview, bringing the menu music back if it had ended.
    void stopPreview();
    void restartMenuMusic();
    void openArtwork(int artistId, int art);
    void openPanel(XTLayer* panel);
    ListenData* listenEntry(long row) const;

    engine::Sprite* backgrounds_[3] = {};  // children of this screen
    engine::Sprite* titles_[3] = {};
    engine::MenuItemToggle* tabs_[3] = {};
    ListPanel artist_, song_, difficulty_, listen_, others_;

    bool previewPlaying_ = false;
    bool inputEnabled_ = true;
    int viewState_ = kArtistView;
    int listenSelection_ = -1;
    float listTop_ = 0;
    float listHeight_ = 0;
};
