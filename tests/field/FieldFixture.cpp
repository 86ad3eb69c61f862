/*
 * Builds the surroundings of a field test: a temporary folder with content and writable parts,
 * picture, sound and animation files written on demand, and a director whose renderer reads only
 * picture sizes. SetUp points the process-wide file, data and director objects at this test; the
 * test then adds the files it needs, starts sound if wanted, and moves time on with step. TearDown
 * stops the HTTP client before it resets the director, and deletes the folder last. The content
 * root and the sound output are static and outlive a single test.
 */
#include "FieldFixture.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>

#include "anim/ResourceManager.h"
#include "audio/BankBuilder.h"
#include "audio/Output.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "shared/BridgeData.h"
#include "shared/criadx2le.h"

namespace fieldtest {

namespace {

// Holds a size and the file it came from, but no pixels. Text textures leave the path empty.
class SizedTexture : public engine::Texture {
  public:
    SizedTexture(int w, int h, std::string path = {}) : w_(w), h_(h), path_(std::move(path)) {}
    int pixelWidth() const override { return w_; }
    int pixelHeight() const override { return h_; }
    const std::string& path() const { return path_; }

  private:
    int w_, h_;
    std::string path_;
};

// Kept outside the fixture because pictureOf is a free function and has no test object to ask.
// SetUp sets it anew for each test.
std::filesystem::path& contentRoot() {
    static std::filesystem::path root;
    return root;
}

// The CRC that PNG uses, over the bytes from the given offset to the end. The subtraction turns
// the lowest bit into a mask of all ones or all zeros, so the polynomial is applied only when that
// bit is set.
uint32_t crc32(const std::vector<uint8_t>& bytes, std::size_t from) {
    uint32_t crc = 0xffffffffu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Highest byte first, the order PNG uses for its numbers.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because a PNG checksum covers the chunk's type and data
    // but not its length. The type must have at least four characters.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out, start));
}

uint32_t readBig32(const std::vector<char>& bytes, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Plain char may be signed. Without the cast a byte such as e0 would widen to a negative
        // number and overwrite the higher bytes; width 480 is stored as 00 00 01 e0.
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return v;
}

}  // namespace

// Assembles the whole file in memory without a compression library: header chunk, one data chunk,
// end chunk.
void writePng(const std::filesystem::path& file, int width, int height, engine::Color4B fill) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk(png, "IHDR", header);

    // Rows of the fill colour, each with filter byte 0, in stored (uncompressed) deflate blocks.
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            raw.insert(raw.end(), {fill.r, fill.g, fill.b, fill.a});
        }
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    // A stored block has a 16-bit length, so the data is cut into pieces of at most 65535 bytes. A
    // 580 x 900 picture has 900 rows of 2321 bytes, 2088900 in all, and needs 32 blocks. With no
    // rows the test for zero still lets one empty block through, and the break ends the loop,
    // since the offset would not move.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        // Bit 0 marks the last block and the two type bits are 0 for stored. The other bits pad
        // the byte, so the length starts on a byte boundary.
        zlib.push_back(last ? 1 : 0);
        // Length and then its complement, each low byte first, unlike the PNG numbers around them.
        zlib.push_back(static_cast<uint8_t>(n));
        zlib.push_back(static_cast<uint8_t>(n >> 8));
        zlib.push_back(static_cast<uint8_t>(~n));
        zlib.push_back(static_cast<uint8_t>(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) {
            break;
        }
    }
    // Adler-32, which closes a zlib stream. It runs over the raw rows, not over the blocks with
    // their headers, and is written highest byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(zlib, (b << 16) | a);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});

    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary and closes at the end of this statement, so the picture can be
    // loaded right after the call.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

engine::TexturePtr PictureRenderer::loadTexture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Enough for the 8-byte signature, the header chunk's length and type, and the width and
    // height at offsets 16 and 20. A file that is absent or shorter gives no texture.
    std::vector<char> bytes(24);
    if (!in.read(bytes.data(), 24)) {
        return nullptr;
    }
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (!std::equal(signature, signature + 8, bytes.begin()) || std::string(&bytes[12], 4) != "IHDR") {
        return nullptr;
    }
    return std::make_shared<SizedTexture>(static_cast<int>(readBig32(bytes, 16)),
                                          static_cast<int>(readBig32(bytes, 20)), path);
}

