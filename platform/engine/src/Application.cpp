/*
 * Answers questions about the app's surroundings: the user's language from the environment, the
 * version text and the opening of web addresses. The language goes from an environment variable to
 * a short code and from there to an enum value, with English wherever nothing fits. The version
 * and the URL opener are shared by the whole process, each behind its own mutex, and are copied
 * out under the lock.
 */
#include "engine/Application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace engine {

namespace {

std::mutex versionMutex;
std::string versionText = "0.0.0";
std::mutex openerMutex;
std::function<bool(const std::string&)> urlOpener;

}  // namespace

// Takes the leading letters in lower case: "pt_BR.UTF-8" gives "pt". "C.UTF-8" leaves one letter
// and an empty locale none, so both fall back to "en".
std::string Application::languageCodeOf(const std::string& locale) {
    std::string code;
    for (const char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            break;
        }
        code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (code.size() < 2 || code.size() > 3 || locale == "C" || locale == "POSIX") {
        return "en";
    }
    return code;
}

// Expects a lower-case code as languageCodeOf() returns it. The table holds two-letter codes, so a
// three-letter one such as "deu" ends up as English.
Language Application::languageOf(const std::string& code) {
    static constexpr std::pair<const char*, Language> kCodes[] = {
        {"en", Language::English},   {"zh", Language::Chinese},   {"fr", Language::French},
        {"it", Language::Italian},   {"de", Language::German},    {"es", Language::Spanish},
        {"nl", Language::Dutch},     {"ru", Language::Russian},   {"ko", Language::Korean},
        {"ja", Language::Japanese},  {"hu", Language::Hungarian}, {"pt", Language::Portuguese},
        {"ar", Language::Arabic},    {"nb", Language::Norwegian}, {"no", Language::Norwegian},
        {"nn", Language::Norwegian}, {"pl", Language::Polish},    {"tr", Language::Turkish},
        {"uk", Language::Ukrainian}, {"ro", Language::Romanian},  {"bg", Language::Bulgarian},
    };
    for (const auto& [name, language] : kCodes) {
        if (code == name) {
            return language;
        }
    }
    return Language::English;
}

// Follows the POSIX order of precedence. The first variable that is set and not empty decides,
// even if its value is "C" and so yields "en"; the later ones are then not looked at.
std::string Application::currentLanguageCode() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return languageCodeOf(value);
        }
    }
    return "en";
}

Language Application::currentLanguage() {
    return languageOf(currentLanguageCode());
}

std::string Application::version() {
    std::lock_guard lock(versionMutex);
    return versionText;
}

void Application::setVersion(std::string version) {
    std::lock_guard lock(versionMutex);
    versionText = std::move(version);
}

// Accepts http and https in any letter case, followed by at least one more character.
bool Application::isOpenableURL(const std::string& url) {
    std::string scheme;
    const size_t colon = url.find("://");
    if (colon == std::string::npos) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))));
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    if (url.size() == colon + 3) {
        return false;  // no host
    }
    for (const char c : url) {
        // As a plain char, bytes from 0x80 up can be negative and would pass for control
        // characters in the test below; unsigned, they are let through.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;  // spaces and control characters have no place in an address
        }
    }
    return true;
}

void Application::setURLOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard lock(openerMutex);
    urlOpener = std::move(opener);
}

// True means that the custom opener said so or that the helper program was started, not that a
// page was shown.
bool Application::openURL(const std::string& url) {
    if (!isOpenableURL(url)) {
        return false;
    }
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard lock(openerMutex);
        // Copied so that the call happens without the lock; an opener that calls setURLOpener() or
        // openURL() would otherwise deadlock.
        opener = urlOpener;
    }
    if (opener) {
        return opener(url);
    }
    std::string program = "xdg-open";
    std::string address = url;
    // argv wants writable strings, hence the local copies. No shell is involved, so characters
    // such as & in the address reach the program unchanged.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // Reap the opener when it ends, so it does not stay behind as a zombie.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace engine
