/*
 * Maps each screen change to a fade time and a function that builds the next scene, and carries
 * the change out. changeScreen() looks its row up by the number of the change, which is why the
 * order of the rows is checked at compile time.
 */
#include "app/ScreenTable.h"

#include <iterator>

#include "engine/Director.h"
#include "online/Login.h"
#include "play/GameScene.h"
#include "result/ResultScene.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"

namespace {

engine::Scene* songListOnArtistPlayed() {
    ResultScene::chooseArtistOfSongPlayed();
    return MusicSelect::scene();
}

engine::Scene* songCoverOfSongChosen() {
    // The artist and the cover flag are set before the scene is made, so that they are in place
    // when the song list is built.
    ResultScene::chooseArtistOfSongPlayed();
    BridgeData::sharedData()->setReopenCover(true);
    return MusicSelect::scene();
}

constexpr ScreenTable::Row kRows[] = {
    {ScreenChange::LoginAfterTitle, 1.2f, [] { return Login::scene(); }},
    {ScreenChange::MusicSelectAfterLogin, 1.6f, [] { return MusicSelect::scene(); }},
    {ScreenChange::PlayAfterSongStart, 1.2f, [] { return GameScene::scene(); }},
    {ScreenChange::PlayAgainAfterPause, 1.8f, [] { return GameScene::scene(); }},
    {ScreenChange::SongListAfterQuit, 1.6f, [] { return MusicSelect::scene(); }},
    {ScreenChange::ResultAfterPlay, 1.2f, [] { return ResultScene::scene(); }},
    {ScreenChange::SongListAfterResult, 1.2f, songListOnArtistPlayed},
    {ScreenChange::PlayAgainAfterResult, 1.2f, [] { return GameScene::scene(); }},
    {ScreenChange::SongCoverAfterOptions, 1.2f, songCoverOfSongChosen},
};

constexpr bool everyChangeInItsPlace() {
    for (int i = 0; i < kScreenChanges; ++i) {
        if (kRows[i].change != static_cast<ScreenChange>(i)) {
            return false;
        }
    }
    return true;
}
// The size is compared first: with a row too few, the && stops there and the order check never
// reads past the table. Two rows swapped also stop the build.
static_assert(std::size(kRows) == kScreenChanges && everyChangeInItsPlace(),
              "the table has one row for each change, in the order of the changes");

}  // namespace

const ScreenTable::Row& ScreenTable::rowOf(ScreenChange change) {
    // Indexed without a range check, so the value has to be a real change, below kScreenChanges.
    return kRows[static_cast<int>(change)];
}

void changeScreen(ScreenChange change) {
    const ScreenTable::Row& row = ScreenTable::rowOf(change);
    engine::Director::instance().replaceScene(engine::TransitionFade::create(row.fadeSeconds, row.next()));
}
