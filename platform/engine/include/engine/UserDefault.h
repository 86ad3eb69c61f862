#pragma once

#include <string>

#include "engine/Variant.h"

namespace engine {

// The key-value preferences store: small settings kept between runs in one property-list file
// (a dict) in the writable directory. Values are held in memory; flush() replaces the file
// atomically, so a crash in the middle of a write leaves either the old values or the new ones.
//
// The file is read and written at its own path, never looked up in the search paths. A file that
// cannot be read (not a plist dict, not a regular file, larger than kMaxFileBytes) reads as empty
// (every get returns its default). It is not thrown away: the next flush first moves it aside as
// "<file>.bad-<date>-<time>", a name of its own, so its contents can still be rescued.
class UserDefault {
  public:
    // The store of the writable directory ("UserDefault.plist"), opened on first use: set the
    // writable path before the first call.
    static UserDefault& instance();

    // Far more than any set of settings; a larger file is not read.
    static constexpr size_t kMaxFileBytes = 4 << 20;

    explicit UserDefault(std::string filePath, unsigned filePermissions = 0644);
    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0) const;
    double getDoubleForKey(const std::string& key, double defaultValue = 0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = {}) const;
    bool hasKey(const std::string& key) const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);
    void removeKey(const std::string& key);

    // Writes the values to the file if anything changed since the last flush; false when the
    // file could not be written (the values stay in memory and the next flush tries again).
    bool flush();

    // From now on the file is readable by its owner only (at once, and at every later flush):
    // for a store that has to hold a secret.
    void keepOwnerOnly();

    const std::string& filePath() const { return path_; }
    // Why the file read as empty when it was opened; "" when it was read or did not exist.
    const std::string& loadError() const { return loadError_; }
    // Where the file that could not be read was moved by the last flush; "" when none was.
    const std::string& keptAside() const { return keptAside_; }

  private:
    void load();
    void set(const std::string& key, Variant value);
    const Variant* find(const std::string& key) const;

    std::string path_;
    unsigned permissions_;
    VariantMap values_;
    std::string loadError_;
    std::string keptAside_;
    bool dirty_ = false;
    bool keepBrokenFile_ = false;
};

}  // namespace engine
