#pragma once

#include <string>

#include "app/LaunchOptions.h"
#include "engine/Variant.h"

// Starting straight into a play from the command line: the song record from the catalogue of the
// assets folder, the login before the play, the automation of headless, autoplay and scripted
// runs, and the end of an unattended run once its result is on the screen.
class PlayLaunch {
  public:
    PlayLaunch() = delete;

    // Logs in, then opens the play screen for --play (or --demo); false, with a message on stderr, when the play
    // cannot start (no such song, a record that cannot be played, a bad input script).
    static bool start(const LaunchOptions& options);

    // The song record of an id in a catalogue text ("songs" of the packaged catalogue.json);
    // empty when there is none. The first song in the catalogue for id 0.
    static engine::VariantMap findSong(const std::string& catalogueJson, int songId, std::string& error);
};
