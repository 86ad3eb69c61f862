/*
 * Answers the engine's drawing calls with fake textures of predictable size and keeps what was
 * drawn for tests to inspect. beginFrame empties the quads and clips, so they describe the latest
 * frame. Loads, text styles and the frame count keep adding up across frames.
 */
#include "RecordingRenderer.h"

#include <memory>

namespace enginetest {

engine::TexturePtr RecordingRenderer::loadTexture(const std::string& path) {
    ++loads;
    // Given sizes are looked up first, so a registered path loads even if its name contains
    // "missing".
    for (const Sized& s : sizes) {
        if (s.path == path) {
            return std::make_shared<FakeTexture>(path, s.w, s.h);
        }
    }
    const bool picture = path.ends_with(".png") || path.ends_with(".jpg");
    if (!picture || path.find("missing") != std::string::npos) {
        return nullptr;
    }
    return std::make_shared<FakeTexture>(path, 10, 20);
}

engine::TexturePtr RecordingRenderer::renderText(const std::string& utf8, const engine::TextStyle& style) {
    // Stored before the font check, so failed renderings are recorded too.
    textStyles.push_back(style);
    if (style.fontPath.empty() || style.fontPath.find("missing") != std::string::npos) {
        return nullptr;
    }
    return std::make_shared<FakeTexture>("text:" + utf8, static_cast<int>(utf8.size()) * 10,
                                         static_cast<int>(style.fontSize));
}

void RecordingRenderer::beginFrame(engine::Color4B) {
    quads.clear();
    clips.clear();
    depth = 0;
    ++frames;
}

void RecordingRenderer::drawQuad(const engine::Texture* texture, const engine::QuadVertex (&corners)[4]) {
    Quad q{};
    // The cast relies on textures coming from this renderer, which makes nothing but FakeTexture.
    q.texture = texture ? static_cast<const FakeTexture*>(texture)->name : "";
    for (int i = 0; i < 4; ++i) {
        q.corners[i] = corners[i];
    }
    q.clipDepth = depth;
    quads.push_back(q);
}

void RecordingRenderer::pushClip(const engine::Rect& rect) {
    clips.push_back(rect);
    ++depth;
}

void RecordingRenderer::popClip() {
    --depth;
}

std::vector<std::string> RecordingRenderer::drawnNames() const {
    std::vector<std::string> names;
    for (const Quad& q : quads) {
        names.push_back(q.texture);
    }
    return names;
}

}  // namespace enginetest
