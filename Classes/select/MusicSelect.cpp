/*
 * Runs the song selection screen: the tabs Play, Listen and Others, where Play slides from artists
 * to songs to difficulties. viewState_ names the view on show, and each view is a ListPanel made
 * by makePanel and filled through addRow. List events pass through selectedEntry, which finds the
 * tapped row's entry; the select methods then open the next list, the cover or a panel.
 * inputEnabled_ is lowered when a slide between lists begins and raised when a slide or a tab fade
 * ends. previewPlaying_ and the playback ids in the bridge tell update when to start an ended
 * preview again.
 */
#include "select/MusicSelect.h"

#include <cstdio>
#include <set>

#include "engine/Action.h"
#include "engine/Application.h"
#include "info/Calibration.h"
#include "info/Credit.h"
#include "info/KeySettings.h"
#include "info/Rate.h"
#include "kit/ArtistModal.h"
#include "kit/MoveVornix.h"
#include "online/NameChange.h"
#include "online/UserInfo.h"
#include "play/panels/HowToPlay.h"
#include "select/ArtistData.h"
#include "select/ListenData.h"
#include "select/MusicCover.h"
#include "select/MusicData.h"
#include "select/MusicDetail.h"
#include "select/OthersData.h"
#include "select/SelectParts.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {

// The five arrays from here to kTabX share one index, the one slot() gives for a tab: 0 Play, 1
// Listen, 2 Others. A change of order has to be made in all of them and in slot().
constexpr int kTabs[3] = {MusicSelect::kPlayTab, MusicSelect::kListenTab, MusicSelect::kOthersTab};
constexpr const char* kBackgrounds[3] = {"res/background_play.jpg", "res/background_listen.jpg",
                                         "res/background_others.jpg"};
constexpr const char* kTitles[3] = {"res/character_play.png", "res/character_listen.png",
                                    "res/character_others.png"};
// The middle part of the button pictures' names, as in "res/navigation_play_off.png".
constexpr const char* kTabPictures[3] = {"play", "listen", "others"};
// Offsets from the middle of the screen: at a width of 640 the buttons stand at x 84, 241 and 556.
constexpr float kTabX[3] = {-236, -79, 236};

// Entries are placed from the bottom of their row, so the 18 units beyond kRowHeight become space
// above the first entry.
constexpr float kFirstRowHeight = 126;
constexpr float kRowHeight = 108;
constexpr float kHeaderRowHeight = 140;
constexpr float kRowWidth = 640;
constexpr float kScrollBarWidth = 5;
constexpr engine::Vec2 kScrollBarCorner{12, 20};

// Higher numbers are drawn in front. The cover at 11 hides the tab and back buttons at 10, and the
// picture viewer at 50 can open over all the rest.
constexpr int kBackgroundZ = 0;
constexpr int kFrameMenuZ = 3;
constexpr int kTitleZ = 4;
constexpr int kButtonsZ = 10;
constexpr int kCoverZ = 11;
constexpr int kOverlayZ = 20;
constexpr int kArtworkZ = 50;

// Slides: out to the left, to the centre, out to the right.
constexpr int kSlideLeft = 1;
constexpr int kSlideCentre = 2;
constexpr int kSlideRight = 3;

// Song 12 with "acb" gives "cue/12.acb". The longest int and a three-letter extension need 20
// characters with the terminator, so 32 are enough.
std::string cuePath(int songId, const char* extension) {
    char path[32];
    std::snprintf(path, sizeof path, "cue/%i.%s", songId, extension);
    return path;
}

// The entry of the row that a list event names, once it is selected. A press that starts on a
// row plays the panel sound and flashes the row's highlight, and gives nullptr.
template <class Entry>
Entry* selectedEntry(engine::Ref* sender, engine::ListView::EventType type) {
    auto* list = static_cast<engine::ListView*>(sender);
    // The header board of a list carries the entry tag too; the cast turns it, and any row without
    // an entry of the wanted type, into null.
    auto* entry = dynamic_cast<Entry*>(MusicSelect::entryOf(list, list->getCurSelectedIndex()));
    if (!entry) {
        return nullptr;
    }
    // Compiled only for entry types that have getExist, such as ListenData. A row whose song is
    // absent then ignores both the press and the selection.
    if constexpr (requires { entry->getExist(); }) {
        if (!entry->getExist()) {
            return nullptr;
        }
    }
    // Every other event type counts as a selection, so callers need only test for null.
    if (type == engine::ListView::EventType::PressStarted) {
        criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel);
        SelectParts::flash(entry->getHighlight());
        return nullptr;
    }
    return entry;
}

}  // namespace

engine::Scene* MusicSelect::scene() {
    return sceneWith<MusicSelect>();
}