engine::TexturePtr PictureRenderer::renderText(const std::string& utf8, const engine::TextStyle& style) {
    if (utf8.empty()) {
        return nullptr;
    }
    // Half the font size for each byte, not each character: abc at size 20 becomes 30 x 20, and a
    // three-byte character is as wide as three letters.
    return std::make_shared<SizedTexture>(static_cast<int>(utf8.size() * style.fontSize / 2),
                                          static_cast<int>(style.fontSize));
}

// Gives an empty name for a null node, a node that is not a sprite, and a sprite without one of
// this renderer's textures. The relative path is worked out from the names alone, without touching
// the disk.
std::string pictureOf(const engine::Node* node) {
    const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    const auto* texture = sprite ? dynamic_cast<const SizedTexture*>(sprite->getTexture().get()) : nullptr;
    if (!texture) {
        return "";
    }
    return std::filesystem::path(texture->path()).lexically_relative(contentRoot()).string();
}

void FieldTest::SetUp() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velnari-field-XXXXXX";
    root_ = mkdtemp(pattern);
    content_ = root_ / "assets";
    writable_ = root_ / "data";
    std::filesystem::create_directories(content_);
    std::filesystem::create_directories(writable_);
    contentRoot() = content_;

    engine::FileUtils& files = engine::FileUtils::instance();
    files.setSearchPaths({content_.string() + "/"});
    files.setWritablePath(writable_.string() + "/");
    // The store is opened once per process; a test starts with the keys it reads unset.
    userDefaults().removeKey("howToOnce");
    BridgeData::sharedData()->resetForTesting();

    // Animation data is registered once per run; each test brings its own file.
    anim::ResourceManager::instance().removeAll();

    engine::Director& director = engine::Director::instance();
    // Reset comes before the settings below, so they apply to a clean director and the scene
    // starts with this test's renderer and path lookup.
    director.reset();
    director.setDesignResolutionSize(640, 1136);
    director.setRenderer(&renderer_);
    director.setPathResolver(
        [](const std::string& name) { return engine::FileUtils::instance().fullPathFor(name); });
    scene_ = engine::Scene::create();
    director.runWithScene(scene_);
}

engine::UserDefault& FieldTest::userDefaults() {
    return engine::UserDefault::instance();
}

void FieldTest::TearDown() {
    // Replies still on their way are dropped, and the client's worker ends, before the screens go.
    engine::HttpClient::getInstance()->shutdown();
    engine::Director::instance().reset();
    // The director outlives the fixture and points at its renderer member, so the pointer is
    // cleared before that member is destroyed.
    engine::Director::instance().setRenderer(nullptr);
    std::error_code ignored;
    // With an error code the call does not throw, so a folder that cannot be deleted does not fail
    // the test.
    std::filesystem::remove_all(root_, ignored);
}

void FieldTest::addPicture(const std::string& relative, int width, int height, engine::Color4B fill) {
    writePng(content_ / relative, width, height, fill);
}

void FieldTest::addFieldPictures() {
    for (const char* name : {"perfect", "great", "good", "miss"}) {
        addPicture(std::string("game/judge/") + name + ".png", 60, 24);
    }
    for (int digit = 0; digit <= 9; ++digit) {
        addPicture("game/judge/" + std::to_string(digit) + ".png", 20, 24);
    }
    // Four effects of seven frames, from e1-1.png to e4-7.png.
    for (int effect = 1; effect <= 4; ++effect) {
        for (int frame = 1; frame <= 7; ++frame) {
            addPicture("game/effect/e" + std::to_string(effect) + "-" + std::to_string(frame) + ".png", 16,
                       16);
        }
    }
    for (int frame = 1; frame <= 15; ++frame) {
        addPicture("game/clear/" + std::to_string(frame) + ".png", 32, 32);
    }
    for (const char* name : {"game/effect_lane.png", "game/lane.png", "game/judgment01.png",
                             "game/judgment02.png", "game/judgment03.png"}) {
        addPicture(name, 120, 40);
    }
}

void FieldTest::addBackgroundAnimation() {
    std::filesystem::create_directories(content_ / "game/bg");
    std::ofstream out(content_ / "game/bg/bg.ssbp");
    out << "velnari-anim 1\ndataset bg\nfps 30\n";
    // Every look carries its own value, its number times ten, so the looks can be told apart: look
    // 3 writes 30, at one place in the first key and at another in the second.
    for (int look = 1; look <= 12; ++look) {
        out << "animation normal/" << look << " 60\npart glow\n";
        out << "key 0 0 0 640 1136 0 " << look * 10 << " 0 0 255 0 0 " << look * 10 << " 255\n";
        out << "key 30 0 100 640 1136 0 0 " << look * 10 << " 0 255 0 0 0 255\n";
    }
}

