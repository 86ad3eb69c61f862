#pragma once

// The moves between screens, named by what has happened. A screen asks for one and app/'s table
// of screen changes says which screen follows and with which fade, so that no screen needs to
// know another to move on.
enum class ScreenChange {
    LoginAfterTitle,        // the title left for the login
    MusicSelectAfterLogin,  // logged in
    PlayAfterSongStart,     // a song and difficulty chosen and started
    PlayAgainAfterPause,    // "retry" on the pause panel
    SongListAfterQuit,      // "quit" on the pause panel, or a song that cannot be played left
    ResultAfterPlay,        // a play's result handed over
    SongListAfterResult,    // "next" on the result: the song list on the artist played
    PlayAgainAfterResult,   // "retry" on the result
    SongCoverAfterOptions,  // back on the options panel before a play: the song cover it came from
};
inline constexpr int kScreenChanges = static_cast<int>(ScreenChange::SongCoverAfterOptions) + 1;

// Replaces the running screen with the one that follows `change`, fading as the table says.
void changeScreen(ScreenChange change);