MusicSelect* MusicSelect::create() {
    return engine::makeAutoreleased<MusicSelect>();
}

// Any value other than Others and Listen falls to index 0, the Play tab.
int MusicSelect::slot(int tab) {
    return tab == kOthersTab ? 2 : tab == kListenTab ? 1 : 0;
}

engine::MenuItemToggle* MusicSelect::getTabButton(int tab) const {
    return tabs_[slot(tab)];
}

// Null when createFrame could not load the picture; backGroundChange tests for that.
engine::Sprite* MusicSelect::getBackground(int tab) const {
    return backgrounds_[slot(tab)];
}

engine::Sprite* MusicSelect::getTitlePicture(int tab) const {
    return titles_[slot(tab)];
}

bool MusicSelect::init() {
    if (!XTLayer::init()) {
        return false;
    }
    listenTouchesAllAtOnce();
    // Keeps 96 units free at the top for the header and 96 at the bottom for the footer. On a
    // screen 1136 high the lists begin at y 1040 and are 944 high.
    listTop_ = winSize.height - 96;
    listHeight_ = listTop_ - 96;
    createFrame();
    // Built even when a song list opens straight afterwards, because Back slides this list in
    // again.
    createArtist();
    // Back from a play or a result: the screen reopens on the artist played.
    if (const int artist = bridge->getSelectedArtist(); artist > 0) {
        // No taps until the slide that createMusic starts has ended; the end of that slide raises
        // the flag.
        inputEnabled_ = false;
        createMusic(artist);
        // Back from the options panel: on the song and difficulty chosen, with its cover open.
        if (bridge->getReopenCover()) {
            // Cleared at once, so that the next visit to the screen does not open the cover again.
            bridge->setReopenCover(false);
            const engine::VariantMap record = bridge->getSelectMusic();
            const int id = SelectParts::intOf(record, "id");
            // The same order as a tap on the song: load and play the preview, then build the
            // difficulty list. The cover then opens without a tap on a difficulty row.
            playCue(cuePath(id, "acb"), cuePath(id, "awb"));
            createDifficulty(record);
            openCover(record, bridge->getDifficulty());
        }
    }
    // Has the engine call update every frame, which is what repeats the preview.
    scheduleUpdate();
    return true;
}

void MusicSelect::createFrame() {
    const float w = winSize.width;
    const float h = winSize.height;
    for (int i = 0; i < 3; ++i) {
        // All three backgrounds and titles exist from the start and only Play's is visible, so a
        // tab change merely fades between them.
        const uint8_t opacity = i == 0 ? 255 : 0;
        if ((backgrounds_[i] = engine::Sprite::create(kBackgrounds[i]))) {
            backgrounds_[i]->setPosition(w / 2, h / 2);
            backgrounds_[i]->setOpacity(opacity);
            addChild(backgrounds_[i], kBackgroundZ);
        }
        if ((titles_[i] = engine::Sprite::create(kTitles[i]))) {
            titles_[i]->setPosition(w / 2, h - 48);
            titles_[i]->setOpacity(opacity);
            addChild(titles_[i], kTitleZ);
        }
    }

    // The header and footer are buttons that do nothing, so touches on them never reach a list.
    auto* header = engine::MenuItemImage::create("res/header_common.png", "res/header_common.png", nullptr);
    header->setPosition(w / 2, h - 48);
    auto* footer = engine::MenuItemImage::create("res/footer_common.png", "res/footer_common.png", nullptr);
    footer->setPosition(w / 2, 48);
    engine::Menu* frame = engine::Menu::create({header, footer});
    frame->setPosition(0, 0);
    addChild(frame, kFrameMenuZ);

    auto* back = engine::MenuItemImage::create("res/button_back.png", "res/button_back.png",
                                               [this](engine::Ref* sender) { backPressed(sender); });
    back->setPosition(w / 2 - 272, h - 48);
    // Invisible at first, as the artist list has no list above it. The button is still there, and
    // backPressed ignores it in that view.
    back->setOpacity(0);
    std::vector<engine::MenuItem*> buttons{back};
    for (int i = 0; i < 3; ++i) {
        const std::string name = kTabPictures[i];
        auto* off = engine::MenuItemImage::create("res/navigation_" + name + "_off.png",
                                                  "res/navigation_" + name + "_off.png", nullptr);
        auto* on = engine::MenuItemImage::create("res/navigation_" + name + "_on.png",
                                                 "res/navigation_" + name + "_on.png", nullptr);
        const int tab = kTabs[i];
        // Item 0 is the unlit picture and item 1 the lit one, so index 1 marks the current tab.
        // The lambda holds its own copy of the tab value.
        tabs_[i] = engine::MenuItemToggle::createWithCallback([this, tab](engine::Ref*) { tabPressed(tab); },
                                                              {off, on});
        tabs_[i]->setSelectedIndex(i == 0 ? 1 : 0);
        tabs_[i]->setPosition(w / 2 + kTabX[i], 42);
        buttons.push_back(tabs_[i]);
    }
    engine::Menu* menu = engine::Menu::createWithArray(buttons);
    menu->setPosition(0, 0);
    addChild(menu, kButtonsZ);
    // One button leaves the songs for the artists and the difficulties for the songs.
    setBackButton(back);
}

