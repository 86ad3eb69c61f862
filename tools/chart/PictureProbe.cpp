#include "PictureProbe.h"

#include <cstdint>
#include <fstream>

namespace {

class ProbedPicture : public engine::Texture {
  public:
    ProbedPicture(int width, int height) : width_(width), height_(height) {}
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }

  private:
    int width_, height_;
};

uint32_t bigEndian(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

engine::TexturePtr PictureProbe::loadTexture(const std::string& path) {
    if (acceptAll_) {
        return std::make_shared<ProbedPicture>(64, 64);
    }
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
        return nullptr;
    }
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::equal(std::begin(kPng), std::end(kPng), head)) {
        const uint32_t width = bigEndian(head + 16);
        const uint32_t height = bigEndian(head + 20);
        if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16) {
            return nullptr;
        }
        return std::make_shared<ProbedPicture>(static_cast<int>(width), static_cast<int>(height));
    }
    if (head[0] == 0xff && head[1] == 0xd8) {
        return std::make_shared<ProbedPicture>(1, 1);
    }
    return nullptr;
}
