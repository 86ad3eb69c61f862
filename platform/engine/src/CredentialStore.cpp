/*
 * Keeps credentials as key and value strings in one file that is meant for its owner alone. The
 * file's permissions are narrowed before the store opens it, and every change is flushed at once,
 * so the returned bool reports on the write.
 */
#include "engine/CredentialStore.h"

#include <sys/stat.h>

#include "engine/FileUtils.h"

namespace engine {

namespace {

constexpr unsigned kOwnerOnly = 0600;

// A file left readable by others (copied in, or from an old version) is closed up before use.
std::string tightened(std::string path) {
    struct stat st {};
    // The mask picks the group and other bits: 0644 leaves 044, so the mode is set to 0600. A
    // missing file fails stat() and is passed over.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::chmod(path.c_str(), kOwnerOnly);
    }
    return path;
}

}  // namespace

CredentialStore& CredentialStore::instance() {
    static CredentialStore store(FileUtils::instance().writablePath() + "credentials.plist");
    return store;
}

CredentialStore::CredentialStore(std::string filePath) : store_(tightened(std::move(filePath)), kOwnerOnly) {}

std::optional<std::string> CredentialStore::get(const std::string& key) const {
    // Asking first tells a missing key from one stored with an empty value.
    if (!store_.hasKey(key)) {
        return std::nullopt;
    }
    return store_.getStringForKey(key);
}

bool CredentialStore::set(const std::string& key, const std::string& value) {
    store_.setStringForKey(key, value);
    return store_.flush();
}

bool CredentialStore::remove(const std::string& key) {
    store_.removeKey(key);
    return store_.flush();
}

}  // namespace engine