// Makes an empty list in a holder of the same size. The holder is anchored at its top centre, so x
// is the middle of the column: half the screen width puts it in view, one and a half widths puts
// it just off to the right.
MusicSelect::ListPanel MusicSelect::makePanel(float x, bool scrollBar) {
    ListPanel p;
    p.panel = engine::Sprite::create();
    p.panel->setContentSize({kRowWidth, listHeight_});
    p.panel->setAnchorPoint({0.5f, 1.0f});
    p.panel->setOpacity(0);
    p.panel->setPosition(x, listTop_);
    addChild(p.panel, kPanelZ);

    p.list = engine::ListView::create();
    p.list->setDirection(engine::ScrollView::Direction::Vertical);
    p.list->setContentSize({kRowWidth, listHeight_});
    p.list->setPosition(0, 0);
    p.list->setBounceEnabled(true);
    p.list->setScrollBarEnabled(scrollBar);
    if (scrollBar) {
        p.list->setScrollBarWidth(kScrollBarWidth);
        p.list->setScrollBarPositionFromCorner(kScrollBarCorner);
    }
    p.panel->addChild(p.list, 1);
    return p;
}

// Removes the panel at once. The cleanup also ends its running actions, so a slide cut short does
// not reach its callback. Clearing the struct lets later tests of panel.panel see that the view is
// gone; an empty panel is accepted.
void MusicSelect::removePanel(ListPanel& panel) {
    if (panel.panel) {
        panel.panel->removeFromParentAndCleanup(true);
    }
    panel = {};
}

void MusicSelect::slideOutAndRemove(ListPanel& panel) {
    engine::Sprite* node = panel.panel;
    if (!node) {
        return;
    }
    // Points to the panel member of this screen, which lasts longer than the slide; the node is
    // remembered apart from it.
    ListPanel* owner = &panel;
    node->runAction(
        engine::Sequence::create({moveLeftRight(kSlideRight), engine::CallFunc::create([owner, node] {
                                      // The member may hold a newer panel by the time the slide
                                      // ends. It is cleared only while it still refers to the node
                                      // that slid out.
                                      if (owner->panel == node) {
                                          *owner = {};
                                      }
                                      node->removeFromParentAndCleanup(true);
                                  })}));
}

// Wraps the entry in a layout, which is the item the list handles, and tags it so that entryOf can
// find it again. The position counts from the row's lower left corner. A null entry gives an empty
// row that still takes up its height.
engine::Layout* MusicSelect::addRow(engine::ListView* list, float height, bool touchEnabled,
                                    engine::Node* entry, engine::Vec2 entryPosition) {
    engine::Layout* row = engine::Layout::create();
    row->setContentSize({kRowWidth, height});
    row->setTouchEnabled(touchEnabled);
    if (entry) {
        entry->setPosition(entryPosition);
        row->addChild(entry, 0, kEntryTag);
    }
    list->pushBackCustomItem(row);
    return row;
}

engine::Node* MusicSelect::entryOf(engine::ListView* list, long row) {
    // A negative index has to be caught before the cast, which would turn -1 into a huge unsigned
    // number.
    if (!list || row < 0) {
        return nullptr;
    }
    engine::Node* item = list->getItem(static_cast<std::size_t>(row));
    return item ? item->getChildByTag(kEntryTag) : nullptr;
}

// Gives the slide for a panel's centre: at a width of 640 it ends at x -320, 320 or 960. Its last
// step raises inputEnabled_, so code that lowers the flag must start one of these slides or a tab
// change, or taps stay ignored.
engine::FiniteTimeAction* MusicSelect::moveLeftRight(int kind) {
    const float w = winSize.width;
    const float x = kind == kSlideLeft ? -0.5f * w : kind == kSlideRight ? 1.5f * w : 0.5f * w;
    return engine::Sequence::create(
        {engine::EaseSineOut::create(engine::MoveTo::create(kSlideSeconds, {x, listTop_})),
         engine::CallFunc::create([this] { inputEnabled_ = true; })});
}

// Changes only the look of the button; whether a press counts is decided in backPressed by
// viewState_.
void MusicSelect::fadeBackButton(int opacity) {
    if (engine::MenuItem* back = getBackButton()) {
        back->runAction(engine::FadeTo::create(kBackFadeSeconds, static_cast<uint8_t>(opacity)));
    }
}

