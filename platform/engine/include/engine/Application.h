#pragma once

#include <functional>
#include <string>

namespace engine {

// The languages the device can report. The numbers are stable: they are sent to servers.
enum class Language {
    English = 0,
    Chinese = 1,
    French = 2,
    Italian = 3,
    German = 4,
    Spanish = 5,
    Dutch = 6,
    Russian = 7,
    Korean = 8,
    Japanese = 9,
    Hungarian = 10,
    Portuguese = 11,
    Arabic = 12,
    Norwegian = 13,
    Polish = 14,
    Turkish = 15,
    Ukrainian = 16,
    Romanian = 17,
    Bulgarian = 18,
};

// Where the program runs. The numbers are stable: they are sent to servers.
enum class Platform { Unknown = 0, Linux = 1 };

// What the program asks of the system it runs on.
class Application {
  public:
    // From the user's locale: the first of LC_ALL, LC_MESSAGES and LANG that is set ("ja_JP.UTF-8"
    // gives "ja" and Japanese); English when none is set or the locale is "C" or "POSIX".
    static std::string currentLanguageCode();
    static Language currentLanguage();
    // The same rules for a locale name, for callers that have one.
    static std::string languageCodeOf(const std::string& locale);
    static Language languageOf(const std::string& code);

    static Platform targetPlatform() { return Platform::Linux; }

    // The program's version text; the program sets it from its build at start-up.
    static std::string version();
    static void setVersion(std::string version);

    // Opens an http or https address in the system browser (xdg-open, started directly with the
    // address as its one argument, never through a shell). False for any other kind of address or
    // when the browser could not be started.
    static bool openURL(const std::string& url);
    static bool isOpenableURL(const std::string& url);
    // Replaces the system browser for the addresses that pass the check above (a headless run
    // records them instead of starting a browser); an empty function restores the browser.
    static void setURLOpener(std::function<bool(const std::string&)> opener);
};

}  // namespace engine
