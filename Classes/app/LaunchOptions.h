#pragma once

#include <string>

// How the program was started: the command line, parsed. Plain data, read by the application
// object and the screens that the options concern.
struct LaunchOptions {
    std::string serverUrl;  // base URL of the game server, ends with "/"
    std::string dataDir;    // the writable directory, ends with "/"
    std::string assetsDir;  // the packaged content, ends with "/"

    bool headless = false;   // offscreen drawing, null audio output, fixed step
    bool fixedStep = false;  // every frame exactly 1/60 s and 735 sample frames

    bool play = false;  // start directly in a play of this song and difficulty
    int playSongId = 0;
    int playDifficulty = 0;  // 1 to 3

    std::string replayFile;  // a replay to play back instead of a play ("" for none); implies play
    bool autoplay = false;
    std::string inputFile;       // scripted touches, "" for none
    std::string screenshotsDir;  // "" for no screenshots; ends with "/" otherwise
    bool demo = false;
    bool exitAfterResult = false;
};