// Artist pictures pass art 0, while songs pass the grp and art of their record.
void MusicSelect::openArtwork(int artistId, int art) {
    ArtistModal* viewer = ArtistModal::create(artistId, art);
    if (!viewer) {
        return;
    }
    viewer->setOpacity(0);
    viewer->setPosition(0, -50);
    addChild(viewer, kArtworkZ);
    viewer->runAction(viewer->popUp());
}

void MusicSelect::createArtist() {
    // A Play tab pressed over the song list builds the artist list afresh; the old one goes.
    removePanel(artist_);
    artist_ = makePanel(winSize.width / 2, true);
    bool first = true;
    const int limit = bridge->getArtistLimit();
    const int language = bridge->getLanguage();
    for (const engine::Variant& item : bridge->getArtistList()) {
        const engine::VariantMap& record = item.asMap();
        const int id = SelectParts::intOf(record, "id");
        // Artists with an id above the limit are left out: with a limit of 8, artist 8 is shown
        // and artist 9 is not.
        if (id > limit) {
            continue;
        }
        ArtistData* entry = ArtistData::create(id, SelectParts::artistName(record, language),
                                               [this, id] { openArtwork(id, 0); });
        if (!entry) {
            continue;
        }
        // first is cleared only once an entry exists, so the tall row goes to the first artist
        // really shown, even when earlier ones were skipped.
        const float height = first ? kFirstRowHeight : kRowHeight;
        first = false;
        // Half its own height puts the entry's lower edge on the bottom of the row.
        addRow(artist_.list, height, true, entry, {kRowWidth / 2, entry->getContentSize().height / 2});
    }
    addComingSoon(artist_.list);
    artist_.list->addEventListener(
        [this](engine::Ref* sender, engine::ListView::EventType type) { selectArtist(sender, type); });
}

// Counts the different songs on offer and compares the number with kLastSong, which takes the ids
// to run from 1 to kLastSong without gaps. The set keeps a song listed twice from counting twice.
bool MusicSelect::catalogueComplete() const {
    std::set<int> offered;
    for (const engine::Variant& item : bridge->getMusicList()) {
        const int id = SelectParts::intOf(item.asMap(), "id");
        if (Vornix::checkMusic(id)) {
            offered.insert(id);
        }
    }
    return static_cast<int>(offered.size()) == Vornix::kLastSong;
}

// The last row of a list, which takes no touch, while songs are still to come.
void MusicSelect::addComingSoon(engine::ListView* list) {
    if (catalogueComplete()) {
        return;
    }
    engine::Sprite* comingSoon = createComingSoon();
    // If the board's picture is missing, an empty row of the same height is added.
    addRow(list, kRowHeight, false, comingSoon,
           {kRowWidth / 2, comingSoon ? comingSoon->getContentSize().height / 2 : 0});
}

engine::Sprite* MusicSelect::createComingSoon() {
    engine::Sprite* board = engine::Sprite::create("res/board_common03.png");
    if (!board) {
        return nullptr;
    }
    const engine::Size size = board->getContentSize();
    board->setPosition(winSize.width / 2, size.height / 2);
    board->setOpacity(128);
    // Lets the icon and the label share the board's half opacity.
    board->setCascadeOpacityEnabled(true);
    if (engine::Sprite* icon = engine::Sprite::create("res/icon_comingsoon.png")) {
        icon->setPosition(size.width / 2 - 248, size.height / 2);
        board->addChild(icon);
    }
    SelectParts::label(board, "Coming Soon", fontFile, largeFontSize, {0, 0.5f},
                       {size.width / 2 - 180, size.height / 2 + 1});
    return board;
}

void MusicSelect::selectArtist(engine::Ref* sender, engine::ListView::EventType type) {
    auto* entry = selectedEntry<ArtistData>(sender, type);
    if (!entry) {
        return;
    }
    // selectedEntry has already run, so a press during a slide still sounds and flashes, but a
    // selection opens nothing.
    if (!inputEnabled_) {
        return;
    }
    inputEnabled_ = false;
    // The row's own artist id, so that a catalogue out of id order still opens the artist tapped.
    const int artist = entry->getArtistId();
    // init reads this when the screen is built again and opens this artist's songs.
    bridge->setSelectedArtist(artist);
    createMusic(artist);
}

