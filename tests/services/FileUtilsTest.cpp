/*
 * Checks how FileUtils turns a name into a full path, what it remembers about earlier lookups, and
 * how it reads, creates folders and replaces files. The fixture gives the shared instance one
 * writable folder and two search folders, all real and temporary. Tests put files in them directly
 * through TempDir when the engine must not notice, and through the engine when its memory of names
 * must be renewed.
 */
#include "engine/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"

namespace {

// The tests share one FileUtils instance, so SetUp points it at this test's own folders before
// each test body runs.
class FileUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files.setWritablePath(writable.path());
        files.setSearchPaths({packagedA.path(), packagedB.path()});
    }
    // Drops the search paths before the TempDir members delete the folders they name.
    void TearDown() override { files.setSearchPaths({}); }

    engine::FileUtils& files = engine::FileUtils::instance();
    TempDir writable, packagedA, packagedB;
};

TEST_F(FileUtilsTest, LooksInTheWritableDirectoryThenEachSearchPathInOrder) {
    packagedA.write("res/a.png", "A");
    packagedB.write("res/a.png", "B");
    packagedB.write("res/b.png", "B");
    writable.write("cue/1.acb", "downloaded");
    packagedA.write("cue/1.acb", "packaged");

    struct Case {
        std::string name, expected;
    };
    // Names in both packaged folders resolve to packagedA, which is listed first; the writable
    // copy of cue/1.acb wins over the packaged one.
    for (const Case& c :
         {Case{"res/a.png", packagedA.path() + "res/a.png"},
          Case{"res/b.png", packagedB.path() + "res/b.png"}, Case{"cue/1.acb", writable.path() + "cue/1.acb"},
          Case{"res/none.png", ""}, Case{"res", ""},  // a folder is not a file
          Case{"", ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files.fullPathFor(c.name), c.expected);
        EXPECT_EQ(files.exists(c.name), !c.expected.empty());
    }
    EXPECT_EQ(files.readText("cue/1.acb"), "downloaded");
}

TEST_F(FileUtilsTest, ANameFoundIsRememberedUntilTheFoldersChangeOrTheEngineWritesAFile) {
    const std::string packaged = packagedB.write("game/1.png", "B");
    ASSERT_EQ(files.fullPathFor("game/1.png"), packaged);
    // Remembered: the disk is not asked again, so a file gone behind the engine's back still
    // answers with where it was.
    std::filesystem::remove(packaged);
    EXPECT_EQ(files.fullPathFor("game/1.png"), packaged);

    // A file written through the engine may come first now.
    packagedB.write("game/1.png", "B");
    // Made outside the engine, because the atomic write does not create missing folders. The write
    // itself is then what makes the engine look again.
    std::filesystem::create_directories(writable.path() + "game");
    ASSERT_TRUE(files.writeFileAtomically(writable.path() + "game/1.png", "mine"));
    EXPECT_EQ(files.fullPathFor("game/1.png"), writable.path() + "game/1.png");

    // New folders: looked up afresh.
    files.setWritablePath("");
    // Without a writable folder the lookup falls through to packagedB, where the file was put back
    // above.
    EXPECT_EQ(files.fullPathFor("game/1.png"), packaged);
    files.setWritablePath(writable.path());
    EXPECT_EQ(files.fullPathFor("game/1.png"), writable.path() + "game/1.png");
    files.setSearchPaths({packagedA.path()});
    // Removed after the paths changed and before any new lookup, so no remembered answer hides
    // that the file is gone.
    std::filesystem::remove(writable.path() + "game/1.png");
    EXPECT_EQ(files.fullPathFor("game/1.png"), "");

    // A name not found is not remembered: the file that arrives later is found.
    packagedA.write("game/1.png", "A");
    EXPECT_EQ(files.fullPathFor("game/1.png"), packagedA.path() + "game/1.png");
}

TEST_F(FileUtilsTest, AbsolutePathsAreTakenAsTheyAreAndRelativeOnesCannotClimbOut) {
    const std::string outside = packagedB.write("secret.txt", "x");
    EXPECT_EQ(files.fullPathFor(outside), outside);
    EXPECT_EQ(files.fullPathFor(packagedB.path() + "missing"), "");
    packagedA.write("inner/file.txt", "y");
    // The path ends in "/", so parent_path() only strips the slash and filename() gives the
    // folder's name. Seen from packagedA, the result leads to the existing secret.txt in its
    // sibling, so an empty answer means refusal and not absence.
    const std::string climbing =
        "../" + std::filesystem::path(packagedB.path()).parent_path().filename().string() + "/secret.txt";
    EXPECT_EQ(files.fullPathFor(climbing), "");
    // A ".." is refused even when the path would stay inside the folder and name an existing file.
    EXPECT_EQ(files.fullPathFor("inner/../inner/file.txt"), "");
    EXPECT_EQ(files.fullPathFor("inner/file.txt"), packagedA.path() + "inner/file.txt");
}

TEST_F(FileUtilsTest, ReadsBytesAndTextAndNothingForMissingFiles) {
    // The length is given because the text starts with a NUL, where a plain C string would end at
    // once.
    const std::string binary("\x00\x01\xff\n", 4);
    packagedA.write("bin", binary);
    EXPECT_EQ(files.readBytes("bin"), (std::vector<uint8_t>{0x00, 0x01, 0xff, 0x0a}));
    EXPECT_EQ(files.readText("bin"), binary);
    EXPECT_TRUE(files.readBytes("nothing").empty());
    EXPECT_EQ(files.readText("nothing"), "");
}

TEST_F(FileUtilsTest, PathsGetTheirTrailingSlash) {
    std::string dir = writable.path();
    // The same folder without its slash; both setters must add it, since names are appended to
    // these paths.
    dir.pop_back();
    files.setWritablePath(dir);
    EXPECT_EQ(files.writablePath(), writable.path());
    files.setSearchPaths({dir});
    EXPECT_EQ(files.searchPaths(), std::vector<std::string>{writable.path()});
}

TEST_F(FileUtilsTest, CreatesDirectoriesWithTheirParents) {
    const std::string deep = writable.path() + "a/b/c";
    EXPECT_TRUE(files.createDirectory(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(files.createDirectory(deep + "/"));  // already there
    const std::string file = writable.write("plain", "x");
    // "plain" is a regular file, so no folder can be made below it.
    EXPECT_FALSE(files.createDirectory(file + "/sub"));
    EXPECT_FALSE(files.createDirectory(""));
}

TEST_F(FileUtilsTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryBehind) {
    const std::string target = writable.path() + "save.plist";
    // The first text is longer, so writing over it in place would leave its tail behind "second".
    ASSERT_TRUE(files.writeFileAtomically(target, "first version, longer"));
    ASSERT_TRUE(files.writeFileAtomically(target, "second"));
    EXPECT_EQ(files.readText(target), "second");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(writable.path())) {
        ++entries;
    }
    // Only save.plist may remain; a leftover temporary file would make the count two.
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(files.writeFileAtomically(writable.path() + "no/such/dir/file", "x"));
    EXPECT_FALSE(files.writeFileAtomically(writable.path(), "x"));
    EXPECT_EQ(files.readText(target), "second");
}

}  // namespace
