/*
 * Checks that CredentialStore keeps values across instances in a file with mode 0600, and that the
 * atomic write in FileUtils applies the mode it is given. The tests look at the mode on disk as
 * well as at the values.
 */
#include "engine/CredentialStore.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/FileUtils.h"

using engine::CredentialStore;

namespace {

// A failed stat gives 01000, a bit outside the 0777 mask, so a missing file never equals a real
// mode.
unsigned permissionsOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
}

TEST(CredentialStore, KeepsSecretsForTheOwnerOnlyAcrossRuns) {
    TempDir dir;
    const std::string path = dir.path() + "credentials.plist";
    {
        CredentialStore store(path);
        EXPECT_EQ(store.get("pass"), std::nullopt);
        ASSERT_TRUE(store.set("pass", "Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n"));
        ASSERT_TRUE(store.set("other", ""));
    }
    EXPECT_EQ(permissionsOf(path), 0600u);
    CredentialStore reread(path);
    EXPECT_EQ(reread.get("pass"), "Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n");
    EXPECT_EQ(reread.get("other"), "");  // present, empty
    ASSERT_TRUE(reread.remove("pass"));
    EXPECT_EQ(CredentialStore(path).get("pass"), std::nullopt);
}

TEST(CredentialStore, AFileLeftReadableByOthersIsClosedUp) {
    TempDir dir;
    const std::string path = dir.path() + "credentials.plist";
    {
        CredentialStore store(path);
        ASSERT_TRUE(store.set("pass", "secret"));
    }
    ::chmod(path.c_str(), 0644);
    // Opening alone must tighten the mode: it is checked before anything is read or set.
    const CredentialStore reopened(path);
    EXPECT_EQ(permissionsOf(path), 0600u);
    EXPECT_EQ(reopened.get("pass"), "secret");
}

TEST(FileUtils, AtomicWritesGetExactlyThePermissionsAsked) {
    TempDir dir;
    // With the umask cleared, a mode that comes out right owes nothing to the caller's umask.
    const mode_t old = ::umask(0);
    struct Case {
        unsigned asked;
    };
    for (const Case c : {Case{0600}, Case{0644}, Case{0640}}) {
        const std::string path = dir.path() + "f" + std::to_string(c.asked);
        ASSERT_TRUE(engine::FileUtils::instance().writeFileAtomically(path, "x", c.asked));
        EXPECT_EQ(permissionsOf(path), c.asked);
    }
    ::umask(old);
}

}  // namespace
