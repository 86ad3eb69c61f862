#include "engine/UserDefault.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TempDir.h"
#include "engine/FileUtils.h"
#include "engine/PropertyList.h"

using engine::UserDefault;

namespace {

TEST(UserDefault, AbsentKeysGiveTheirDefaults) {
    TempDir dir;
    const UserDefault store(dir.path() + "prefs.plist");
    EXPECT_FALSE(store.hasKey("playerID"));
    EXPECT_EQ(store.getIntegerForKey("playerID"), 0);
    EXPECT_EQ(store.getIntegerForKey("soundVolume", 10), 10);
    EXPECT_TRUE(store.getBoolForKey("howToOnce", true));
    EXPECT_FLOAT_EQ(store.getFloatForKey("f", 1.5f), 1.5f);
    EXPECT_DOUBLE_EQ(store.getDoubleForKey("d", -2.25), -2.25);
    EXPECT_EQ(store.getStringForKey("name", "guest"), "guest");
    EXPECT_EQ(store.loadError(), "");
}

TEST(UserDefault, ValuesSurviveAFlushAndANewStore) {
    TempDir dir;
    const std::string path = dir.path() + "deep/er/prefs.plist";  // folders made on flush
    {
        UserDefault store(path);
        store.setIntegerForKey("playerID", 123456);
        store.setStringForKey("name", "ヴェルナリ & <co>");
        store.setBoolForKey("hard12", true);
        store.setFloatForKey("f", 0.1f);
        store.setDoubleForKey("d", 1.0 / 3);
        store.setIntegerForKey("gone", 5);
        store.removeKey("gone");
        ASSERT_TRUE(store.flush());
    }
    const UserDefault reread(path);
    EXPECT_EQ(reread.loadError(), "");
    EXPECT_EQ(reread.getIntegerForKey("playerID"), 123456);
    EXPECT_EQ(reread.getStringForKey("name"), "ヴェルナリ & <co>");
    EXPECT_TRUE(reread.getBoolForKey("hard12"));
    EXPECT_FLOAT_EQ(reread.getFloatForKey("f"), 0.1f);
    EXPECT_DOUBLE_EQ(reread.getDoubleForKey("d"), 1.0 / 3);
    EXPECT_FALSE(reread.hasKey("gone"));
}

TEST(UserDefault, NothingReachesTheFileBeforeFlush) {
    TempDir dir;
    const std::string path = dir.path() + "prefs.plist";
    UserDefault store(path);
    store.setIntegerForKey("soundVolume", 3);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(store.getIntegerForKey("soundVolume"), 3);  // read back from memory
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(UserDefault(path).getIntegerForKey("soundVolume"), 3);
}

TEST(UserDefault, AnUnreadableFileReadsAsDefaultsAndIsKeptAsideBeforeTheNextWrite) {
    TempDir dir;
    const std::string broken = "<plist><dict><key>name</key><string>half-writ";
    for (const std::string& content :
         {broken, engine::PropertyList::serialize(engine::Variant(engine::VariantList{}))}) {
        SCOPED_TRACE(content);
        const std::string path = dir.write("prefs.plist", content);
        UserDefault store(path);
        EXPECT_NE(store.loadError(), "");
        EXPECT_EQ(store.getStringForKey("name", "default"), "default");
        store.setIntegerForKey("soundVolume", 7);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(engine::FileUtils::instance().readText(path + ".bad"), content);
        EXPECT_EQ(UserDefault(path).getIntegerForKey("soundVolume"), 7);
    }
}

// A writer killed at any moment leaves the file with one complete generation of values.
TEST(UserDefault, AWriterKilledMidWriteLeavesTheOldValuesOrTheNew) {
    TempDir dir;
    const std::string path = dir.path() + "prefs.plist";
    {
        UserDefault seed(path);
        seed.setIntegerForKey("generation", 0);
        seed.setStringForKey("payload", std::string(20000, 'a'));
        ASSERT_TRUE(seed.flush());
    }
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UserDefault store(path);
            for (int generation = store.getIntegerForKey("generation") + 1;; ++generation) {
                // Each generation writes the same number in every key, and a payload long
                // enough that the kill often lands inside a write.
                store.setIntegerForKey("generation", generation);
                store.setStringForKey(
                    "payload", std::string(20000 + generation % 7, static_cast<char>('a' + generation % 26)));
                store.setIntegerForKey("check", generation);
                store.flush();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const UserDefault reread(path);
        ASSERT_EQ(reread.loadError(), "");
        const int generation = reread.getIntegerForKey("generation");
        const std::string payload = reread.getStringForKey("payload");
        if (generation > 0) {
            EXPECT_EQ(reread.getIntegerForKey("check"), generation);
        }
        EXPECT_EQ(payload, std::string(20000 + generation % 7, static_cast<char>('a' + generation % 26)));
    }
    // The killed writers' temporary files are cleared away when the store is opened again.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        leftovers += entry.path().filename().string().find(".tmp.") != std::string::npos;
    }
    EXPECT_EQ(leftovers, 0);
}

}  // namespace
