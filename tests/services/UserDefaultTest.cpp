/*
 * Checks UserDefault, a store of typed values that loads its file when constructed, answers from
 * memory and writes only on flush. Most tests therefore write with one store and read with a
 * second one on the same path, since the first would answer from memory. The later tests cover
 * files that cannot be loaded, which are moved aside at the next flush, and a writer process
 * killed at random moments.
 */
#include "engine/UserDefault.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    // The file does not exist, which counts as an empty store and not as a load error.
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
        // Set and removed before the flush, so the key must not reach the file.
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
    // A second store has no memory of the first, so this value can only come from the file.
    EXPECT_EQ(UserDefault(path).getIntegerForKey("soundVolume"), 3);
}

// The files moved aside beside `path`, by name.
std::vector<std::string> keptAside(const std::string& path) {
    std::vector<std::string> names;
    const std::filesystem::path file(path);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 matches only at the start of the name, making this a prefix test.
        if (name.rfind(file.filename().string() + ".bad-", 0) == 0) {
            names.push_back(entry.path().string());
        }
    }
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UserDefault, AnUnreadableFileReadsAsDefaultsAndIsKeptAsideBeforeTheNextWrite) {
    TempDir dir;
    const std::string broken = "<plist><dict><key>name</key><string>half-writ";
    // A sound plist whose root is an array: it parses, but a store needs a dict.
    const std::string list = engine::PropertyList::serialize(engine::Variant(engine::VariantList{}));
    struct Case {
        std::string content, reason;
    };
    // Each broken file is kept under a name of its own: the second never overwrites the first.
    std::vector<std::string> kept;
    for (const Case& c :
         {Case{broken, "cannot be read: "}, Case{list, "cannot be read: the root is not a dict"}}) {
        SCOPED_TRACE(c.content);
        // In the second round this overwrites the good file the first round flushed; the copy kept
        // aside has another name and stays.
        const std::string path = dir.write("prefs.plist", c.content);
        UserDefault store(path);
        // The reason must directly follow the path; for the broken text only its beginning is
        // fixed, as the parser's own message comes after it.
        EXPECT_EQ(store.loadError().rfind(path + " " + c.reason, 0), 0u) << store.loadError();
        EXPECT_EQ(store.getStringForKey("name", "default"), "default");
        EXPECT_TRUE(std::filesystem::exists(path));  // untouched until something is written
        store.setIntegerForKey("soundVolume", 7);
        ASSERT_TRUE(store.flush());
        ASSERT_NE(store.keptAside(), "");
        EXPECT_EQ(store.keptAside().rfind(path + ".bad-", 0), 0u) << store.keptAside();
        // The original content must be kept whole, even though nothing could be loaded from it.
        EXPECT_EQ(engine::FileUtils::instance().readText(store.keptAside()), c.content);
        kept.push_back(store.keptAside());
        EXPECT_EQ(UserDefault(path).getIntegerForKey("soundVolume"), 7);
    }
    std::sort(kept.begin(), kept.end());
    // The folder must hold exactly the two files the stores reported, with no extra copies.
    EXPECT_EQ(keptAside(dir.path() + "prefs.plist"), kept);
    EXPECT_NE(kept[0], kept[1]);
}

TEST(UserDefault, AFileTooLargeIsNotReadAndIsKeptAside) {
    TempDir dir;
    const std::string path = dir.write("prefs.plist", "");
    // One byte over the limit, made by extending an empty file, so no 4 MiB of data has to be
    // written.
    ASSERT_EQ(::truncate(path.c_str(), UserDefault::kMaxFileBytes + 1), 0);
    UserDefault store(path);
    EXPECT_EQ(store.loadError(), path + " is larger than 4 MiB");
    store.setIntegerForKey("soundVolume", 2);
    ASSERT_TRUE(store.flush());
    // The full size shows that the file was moved aside whole and not cut to the limit.
    EXPECT_EQ(std::filesystem::file_size(store.keptAside()), UserDefault::kMaxFileBytes + 1);
    EXPECT_EQ(UserDefault(path).getIntegerForKey("soundVolume"), 2);
}