// Builds the song list off to the right and slides it in while the artist list slides out to the
// left. The artist panel is kept, so that backPressed can bring it back as it was.
void MusicSelect::createMusic(int artistNumber) {
    // Without this, a second call would slide and build everything again.
    if (viewState_ == kSongView) {
        return;
    }
    viewState_ = kSongView;
    fadeBackButton(255);
    if (artist_.panel) {
        artist_.panel->runAction(moveLeftRight(kSlideLeft));
    }
    removePanel(song_);
    song_ = makePanel(1.5f * winSize.width, false);

    // Looks for the artist's own record to make the header row, and stops at the first match. An
    // unknown artist gives a list without a header.
    const engine::VariantList& artists = bridge->getArtistList();
    for (const engine::Variant& item : artists) {
        const engine::VariantMap& record = item.asMap();
        if (SelectParts::intOf(record, "id") != artistNumber) {
            continue;
        }
        engine::Sprite* board = engine::Sprite::create("res/board_common02.png");
        if (board) {
            const engine::Size size = board->getContentSize();
            const float bw = size.width;
            const float bh = size.height;
            auto* picture = engine::MenuItemImage::create(
                "res/artist/" + std::to_string(artistNumber) + ".png",
                "res/artist/" + std::to_string(artistNumber) + ".png",
                [this, artistNumber](engine::Ref*) { openArtwork(artistNumber, 0); });
            picture->setPosition(bw / 2 - 248, bh / 2);
            const std::string link = SelectParts::textOf(record, "link");
            // The handler keeps its own copy of the link, as record is only a reference into the
            // bridge's list.
            auto* linkButton = engine::MenuItemImage::create("res/button_link.png", "res/button_link.png",
                                                             [this, link](engine::Ref* sender) {
                                                                 buttonMotion(sender);
                                                                 engine::Application::openURL(link);
                                                             });
            linkButton->setPosition(bw / 2 + 248, bh / 2);
            engine::Menu* menu = engine::Menu::create({picture, linkButton});
            menu->setPosition(0, 0);
            board->addChild(menu, 2);
            SelectParts::label(board, SelectParts::artistName(record, bridge->getLanguage()), fontFile,
                               largeFontSize, {0, 0.5f}, {bw / 2 - 180, bh / 2 + 1}, 2);
        }
        // Outside the test for the board, so a missing picture still leaves the header's space.
        addRow(song_.list, kHeaderRowHeight, false, board, {kRowWidth / 2, 68});
        break;
    }

    for (const engine::Variant& item : bridge->getMusicList()) {
        const engine::VariantMap& record = item.asMap();
        const int id = SelectParts::intOf(record, "id");
        // A song belongs to the artist whose id equals its grp, and it also has to pass
        // checkMusic.
        if (SelectParts::intOf(record, "grp") != artistNumber || !Vornix::checkMusic(id)) {
            continue;
        }
        const int group = SelectParts::intOf(record, "grp");
        const int art = SelectParts::intOf(record, "art");
        MusicData* entry = MusicData::create(record, [this, group, art] { openArtwork(group, art); });
        if (!entry) {
            continue;
        }
        // Anchored at its bottom centre, so the y of 2 is the gap below the entry.
        entry->setAnchorPoint({0.5f, 0});
        addRow(song_.list, kRowHeight, true, entry, {kRowWidth / 2, 2});
    }
    song_.list->addEventListener(
        [this](engine::Ref* sender, engine::ListView::EventType type) { selectMusic(sender, type); });
    // Started once the list is filled; the end of this slide lets taps through again.
    song_.panel->runAction(moveLeftRight(kSlideCentre));
}

void MusicSelect::selectMusic(engine::Ref* sender, engine::ListView::EventType type) {
    auto* entry = selectedEntry<MusicData>(sender, type);
    if (!entry) {
        return;
    }
    if (!inputEnabled_) {
        return;
    }
    inputEnabled_ = false;
    const int id = entry->getMid();
    // Loads the song's bank as well as playing it; selectDifficulty later refuses to open a cover
    // without that bank.
    playCue(cuePath(id, "acb"), cuePath(id, "awb"));
    createDifficulty(entry->getData());
}

void MusicSelect::restartMenuMusic() {
    // The music player loops its cue: the playback it replaces is stopped first, or two would
    // play for ever.
    criadx2le::stop(bridge->getMusicPlaybackId());
    bridge->setMusicPlaybackId(criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic));
}

// Ends the preview and brings the menu music back. Nothing is restarted when no preview was
// playing.
void MusicSelect::stopPreview() {
    // Lowered before the stop, so that update does not take the removed playback for a song that
    // ran out.
    previewPlaying_ = false;
    if (criadx2le::getStatus(bridge->getPreviewPlaybackId()) == terms::kStatusPlaying) {
        criadx2le::stop(bridge->getPreviewPlaybackId());
        // playCue stopped the menu music when the preview began; it is started again only if that
        // playback is really gone.
        if (criadx2le::getStatus(bridge->getMusicPlaybackId()) == terms::kStatusRemoved) {
            restartMenuMusic();
        }
    }
}

