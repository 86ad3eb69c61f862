#pragma once

#include <string>
#include <vector>

#include "app/LaunchOptions.h"

// The velnari command line. Defaults come from the caller (the build's server and assets, the
// user's data folder), so parsing depends on nothing but its arguments.
struct CommandLineDefaults {
    std::string serverUrl;
    std::string dataDir;
    std::string assetsDir;
};

struct CommandLineResult {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    LaunchOptions options;
    std::string error;  // names the option at fault
};

CommandLineResult parseCommandLine(const std::vector<std::string>& args, const CommandLineDefaults& defaults);
std::string commandLineHelp();
// $XDG_DATA_HOME/velnari/, or ~/.local/share/velnari/ when it is not set.
std::string defaultDataDir();
