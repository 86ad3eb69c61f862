#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// Where the game's files are: the packaged content folders (read only) and the writable directory
// (save data, preferences, downloads). Relative names are looked up in the writable directory first,
// so a downloaded file takes the place of a packaged one.
class FileUtils {
  public:
    static FileUtils& instance();

    // Packaged content folders, each ending with "/" (one is added when missing).
    void setSearchPaths(std::vector<std::string> dirs);
    std::vector<std::string> searchPaths() const;

    // An absolute path that exists is returned as is; a relative one is looked up in the writable
    // directory, then in each search path; "" when found nowhere. A relative name found is
    // remembered, so asking again touches no disk; what is remembered is forgotten when the
    // folders change or a file is written through writeFileAtomically. A name not found is looked
    // up again each time (a picture may arrive later).
    std::string fullPathFor(const std::string& path) const;
    bool exists(const std::string& path) const;
    std::string readText(const std::string& path) const;            // "" when missing
    std::vector<uint8_t> readBytes(const std::string& path) const;  // empty when missing

    std::string writablePath() const;  // ends with "/"
    // The per-user data folder of the program called `name`: $XDG_DATA_HOME/name/, else
    // $HOME/.local/share/name/, else /tmp/name/ when neither is an absolute path. Until the
    // program sets one, the writable path is a scratch folder in the system's temporary folder.
    static std::string dataFolderFor(const std::string& name);
    // "" for none: relative names are then looked up in the search paths only.
    void setWritablePath(std::string dir);
    // Forgets the names found so far (for files that arrived by another way than this class).
    void purgeCachedEntries();

    // With its parents; true if the directory exists afterwards.
    bool createDirectory(const std::string& absolutePath);
    // Writes a temporary file beside the target, flushes it to the disk and renames it over the
    // target, so a reader (or a crash) sees either the whole old file or the whole new one.
    bool writeFileAtomically(const std::string& absolutePath, std::string_view data);
    // The same, the file getting the given permission bits (0600: for its owner only).
    bool writeFileAtomically(const std::string& absolutePath, std::string_view data, unsigned permissions);

    // A writer killed in the middle of writeFileAtomically leaves its temporary file
    // ("<file>.tmp.<pid>.<n>") behind, holding what the file was to hold (a cookie, a secret).
    // Removes those of `absolutePath` whose process is gone; a live writer's are left alone.
    static void removeStaleTemporaries(const std::string& absolutePath);

  private:
    FileUtils();
    std::string resolve(const std::string& path) const;

    mutable std::mutex mutex_;
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
    mutable std::unordered_map<std::string, std::string> found_;  // relative name -> full path
};

}  // namespace engine