void MusicSelect::tabPressed(int tab) {
    engine::MenuItemToggle* toggle = getTabButton(tab);
    // A toggle flips with each tap, so a tap on the lit tab would turn it off; this lights it
    // again before the early return.
    toggle->setSelectedIndex(1);
    // Tab values double as view states. From the songs or difficulties the state differs from
    // Play's, so the Play tab leads back to the artists.
    if (viewState_ == tab) {
        return;
    }
    criadx2le::playCueById(terms::kEffectPlayer, terms::kCueTab);
    stopPreview();
    if (tab == kPlayTab) {
        createArtist();
    } else if (tab == kListenTab) {
        createListen();
    } else {
        createOthers();
    }
    // Follows the building of the new list: this call sets viewState_ to the tab and removes the
    // panels of the other views.
    backGroundChange(tab);
    for (engine::MenuItemToggle* other : tabs_) {
        if (other != toggle) {
            other->setSelectedIndex(0);
        }
    }
    // A tab opens on its top list, where there is nothing to go back to.
    fadeBackButton(0);
}

void MusicSelect::backGroundChange(int tab) {
    viewState_ = tab;
    for (int i = 0; i < 3; ++i) {
        const int opacity = kTabs[i] == tab ? 255 : 0;
        if (backgrounds_[i]) {
            backgrounds_[i]->runAction(MoveVornix::fade(kTabFadeSeconds, opacity));
        }
        if (titles_[i]) {
            // Raises inputEnabled_ as well. A tab pressed during a slide removes the sliding
            // panel, and with it the step that would have raised the flag.
            titles_[i]->runAction(
                engine::Sequence::create({MoveVornix::fade(kTabFadeSeconds, opacity),
                                          engine::CallFunc::create([this] { inputEnabled_ = true; })}));
        }
    }
    // Removes a panel unless it belongs to the tab now shown. Songs and difficulties are not tabs,
    // so their panels go whichever tab was pressed.
    const auto dropUnless = [this, tab](ListPanel& panel, int state, bool fadesBack) {
        if (tab == state || !panel.panel) {
            return;
        }
        removePanel(panel);
        if (fadesBack) {
            fadeBackButton(0);
        }
    };
    dropUnless(artist_, kArtistView, true);
    dropUnless(listen_, kListenView, true);
    dropUnless(others_, kOthersView, true);
    dropUnless(song_, kSongView, false);
    dropUnless(difficulty_, kDifficultyView, false);
}

void MusicSelect::backPressed(engine::Ref* sender) {
    // Works only in the two lower lists and only between slides, so a quick second press cannot
    // skip a level.
    if ((viewState_ != kSongView && viewState_ != kDifficultyView) || !inputEnabled_) {
        return;
    }
    inputEnabled_ = false;
    buttonMotion(sender);
    if (viewState_ == kSongView) {
        viewState_ = kArtistView;
        // The artist panel was only moved off to the left, so it returns with its rows intact.
        if (artist_.panel) {
            artist_.panel->runAction(moveLeftRight(kSlideCentre));
        }
        slideOutAndRemove(song_);
        fadeBackButton(0);
        return;
    }
    viewState_ = kSongView;
    // The song was playing because of the difficulty list, so leaving that list ends it and lets
    // the menu music return.
    stopPreview();
    if (song_.panel) {
        song_.panel->runAction(moveLeftRight(kSlideCentre));
    }
    slideOutAndRemove(difficulty_);
    fadeBackButton(255);
}

// Repeats the preview: once its playback is removed, the song starts again from 0 and the new
// playback id replaces the old one, which the next frame then watches.
void MusicSelect::update(float /*dt*/) {
    if (!previewPlaying_) {
        return;
    }
    const uint32_t preview = bridge->getPreviewPlaybackId();
    if (criadx2le::getStatus(preview) != terms::kStatusRemoved) {
        return;
    }
    // The Listen row was stopped by a tap. selectListen leaves previewPlaying_ set in that case,
    // so this test is what keeps the song silent.
    if (viewState_ == kListenView && listenSelection_ == -1) {
        return;
    }
    bridge->setPreviewPlaybackId(criadx2le::playStartTime(terms::kSongPlayer, preview, terms::kSongCue, 0));
}

// Swaps the menu music for a song's preview. The bank of the previous song is released before the
// new one is loaded into the same player.
void MusicSelect::playCue(const std::string& acbPath, const std::string& awbPath) {
    criadx2le::stop(bridge->getMusicPlaybackId());
    if (criadx2le::alreadyLoadAcbFile(terms::kSongPlayer)) {
        criadx2le::releaseAcbFile(terms::kSongPlayer);
    }
    criadx2le::loadAcbFile(terms::kSongPlayer, acbPath.c_str(), awbPath.c_str());
    bridge->setPreviewPlaybackId(
        criadx2le::playStartTime(terms::kSongPlayer, bridge->getPreviewPlaybackId(), terms::kSongCue, 0));
    // From here on update watches the playback and repeats it.
    previewPlaying_ = true;
}

