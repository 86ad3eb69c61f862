/*
 * Checks the process-wide behaviour of Application: the language taken from locale variables, the
 * filter on addresses, how an address is handed to an external program or an installed opener, and
 * the version string. Environment, opener and version are shared by the whole test program, so a
 * test that changes one puts it back: ScopedEnv does it for variables, the others are reset by
 * hand.
 */
#include "engine/Application.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "TempDir.h"
#include "engine/FileUtils.h"

using engine::Application;
using engine::Language;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The value is copied because a later setenv may invalidate the pointer getenv returned.
        // nullopt keeps an unset variable apart from one set to an empty string.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // Undone newest first, so a name set twice ends with the value it had before the first
        // call.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Application, LanguageComesFromTheFirstLocaleVariableThatIsSet) {
    struct Case {
        const char *all, *messages, *lang;
        const char* code;
        Language language;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG: "fr_FR@euro" above two "ja_JP.UTF-8" gives "fr".
    // The region, encoding and modifier are dropped and case is ignored.
    for (const Case& c : {
             Case{nullptr, nullptr, "ja_JP.UTF-8", "ja", Language::Japanese},
             Case{nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "ja", Language::Japanese},
             Case{"fr_FR@euro", "ja_JP.UTF-8", "ja_JP.UTF-8", "fr", Language::French},
             Case{"", "", "de_DE", "de", Language::German},  // empty counts as unset
             Case{nullptr, nullptr, "C", "en", Language::English},
             Case{nullptr, nullptr, "POSIX", "en", Language::English},
             Case{nullptr, nullptr, "C.UTF-8", "en", Language::English},
             Case{nullptr, nullptr, nullptr, "en", Language::English},
             Case{nullptr, nullptr, "JA", "ja", Language::Japanese},
             Case{nullptr, nullptr, "xx_YY", "xx", Language::English},  // known code, unknown language
             Case{nullptr, nullptr, "../../etc", "en", Language::English},
         }) {
        SCOPED_TRACE(std::string(c.lang ? c.lang : "(unset)") + " " + (c.all ? c.all : "") + " " +
                     (c.messages ? c.messages : ""));
        ScopedEnv env;
        // All three are set or cleared in each case, so the locale of the machine running the test
        // cannot decide the result.
        env.set("LC_ALL", c.all);
        env.set("LC_MESSAGES", c.messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(Application::currentLanguageCode(), c.code);
        EXPECT_EQ(Application::currentLanguage(), c.language);
    }
}

TEST(Application, OnlyWebAddressesMayBeOpened) {
    struct Case {
        const char* url;
        bool openable;
    };
    // The scheme matches in either case, but it must start the text and something must follow it;
    // a space or newline inside refuses the whole address.
    for (const Case& c : {Case{"https://velnari.example/store", true}, Case{"http://127.0.0.1:8080/", true},
                          Case{"HTTPS://EXAMPLE.ORG", true}, Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}, Case{"-https://x", false},
                          Case{"https://", false}, Case{"https://a b", false}, Case{"https://a\nb", false},
                          Case{"example.org", false}, Case{"", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Application::isOpenableURL(c.url), c.openable);
    }
}

// The browser is started directly: a stand-in xdg-open on PATH records the arguments it was given.
TEST(Application, OpensTheAddressAsOneArgumentWithoutAShell) {
    TempDir dir;
    // The script writes its argument count and then each argument, each followed by "|", to a file
    // beside itself.
    const std::string script =
        dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.args\"\n");
    ::chmod(script.c_str(), 0755);
    ScopedEnv env;
    env.set("PATH", (dir.path() + "bin:/usr/bin:/bin").c_str());

    // A shell reading this would run touch and leave "pwned" in the working folder. ${IFS} takes
    // the place of a space, which the address filter would refuse.
    const std::string url = "https://example.org/a?b=1&c=$(touch${IFS}pwned);`id`";
    ASSERT_TRUE(Application::openURL(url));
    const std::string record = script + ".args";
    // The script runs as a separate process, so its record may appear after openURL returns; the
    // wait ends after about 5 seconds (500 times 10 ms).
    for (int i = 0; i < 500 && engine::FileUtils::instance().readText(record).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(engine::FileUtils::instance().readText(record), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(Application::openURL("file:///etc/passwd"));
}

TEST(Application, AnInstalledOpenerGetsTheCheckedAddressesInsteadOfTheBrowser) {
    std::vector<std::string> opened;
    Application::setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(Application::openURL("https://velnari.example/review"));
    EXPECT_FALSE(Application::openURL("file:///etc/passwd"));
    // The opener holds a reference to the local vector, so it must be gone before the test
    // returns.
    Application::setURLOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://velnari.example/review"});
}

TEST(Application, VersionIsWhatTheProgramSet) {
    const std::string before = Application::version();
    Application::setVersion("1.2.3");
    EXPECT_EQ(Application::version(), "1.2.3");
    Application::setVersion(before);
    EXPECT_EQ(Application::targetPlatform(), engine::Platform::Linux);
}

}  // namespace
