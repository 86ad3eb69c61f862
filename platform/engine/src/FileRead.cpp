/*
 * Reads a whole regular file into a string, up to a size limit, and tells a missing file from one
 * that is refused. The file is checked by path and again once it is open, since it can be replaced
 * in between. The text is left empty unless the result is Read, and the reason is worded to follow
 * a file's name.
 */
#include "engine/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

FileRead refuse(std::string* reason, std::string why) {
    if (reason) {
        *reason = std::move(why);
    }
    return FileRead::Refused;
}

}  // namespace

std::string sizeText(size_t bytes) {
    constexpr size_t kKiB = 1024;
    constexpr size_t kMiB = kKiB * 1024;
    // Larger units are used only when they come out even, so the size is never rounded: 2048 gives
    // "2 KiB" but 1536 gives "1536 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return std::to_string(bytes / kKiB) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

FileRead readRegularFile(const std::string& path, size_t maxBytes, std::string& text, std::string* reason) {
    text.clear();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (path.empty() || errno == ENOENT || errno == ENOTDIR) {
            if (reason) {
                *reason = "cannot be found";
            }
            return FileRead::Missing;
        }
        return refuse(reason, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse(reason, S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        return refuse(reason, "is larger than " + sizeText(maxBytes));
    }
    // Non-blocking, so that a FIFO put in the file's place between the two looks cannot hold us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return refuse(reason, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refuse(reason, "is not a regular file");
    }
    // The file may grow while it is read: one byte past the limit is enough to know.
    text.resize(static_cast<size_t>(opened.st_size) + 1);
    size_t done = 0;
    while (done <= maxBytes) {
        if (done == text.size()) {
            // The cap is always above the current size here, so the buffer really grows and a read
            // of 0 bytes can only mean the end of the file.
            text.resize(std::min(text.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved before the file is closed, as closing may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            text.clear();
            return refuse(reason, "cannot be read (" + why + ")");
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done > maxBytes) {
        text.clear();
        return refuse(reason, "is larger than " + sizeText(maxBytes));
    }
    // Cuts off the spare room, which is at least the one extra byte when the size has not changed.
    text.resize(done);
    return FileRead::Read;
}

}  // namespace engine
