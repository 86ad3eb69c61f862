#pragma once

#include <string>

#include "app/LaunchOptions.h"
#include "engine/Variant.h"

// Starting straight into a play from the command line: the song record from the catalogue of the
// assets folder, the automation of headless, autoplay and scripted runs, and the RESULT line.
class PlayLaunch {
  public:
    PlayLaunch() = delete;

    // Opens the play screen for --play (or --demo); false, with a message on stderr, when the play
    // cannot start (no such song, a record that cannot be played, a bad input script).
    static bool start(const LaunchOptions& options);

    // The song record of an id in a catalogue text ("songs" of the packaged catalogue.json);
    // empty when there is none. The first song in the catalogue for id 0.
    static engine::VariantMap findSong(const std::string& catalogueJson, int songId, std::string& error);
};
