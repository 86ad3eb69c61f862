/*
 * Decides from a file's first 24 bytes whether it counts as a loadable picture, without decoding
 * any pixels.
 */
#include "PictureProbe.h"

#include <cstdint>
#include <fstream>

namespace {

uint32_t bigEndian(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

engine::TexturePtr PictureProbe::loadTexture(const std::string& path) {
    if (acceptAll_) {
        return sizedTexture(64, 64);
    }
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    // A file shorter than 24 bytes is refused, whatever its type.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
        return nullptr;
    }
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::equal(std::begin(kPng), std::end(kPng), head)) {
        // In a PNG the width follows the 8-byte signature and the 8 bytes of chunk length and
        // type. Bytes 00 00 01 40 give 320.
        const uint32_t width = bigEndian(head + 16);
        const uint32_t height = bigEndian(head + 20);
        if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16) {
            return nullptr;
        }
        return sizedTexture(static_cast<int>(width), static_cast<int>(height));
    }
    if (head[0] == 0xff && head[1] == 0xd8) {
        // The JPEG's real size is not read.
        return sizedTexture(1, 1);
    }
    return nullptr;
}
