/*
 * Finds files by relative name in the writable folder and then the search folders, reads them, and
 * replaces files in one step. Lookups go through resolve(), which remembers where a name was
 * found; changing the folders or writing a file clears that memory. A mutex guards the folders and
 * the memory, while the file reading and writing run outside it.
 */
#include "engine/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

// An empty folder stays empty rather than turning into "/", the root.
std::string withTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir.push_back('/');
    }
    return dir;
}

// Follows symbolic links, so a link to a regular file counts; folders and devices do not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name is looked up only inside the folders it is given: ".." cannot climb out of them.
bool staysInside(const std::string& relative) {
    size_t start = 0;
    // Compares whole parts between slashes: "a/../b" is refused at its second part, while "a..b"
    // passes as an ordinary name.
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// One write may take only some of the bytes, so the rest is offered again; a call interrupted by a
// signal is simply repeated.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A rename is an entry in the folder, so the folder must be synced too for it to survive a power
// cut. Failure is not reported, as the file is already in place by then.
void syncDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileUtils& FileUtils::instance() {
    static FileUtils utils;
    return utils;
}

// The engine knows no program's name: a program that writes names its own folder.
FileUtils::FileUtils() : writablePath_("/tmp/engine-data/") {}

// Uses XDG_DATA_HOME, then HOME, then /tmp; a variable that is not an absolute path is passed
// over. With only HOME=/home/u set, "game" gives "/home/u/.local/share/game/". The folder is not
// created here.
std::string FileUtils::dataFolderFor(const std::string& name) {
    const std::string folder = name.empty() ? std::string() : withTrailingSlash(name);
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return withTrailingSlash(dataHome) + folder;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return withTrailingSlash(home) + ".local/share/" + folder;
    }
    return "/tmp/" + folder;
}

void FileUtils::setSearchPaths(std::vector<std::string> dirs) {
    for (std::string& dir : dirs) {
        dir = withTrailingSlash(std::move(dir));
    }
    std::lock_guard lock(mutex_);
    searchPaths_ = std::move(dirs);
    // Remembered places may be wrong under the new folders or their new order.
    found_.clear();
}

std::vector<std::string> FileUtils::searchPaths() const {
    std::lock_guard lock(mutex_);
    return searchPaths_;
}

std::string FileUtils::writablePath() const {
    std::lock_guard lock(mutex_);
    return writablePath_;
}

void FileUtils::setWritablePath(std::string dir) {
    std::lock_guard lock(mutex_);
    writablePath_ = withTrailingSlash(std::move(dir));
    found_.clear();
}

void FileUtils::purgeCachedEntries() {
    std::lock_guard lock(mutex_);
    found_.clear();
}

// An absolute path is only checked, neither searched for nor remembered. For a relative one the
// writable folder comes first, so a file written there hides one of the same name in the search
// folders, which are tried in order. An empty result means not found.
std::string FileUtils::resolve(const std::string& path) const {
    if (path.empty()) {
        return {};
    }
    if (path.front() == '/') {
        return isRegularFile(path) ? path : std::string();
    }
    if (!staysInside(path)) {
        return {};
    }
    std::lock_guard lock(mutex_);
    if (const auto it = found_.find(path); it != found_.end()) {
        return it->second;
    }
    std::string full;
    if (!writablePath_.empty() && isRegularFile(writablePath_ + path)) {
        full = writablePath_ + path;
    } else {
        for (const std::string& dir : searchPaths_) {
            if (isRegularFile(dir + path)) {
                full = dir + path;
                break;
            }
        }
    }
    // Only finds are remembered, so a file that appears later is still found. A remembered place
    // is not checked again: after a file is deleted or moved by other means, call
    // purgeCachedEntries().
    if (!full.empty()) {
        found_.emplace(path, full);
    }
    return full;
}

std::string FileUtils::fullPathFor(const std::string& path) const {
    return resolve(path);
}

bool FileUtils::exists(const std::string& path) const {
    return !resolve(path).empty();
}

// A missing file and an empty one both read as empty text; exists() tells them apart.
std::string FileUtils::readText(const std::string& path) const {
    const std::string full = resolve(path);
    if (full.empty()) {
        return {};
    }
    std::ifstream in(full, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> FileUtils::readBytes(const std::string& path) const {
    const std::string text = readText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool FileUtils::createDirectory(const std::string& absolutePath) {
    if (absolutePath.empty()) {
        return false;
    }
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Each turn takes the path up to the next slash, past the leading one: "/a/b" gives "/a",
        // then the whole "/a/b" once no slash is left.
        pos = absolutePath.find('/', pos + 1);
        partial = absolutePath.substr(0, pos);
        if (!partial.empty() && !isDirectory(partial)) {
            // Another process may make the folder between the check and this call, so EEXIST is no
            // failure; the last check catches a plain file in the way.
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return isDirectory(absolutePath);
}

bool FileUtils::writeFileAtomically(const std::string& absolutePath, std::string_view data) {
    return writeFileAtomically(absolutePath, data, 0644);
}

// Writes a temporary file beside the target and renames it over it, so a reader finds either the
// old content or the new, never half. Being in the same folder keeps both on one file system,
// which rename needs. The folder must already exist.
bool FileUtils::writeFileAtomically(const std::string& absolutePath, std::string_view data,
                                    unsigned permissions) {
    if (absolutePath.empty() || absolutePath.back() == '/') {
        return false;
    }
    // Unique per process and per call, so two writers never share a temporary file.
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        absolutePath + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions & 0777);
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, permissions & 0777);  // exactly these bits, whatever the umask
    // The data must be on disk before the rename, or a crash could leave the new name on an empty
    // or partial file.
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), absolutePath.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    syncDirectoryOf(absolutePath);
    // The new file may now come first for a name that was found elsewhere before.
    purgeCachedEntries();
    return true;
}

// Removes temporaries that writers of this path left behind when they ended early; those whose
// process still exists stay, as they may be in use.
void FileUtils::removeStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp.";
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) {
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // For "save.dat.tmp.123.0" the number read is 123, as reading stops at the next dot; a
        // name without a number there gives 0 and is left alone. Signal 0 sends nothing and only
        // asks whether the process exists; any error but ESRCH counts as still there.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlink((dir + name).c_str());
        }
    }
    ::closedir(listing);
}

}  // namespace engine