// Builds the list of difficulties for one song and slides it in from the right. The song list
// moves off to the left and is kept for Back.
void MusicSelect::createDifficulty(const engine::VariantMap& record) {
    if (viewState_ == kDifficultyView) {
        return;
    }
    viewState_ = kDifficultyView;
    if (song_.panel) {
        song_.panel->runAction(moveLeftRight(kSlideLeft));
    }
    fadeBackButton(255);
    removePanel(difficulty_);
    difficulty_ = makePanel(1.5f * winSize.width, false);

    if (engine::Sprite* board = engine::Sprite::create("res/board_common02.png")) {
        const engine::Size size = board->getContentSize();
        const float bw = size.width;
        const float bh = size.height;
        const int group = SelectParts::intOf(record, "grp");
        const int art = SelectParts::intOf(record, "art");
        SelectParts::pictureButton(board, SelectParts::artworkPath(group, art), {bw / 2 - 248, bh / 2}, 2,
                                   [this, group, art](engine::Ref*) { openArtwork(group, art); });
        SelectParts::label(board, SelectParts::textOf(record, "title"), fontFile, largeFontSize, {0, 0.5f},
                           {bw / 2 - 180, bh / 2 + 17}, 2);
        SelectParts::label(board, SelectParts::artistName(record, bridge->getLanguage()), fontFile,
                           smallFontSize, {0, 0.5f}, {bw / 2 - 180, bh / 2 - 18}, 2);
        addRow(difficulty_.list, kHeaderRowHeight, false, board, {kRowWidth / 2, 68});
    } else {
        // An empty header keeps the difficulty rows at their usual height when the board's picture
        // is missing.
        addRow(difficulty_.list, kHeaderRowHeight, false, nullptr, {});
    }
    for (int d = terms::kEasy; d <= terms::kHard; ++d) {
        MusicDetail* entry = MusicDetail::create(record, d);
        if (!entry) {
            continue;
        }
        // A locked difficulty is listed but its row takes no touch. The extra 2 units leave a gap
        // below the entry: one 100 high is centred at y 52.
        addRow(difficulty_.list, kRowHeight, entry->getPermit(), entry,
               {kRowWidth / 2, entry->getContentSize().height / 2 + 2});
    }
    difficulty_.list->addEventListener(
        [this](engine::Ref* sender, engine::ListView::EventType type) { selectDifficulty(sender, type); });
    difficulty_.panel->runAction(moveLeftRight(kSlideCentre));
}

void MusicSelect::selectDifficulty(engine::Ref* sender, engine::ListView::EventType type) {
    auto* entry = selectedEntry<MusicDetail>(sender, type);
    if (!entry) {
        return;
    }
    // Without the song's bank there is nothing to play.
    if (!criadx2le::musicExist(terms::kSongPlayer, terms::kSongCue) || !entry->getPermit()) {
        return;
    }
    openCover(entry->getData(), entry->getDifficulty());
}

// Lays the cover over the difficulty list, which stays in place beneath it. Both a tap on a
// difficulty and init's reopening come through here.
void MusicSelect::openCover(const engine::VariantMap& record, int difficulty) {
    MusicCover* cover = MusicCover::create(record, difficulty);
    if (!cover) {
        return;
    }
    // The cover runs this just before it stops the preview, so that update does not start the song
    // again under the count-in.
    cover->setCueStop([this] { previewPlaying_ = false; });
    cover->setOpacity(0);
    addChild(cover, kCoverZ);
    cover->runAction(engine::FadeIn::create(0.3f));
}

void MusicSelect::createListen() {
    // Holds the playing row's index plus one, or -1 for none. Fresh rows show no song as playing,
    // so the mark starts over with them.
    listenSelection_ = -1;
    removePanel(listen_);
    listen_ = makePanel(winSize.width / 2, true);
    bool first = true;
    for (const engine::Variant& item : bridge->getMusicList()) {
        const engine::VariantMap& record = item.asMap();
        if (!Vornix::checkMusic(SelectParts::intOf(record, "id"))) {
            continue;
        }
        const int group = SelectParts::intOf(record, "grp");
        const int art = SelectParts::intOf(record, "art");
        ListenData* entry = ListenData::create(record, [this, group, art] { openArtwork(group, art); });
        if (!entry) {
            continue;
        }
        entry->setAnchorPoint({0.5f, 0});
        // The entry is anchored at its bottom, so y 0 leaves the first row's extra height above
        // it.
        addRow(listen_.list, first ? kFirstRowHeight : kRowHeight, true, entry, {kRowWidth / 2, 0});
        first = false;
    }
    addComingSoon(listen_.list);
    listen_.list->addEventListener(
        [this](engine::Ref* sender, engine::ListView::EventType type) { selectListen(sender, type); });
}

