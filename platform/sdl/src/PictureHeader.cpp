#include "PictureHeader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sdl {

namespace {

// A JPEG's frame header comes after its tables and any metadata, mostly within the first few
// kilobytes; one not found this far in leaves the size to the decoder.
constexpr size_t kMaxHeaderSearch = 256 * 1024;

uint32_t be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t be16(const unsigned char* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

PictureHeader sized(uint32_t width, uint32_t height, int maxSide) {
    PictureHeader header;
    if (width == 0 || height == 0) {
        return header;  // left to the decoder, which refuses it
    }
    if (width > static_cast<uint32_t>(maxSide) || height > static_cast<uint32_t>(maxSide)) {
        header.kind = PictureHeader::Kind::TooLarge;
        return header;
    }
    header.kind = PictureHeader::Kind::Sized;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    return header;
}

// The signature, then the IHDR chunk: its length (13), its type, width and height.
PictureHeader pngHeader(const std::vector<unsigned char>& b, int maxSide) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 24 || std::memcmp(b.data(), kSignature, 8) != 0 || std::memcmp(&b[12], "IHDR", 4) != 0) {
        return {};
    }
    return sized(be32(&b[16]), be32(&b[20]), maxSide);
}

// Markers from the start of image on, each segment skipped by its length, until a start of frame
// (C0 to CF but for C4, C8 and CC, which are tables), which holds precision, height, width.
PictureHeader jpegHeader(const std::vector<unsigned char>& b, int maxSide) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) {
        return {};
    }
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            return {};
        }
        const unsigned char marker = b[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        const size_t length = be16(&b[at + 2]);
        if (length < 2) {
            return {};
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size() || length < 7) {
                return {};
            }
            return sized(be16(&b[at + 7]), be16(&b[at + 5]), maxSide);
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return {};  // the end, or image data before any frame header
        }
        at += 2 + length;
    }
    return {};
}

}  // namespace

PictureHeader readPictureHeader(const std::string& path, int maxSide) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return {};
    }
    std::vector<unsigned char> bytes(32);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        const size_t had = bytes.size();
        bytes.resize(kMaxHeaderSearch);
        bytes.resize(had + std::fread(bytes.data() + had, 1, bytes.size() - had, file));
    }
    std::fclose(file);
    const PictureHeader png = pngHeader(bytes, maxSide);
    return png.kind != PictureHeader::Kind::Unknown ? png : jpegHeader(bytes, maxSide);
}

}  // namespace sdl
