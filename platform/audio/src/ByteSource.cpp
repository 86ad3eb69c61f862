/*
 * Gives bounded reads at explicit offsets over a memory buffer, a file or a region of a file. The
 * three share one contract: a bad offset or count yields 0, a request past the end is cut short,
 * and the return value is the number of bytes delivered, so callers must compare it with what they
 * asked for.
 */
#include "audio/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace audio {

int64_t MemorySource::read(int64_t offset, void* destination, int64_t count) const {
    const int64_t total = size();
    if (offset < 0 || count <= 0 || offset >= total) {
        return 0;
    }
    const int64_t n = std::min(count, total - offset);
    std::memcpy(destination, bytes_.data() + offset, static_cast<size_t>(n));
    return n;
}

std::shared_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = path + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    struct stat st {};
    // Opening a directory read-only also succeeds, so the type is checked before st_size is relied
    // on as the length.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) {
            *error = path + ": not a regular file";
        }
        return nullptr;
    }
    return std::shared_ptr<ReadOnlyFile>(new ReadOnlyFile(fd, static_cast<int64_t>(st.st_size)));
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(fd_);
}

int64_t ReadOnlyFile::read(int64_t offset, void* destination, int64_t count) const {
    if (offset < 0 || count <= 0 || offset >= size_) {
        return 0;
    }
    count = std::min(count, size_ - offset);
    auto* out = static_cast<char*>(destination);
    int64_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's position alone, so reads at different offsets do not
        // disturb each other, even from several threads.
        const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t FileRegionSource::read(int64_t offset, void* destination, int64_t count) const {
    if (offset < 0 || count <= 0 || offset >= size_) {
        return 0;
    }
    // With offset_ 1000 and size_ 50, reading 20 bytes at 40 becomes 10 bytes at 1040, so a read
    // stays inside its region.
    return file_->read(offset_ + offset, destination, std::min(count, size_ - offset));
}

}  // namespace audio
