/*
 * Keeps named values in memory and mirrors them in one property list file. The constructor reads
 * the file once; the getters then look keys up through find(), and the setters go through set(),
 * which marks the store dirty only when a value changes. Nothing reaches the disk until flush(). A
 * file that is there but cannot be read or parsed leaves the store empty and raises a flag, on
 * which flush() moves that file aside before it writes. There is no locking here, so callers on
 * several threads must take turns.
 */
#include "engine/UserDefault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/FileRead.h"
#include "engine/FileUtils.h"
#include "engine/PropertyList.h"

namespace engine {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as a taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

// "<file>.bad-20261224-215230", with "-2", "-3", ... when a file of that second is kept already:
// every broken file keeps its own name, so a second one never overwrites the first.
std::string keptAsideName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".bad-" + stamp;
    std::string name = base;
    // Each turn tests the name built by the turn before: with the plain name and "-2" taken, the
    // loop ends on "-3".
    for (int n = 2; exists(name) && n < 10000; ++n) {
        name = base + "-" + std::to_string(n);
    }
    return name;
}

}  // namespace

UserDefault& UserDefault::instance() {
    static UserDefault store(FileUtils::instance().writablePath() + "UserDefault.plist");
    return store;
}

UserDefault::UserDefault(std::string filePath, unsigned filePermissions)
    : path_(std::move(filePath)), permissions_(filePermissions) {
    load();
}

void UserDefault::keepOwnerOnly() {
    constexpr unsigned kOwnerOnly = 0600;
    // Remembered because flush() passes the mode with every write; the chmod covers the file
    // already on disk, and its failure, as when there is none yet, is ignored.
    permissions_ = kOwnerOnly;
    ::chmod(path_.c_str(), kOwnerOnly);
}

void UserDefault::load() {
    FileUtils::removeStaleTemporaries(path_);
    // The file is read at its own path: a relative one is never looked up in the search paths,
    // where it would not be found and the next flush would write an empty set over it.
    std::string text;
    std::string reason;
    const FileRead read = readRegularFile(path_, kMaxFileBytes, text, &reason);
    // No file is a normal first start: the store is empty and no error is recorded.
    if (read == FileRead::Missing) {
        return;
    }
    if (read == FileRead::Refused) {
        loadError_ = path_ + " " + reason;
        keepBrokenFile_ = true;
        return;
    }
    std::string error;
    Variant root = PropertyList::parse(text, &error);
    // The root's type is looked at only after a clean parse, so the parser's own message is never
    // replaced, and asMap() below is reached only with a map.
    if (error.empty() && root.type() != Variant::Type::Map) {
        error = "the root is not a dict";
    }
    if (!error.empty()) {
        loadError_ = path_ + " cannot be read: " + error;
        keepBrokenFile_ = true;
        return;
    }
    values_ = std::move(root.asMap());
}

// The pointer refers into values_, so it must not be kept past a removeKey() of the same key.
const Variant* UserDefault::find(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool UserDefault::hasKey(const std::string& key) const {
    return find(key) != nullptr;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const {
    const Variant* v = find(key);
    // The default stands in for an absent key only; a stored value of another type goes through
    // the Variant's conversion instead.
    return v ? v->asBool() : defaultValue;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const {
    const Variant* v = find(key);
    return v ? v->asInt() : defaultValue;
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) const {
    const Variant* v = find(key);
    return v ? v->asFloat() : defaultValue;
}

double UserDefault::getDoubleForKey(const std::string& key, double defaultValue) const {
    const Variant* v = find(key);
    return v ? v->asDouble() : defaultValue;
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    const Variant* v = find(key);
    return v ? v->asString() : defaultValue;
}

void UserDefault::set(const std::string& key, Variant value) {
    Variant& slot = values_[key];
    // Storing 5 over 5 leaves dirty_ as it was, so a clean store stays clean and the next flush()
    // writes nothing.
    if (!(slot == value)) {
        slot = std::move(value);
        dirty_ = true;
    }
}

void UserDefault::setBoolForKey(const std::string& key, bool value) {
    set(key, Variant(value));
}
void UserDefault::setIntegerForKey(const std::string& key, int value) {
    set(key, Variant(value));
}
void UserDefault::setFloatForKey(const std::string& key, float value) {
    set(key, Variant(value));
}
void UserDefault::setDoubleForKey(const std::string& key, double value) {
    set(key, Variant(value));
}
void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    set(key, Variant(value));
}

void UserDefault::removeKey(const std::string& key) {
    if (values_.erase(key) > 0) {
        dirty_ = true;
    }
}

bool UserDefault::flush() {
    // Tested first, so a broken file stays where it is until there is a change to save.
    if (!dirty_) {
        return true;
    }
    if (keepBrokenFile_) {
        const std::string aside = keptAsideName(path_);
        // ENOENT means the file has gone since it was loaded, so nothing is left to protect and
        // writing may go on.
        if (std::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            return false;  // never write over what we could not read
        }
        keptAside_ = aside;
        // Cleared before the write: if that fails, the next flush() does not try to move the file
        // a second time.
        keepBrokenFile_ = false;
    }
    const size_t slash = path_.rfind('/');
    // "saves/a.plist" needs "saves"; a bare name or one directly under "/" has no directory to
    // make.
    if (slash != std::string::npos && slash > 0) {
        FileUtils::instance().createDirectory(path_.substr(0, slash));
    }
    if (!FileUtils::instance().writeFileAtomically(path_, PropertyList::serialize(Variant(values_)),
                                                   permissions_)) {
        return false;
    }
    // Reached only after a successful write, so a failed flush() stays dirty and can be called
    // again.
    dirty_ = false;
    return true;
}

}  // namespace engine