// A relative path names the file from the working folder, and nothing else: it is never looked up
// among the search paths or below the writable directory.
TEST(UserDefault, ARelativePathIsReadAndWrittenAtThatPath) {
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process; it is put back below, before TempDir
    // deletes this folder.
    std::filesystem::current_path(dir.path());
    {
        UserDefault store("rel/prefs.plist");
        store.setStringForKey("name", "p1");
        ASSERT_TRUE(store.flush());
    }
    {
        // This store must load "p1" before it adds the volume, because the flush writes all its
        // values: the last check expects both keys.
        UserDefault store("rel/prefs.plist");
        EXPECT_EQ(store.loadError(), "");
        EXPECT_EQ(store.getStringForKey("name"), "p1");
        store.setIntegerForKey("soundVolume", 4);
        ASSERT_TRUE(store.flush());
    }
    // Opened by absolute path, which proves that the relative name landed in the working folder.
    const UserDefault reread(dir.path() + "rel/prefs.plist");
    std::filesystem::current_path(before);
    EXPECT_EQ(reread.getStringForKey("name"), "p1");
    EXPECT_EQ(reread.getIntegerForKey("soundVolume"), 4);
}

// A writer killed at any moment leaves the file with one complete generation of values.
TEST(UserDefault, AWriterKilledMidWriteLeavesTheOldValuesOrTheNew) {
    TempDir dir;
    const std::string path = dir.path() + "prefs.plist";
    {
        // Generation 0 follows the same formula as the later ones, 20000 times 'a', so the check
        // at the end of a round also holds if the writer was killed before its first flush.
        UserDefault seed(path);
        seed.setIntegerForKey("generation", 0);
        seed.setStringForKey("payload", std::string(20000, 'a'));
        ASSERT_TRUE(seed.flush());
    }
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot run on into the rest of the test; only
        // the kill ends it.
        if (child == 0) {
            UserDefault store(path);
            // Goes on from the number on disk, so generations keep rising over the rounds.
            for (int generation = store.getIntegerForKey("generation") + 1;; ++generation) {
                // Each generation writes the same number in every key, and a payload long
                // enough that the kill often lands inside a write.
                store.setIntegerForKey("generation", generation);
                // Length and letter both follow from the generation: 30 gives 20000 + 2 times 'e',
                // as 30 % 7 is 2 and 30 % 26 is 4. A mix of two generations would therefore show.
                store.setStringForKey(
                    "payload", std::string(20000 + generation % 7, static_cast<char>('a' + generation % 26)));
                store.setIntegerForKey("check", generation);
                store.flush();
            }
        }
        // From 5 ms in the first round to 54 ms in the last, so the kills land at different points
        // of the writer's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Confirms that the child died from a signal and did not end by itself; waitpid has
        // already made sure that it is gone before the file is read.
        ASSERT_TRUE(WIFSIGNALED(status));

        const UserDefault reread(path);
        ASSERT_EQ(reread.loadError(), "");
        const int generation = reread.getIntegerForKey("generation");
        const std::string payload = reread.getStringForKey("payload");
        // The seed wrote no "check" key, so there is nothing to compare at generation 0.
        if (generation > 0) {
            EXPECT_EQ(reread.getIntegerForKey("check"), generation);
        }
        EXPECT_EQ(payload, std::string(20000 + generation % 7, static_cast<char>('a' + generation % 26)));
    }
    // The killed writers' temporary files are cleared away when the store is opened again.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // The comparison adds 1 for each match. The last round opened the store after its kill, so
        // even that writer's temporary file should be gone.
        leftovers += entry.path().filename().string().find(".tmp.") != std::string::npos;
    }
    EXPECT_EQ(leftovers, 0);
}

}  // namespace