// Null for the "Coming Soon" row, whose entry is no ListenData, and when there is no Listen list.
ListenData* MusicSelect::listenEntry(long row) const {
    return dynamic_cast<ListenData*>(entryOf(listen_.list, row));
}

void MusicSelect::selectListen(engine::Ref* sender, engine::ListView::EventType type) {
    auto* entry = selectedEntry<ListenData>(sender, type);
    if (!entry) {
        return;
    }
    const long row = static_cast<engine::ListView*>(sender)->getCurSelectedIndex();
    // Gives the row that was playing its play icon back, whichever row was tapped. For a selection
    // of 5 that is row 4.
    if (listenSelection_ >= 0) {
        if (ListenData* playing = listenEntry(listenSelection_ - 1)) {
            playing->setStop();
        }
    }
    // A tap on the playing row stops it: with row 4 playing the mark is 5, which equals 4 + 1. The
    // mark is cleared and the menu music takes over.
    if (listenSelection_ == row + 1) {
        listenSelection_ = -1;
        criadx2le::stop(bridge->getPreviewPlaybackId());
        restartMenuMusic();
        return;
    }
    // Shows the stop icon, as the next tap on this row will stop the song.
    entry->setPlay();
    listenSelection_ = static_cast<int>(row) + 1;
    const int id = entry->getMid();
    playCue(cuePath(id, "acb"), cuePath(id, "awb"));
}

void MusicSelect::createOthers() {
    removePanel(others_);
    others_ = makePanel(winSize.width / 2, true);
    const bool english = bridge->getLanguage() != 0;
    // The numbers are keys for selectOthers and not positions: 4 stands in the sixth row. Number 1
    // has to come first, because othersData gives it the taller first row.
    othersData(1, english ? "How to Play" : "遊び方");
    othersData(2, english ? "User Info" : "ユーザー情報");
    othersData(3, english ? "Change User Name" : "ユーザー名の変更");
    othersData(5, english ? "Credits" : "クレジット");
    othersData(6, english ? "Rate Our App" : "アプリのレビュー");
    othersData(4, english ? "Timing Calibration" : "タイミング調整");
    othersData(7, english ? "Key Settings" : "キー設定");
    others_.list->addEventListener(
        [this](engine::Ref* sender, engine::ListView::EventType type) { selectOthers(sender, type); });
}

void MusicSelect::othersData(int number, const std::string& text) {
    OthersData* entry = OthersData::create(number, text);
    // An entry that could not be made is skipped, and the other rows move up.
    if (!entry || !others_.list) {
        return;
    }
    addRow(others_.list, number == 1 ? kFirstRowHeight : kRowHeight, true, entry,
           {kRowWidth / 2, entry->getContentSize().height / 2});
}

void MusicSelect::selectOthers(engine::Ref* sender, engine::ListView::EventType type) {
    auto* entry = selectedEntry<OthersData>(sender, type);
    if (!entry) {
        return;
    }
    // Matches the numbers given out in createOthers; a number without a case does nothing.
    switch (entry->getNumber()) {
        case 1:
            howToPlay();
            break;
        case 2:
            userInfo();
            break;
        case 3:
            nameChange();
            break;
        case 4:
            openPanel(Calibration::create());
            break;
        case 5:
            credit();
            break;
        case 6:
            createReview();
            break;
        case 7:
            openPanel(KeySettings::create());
            break;
        default:
            break;
    }
}

// Shows a panel over the lists, the tabs and any cover. It starts invisible and 50 units below its
// place, and its pop-up action takes it from there.
void MusicSelect::openPanel(XTLayer* panel) {
    if (!panel) {
        return;
    }
    panel->setOpacity(0);
    panel->setPosition(0, -50);
    addChild(panel, kOverlayZ);
    // The press on the row has already played the panel sound.
    panel->runAction(panel->popUpNoSE());
}

// A null from create is passed on, as openPanel ignores it; the openers below rely on the same
// test.
void MusicSelect::howToPlay() {
    openPanel(HowToPlay::create());
}

void MusicSelect::userInfo() {
    openPanel(UserInfo::create());
}

void MusicSelect::nameChange() {
    openPanel(NameChange::create());
}

void MusicSelect::credit() {
    openPanel(Credit::create());
}

void MusicSelect::createReview() {
    openPanel(Rate::create());
}