void FieldTest::addPanelPictures() {
    addPicture("res/popup_common01.png", 560, 400);
    addPicture("res/popup_common02.png", 580, 900);
    addPicture("res/button_common.png", 200, 64);
    addPicture("res/button_cancel.png", 72, 72);
    addPicture("res/button_triangle.png", 48, 48);
    // The language stands before the name, as in res/jpn_character_pause.png, while the how-to
    // title has its own folder, as in res/how/jpn_character_howtoplay.png.
    for (const char* language : {"jpn", "eng"}) {
        for (const char* name : {"character_pause", "character_settings"}) {
            addPicture(std::string("res/") + language + "_" + name + ".png", 300, 40);
        }
        addPicture(std::string("res/how/") + language + "_character_howtoplay.png", 300, 40);
    }
    for (int frame = 1; frame <= 11; ++frame) {
        addPicture("res/how/" + std::to_string(frame) + ".png", 60, 60);
    }
}

namespace {

// Empty until the first startSound in the process, then kept for all later tests.
std::shared_ptr<audio::NullOutput>& soundOutput() {
    static std::shared_ptr<audio::NullOutput> output;
    return output;
}

// A mono 16-bit WAV of a steady level.
void writeWav(const std::filesystem::path& file, double seconds) {
    const uint32_t rate = 44100;
    const auto frames = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> wav;
    // Copies exactly four characters, which is why the format tag is written with a trailing
    // space.
    auto text = [&wav](const char* s) { wav.insert(wav.end(), s, s + 4); };
    auto le = [&wav](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus 2 bytes a frame. Three seconds are 132300 frames, so the
    // field holds 264636.
    le(36 + frames * 2, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);  // PCM
    le(1, 2);  // mono
    le(rate, 4);
    // Bytes per second, then bytes per frame, then bits per sample, all for one channel of 16
    // bits.
    le(rate * 2, 4);
    le(2, 2);
    le(16, 2);
    text("data");
    le(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        le(static_cast<uint16_t>(4000), 2);
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
}

}  // namespace

void FieldTest::startSound() {
    std::filesystem::create_directories(content_ / "sound");
    std::filesystem::create_directories(content_ / "cue");
    // The tone lies beside the content folder, not in it: it is only the source for the banks, and
    // all ten cues share it.
    writeWav(root_ / "tone.wav", 3);
    std::vector<audio::BankInput> effects;
    for (int cue = 1; cue <= 9; ++cue) {
        effects.push_back({cue, (root_ / "tone.wav").string()});
    }
    std::string error;
    // A failed assertion leaves only this function. The calling test runs on, with neither an
    // output selected nor the wrapper initialized by this call.
    ASSERT_TRUE(audio::buildBank(effects, (content_ / "sound/se.acb").string(),
                                 (content_ / "sound/se.awb").string(), &error))
        << error;
    ASSERT_TRUE(audio::buildBank({{0, (root_ / "tone.wav").string()}}, (content_ / "cue/12.acb").string(),
                                 (content_ / "cue/12.awb").string(), &error))
        << error;
    // The output is created and selected once per process, before the wrapper is initialized;
    // later tests reuse it.
    if (!soundOutput()) {
        soundOutput() = std::make_shared<audio::NullOutput>();
        audio::selectOutput(soundOutput());
    }
    criadx2le::initialize();
}

void FieldTest::advanceSound() {
    // Does nothing before sound is first started, so step also works for tests without sound.
    if (soundOutput()) {
        soundOutput()->advance();
    }
}

void FieldTest::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        // Sound moves first, so the director's frame already sees the new playing position.
        advanceSound();
        engine::Director::instance().mainLoop(1.0f / 60);
    }
}

void FieldTest::tap(engine::Node* button) {
    ASSERT_NE(button, nullptr);
    const engine::Size size = button->getContentSize();
    // The button's centre is converted from its own space, so the touch lands on it wherever its
    // parents have placed it.
    const engine::Vec2 at = button->convertToWorldSpace({size.width / 2, size.height / 2});
    // Finger numbers go round from 0 to 9, so taps in a row use different ones. No frame is run
    // here; a test that needs one calls step.
    const int id = nextTouch_++ % 10;
    engine::Director::instance().handleTouch(engine::TouchPhase::Began, id, at.x, at.y);
    engine::Director::instance().handleTouch(engine::TouchPhase::Ended, id, at.x, at.y);
}

}  // namespace fieldtest
