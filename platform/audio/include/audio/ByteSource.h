#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {

// Random-access bytes that a decoder reads from: a buffer in memory or a region of an open file.
// read() may be called from any thread; implementations keep no shared cursor.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual int64_t size() const = 0;
    // Copies up to `count` bytes starting at `offset`; returns the number copied (0 past the end).
    virtual int64_t read(int64_t offset, void* destination, int64_t count) const = 0;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    int64_t read(int64_t offset, void* destination, int64_t count) const override;

  private:
    std::vector<uint8_t> bytes_;
};

// A file opened read-only; closed when the last holder lets go.
class ReadOnlyFile {
  public:
    // Returns null (and fills `error`) when the file cannot be opened or is not a regular file.
    static std::shared_ptr<ReadOnlyFile> open(const std::string& path, std::string* error);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int64_t size() const { return size_; }
    int64_t read(int64_t offset, void* destination, int64_t count) const;

  private:
    ReadOnlyFile(int fd, int64_t size) : fd_(fd), size_(size) {}
    int fd_;
    int64_t size_;
};

// The bytes [offset, offset + size) of a file, seen as a source of their own.
class FileRegionSource final : public ByteSource {
  public:
    FileRegionSource(std::shared_ptr<const ReadOnlyFile> file, int64_t offset, int64_t size)
        : file_(std::move(file)), offset_(offset), size_(size) {}
    int64_t size() const override { return size_; }
    int64_t read(int64_t offset, void* destination, int64_t count) const override;

  private:
    std::shared_ptr<const ReadOnlyFile> file_;
    int64_t offset_;
    int64_t size_;
};

}  // namespace audio
