#include "RendererBackend.h"

#include "PictureHeader.h"
#include "SoftwareFill.h"

#include "engine/ProblemReport.h"
#include "engine/Utf8.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace sdl {

namespace {

// Text and pictures beyond this are refused rather than handed to a GPU that cannot hold them.
constexpr int kMaxTextureSide = 8192;

SDL_Color toSdl(engine::Color4B c) {
    return SDL_Color{c.r, c.g, c.b, c.a};
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&a, &b, &out)) {
        return SDL_Rect{a.x, a.y, 0, 0};
    }
    return out;
}

// A picture laid along the quad's own edges, all in one colour: what a sprite, a label or a bar
// hands over, turned or not.
bool oneColourAlongItsEdges(const SDL_Vertex (&v)[4]) {
    const auto same = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
    const auto sameColour = [](SDL_Color a, SDL_Color b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    return same(v[0].tex_coord.y, v[1].tex_coord.y) && same(v[2].tex_coord.y, v[3].tex_coord.y) &&
           same(v[0].tex_coord.x, v[3].tex_coord.x) && same(v[1].tex_coord.x, v[2].tex_coord.x) &&
           sameColour(v[0].color, v[1].color) && sameColour(v[0].color, v[2].color) &&
           sameColour(v[0].color, v[3].color);
}

bool same(float a, float b) {
    return std::fabs(a - b) < 0.001f;
}

}  // namespace

SdlTexture::SdlTexture(std::shared_ptr<RendererLife> life, SDL_Texture* texture, int logicalWidth,
                       int logicalHeight)
    : life_(std::move(life)), texture_(texture), width_(logicalWidth), height_(logicalHeight) {}

SdlTexture::SdlTexture(std::shared_ptr<RendererLife> life, std::string path, int width, int height)
    : life_(std::move(life)), texture_(nullptr), width_(width), height_(height), path_(std::move(path)) {}

SdlTexture::~SdlTexture() {
    if (life_->renderer && texture_) {
        SDL_DestroyTexture(texture_);
    }
}

SDL_Texture* SdlTexture::handle() const {
    if (path_.empty() || !life_->renderer) {
        return texture_;
    }
    const std::string path = std::exchange(path_, {});
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface && surface->w == width_ && surface->h == height_) {
        texture_ = SDL_CreateTextureFromSurface(life_->renderer, surface);
    }
    SDL_FreeSurface(surface);
    if (!texture_) {
        engine::reportOnce("picture:" + path, "the picture " + engine::utf8Excerpt(path, 300) +
                                                  " cannot be read; what needs it is left out");
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    return texture_;
}

FontCache::~FontCache() {
    for (auto& [key, font] : fonts_) {
        if (font) {
            TTF_CloseFont(font);
        }
    }
}

TTF_Font* FontCache::get(const std::string& path, int pixelSize) {
    const auto key = std::make_pair(path, pixelSize);
    const auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        return it->second;
    }
    TTF_Font* font = path.empty() ? nullptr : TTF_OpenFontIndex(path.c_str(), pixelSize, 0);
    if (!font) {
        // Every size of a font that cannot be opened fails the same way: said once for the file.
        engine::reportOnce("font:" + path,
                           "the font " + engine::utf8Excerpt(path.empty() ? "(none)" : path, 300) +
                               " cannot be opened (" + engine::utf8Excerpt(TTF_GetError(), 200) +
                               "); text in it is not drawn");
    }
    fonts_.emplace(key, font);
    return font;
}

RendererBackend::RendererBackend(SDL_Renderer* renderer)
    : life_(std::make_shared<RendererLife>(RendererLife{renderer})),
      renderer_(renderer),
      software_(name() == "software"),
      inFlight_(std::make_unique<FramesInFlight>(renderer)) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

RendererBackend::~RendererBackend() {
    inFlight_.reset();          // its fences belong to the renderer's context
    life_->renderer = nullptr;  // SDL destroys the textures with the renderer
    SDL_DestroyRenderer(renderer_);
}

engine::Size RendererBackend::outputSize() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

std::string RendererBackend::name() const {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    return info.name ? info.name : "";
}

engine::TexturePtr RendererBackend::loadTexture(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    // One larger than a texture can be is refused before it is decoded, so a small file cannot
    // make us unpack gigabytes.
    const PictureHeader header = readPictureHeader(path, kMaxTextureSide);
    if (header.kind == PictureHeader::Kind::TooLarge) {
        return nullptr;
    }
    if (header.kind == PictureHeader::Kind::Sized) {
        return std::make_shared<SdlTexture>(life_, path, header.width, header.height);
    }
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) {
        return nullptr;
    }
    const int w = surface->w, h = surface->h;
    SDL_Texture* texture = (w <= kMaxTextureSide && h <= kMaxTextureSide)
                               ? SDL_CreateTextureFromSurface(renderer_, surface)
                               : nullptr;
    SDL_FreeSurface(surface);
    if (!texture) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return std::make_shared<SdlTexture>(life_, texture, w, h);
}

SDL_Surface* RendererBackend::renderLines(TTF_Font* font, const std::string& utf8,
                                          const engine::TextStyle& style, float scale) {
    const std::vector<std::string> lines = splitLines(utf8);
    const int skip = style.lineHeight > 0 ? static_cast<int>(std::lround(style.lineHeight * scale))
                                          : TTF_FontLineSkip(font);
    std::vector<SDL_Surface*> rendered;
    int width = 0;
    for (const std::string& line : lines) {
        SDL_Surface* s = line.empty()
                             ? nullptr
                             : TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
        rendered.push_back(s);
        if (s) {
            width = std::max(width, s->w);
        }
    }
    const int height = skip * static_cast<int>(lines.size() - 1) + TTF_FontHeight(font);
    SDL_Surface* out = nullptr;
    if (width > 0 && height > 0 && width <= kMaxTextureSide && height <= kMaxTextureSide) {
        out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    if (out) {
        SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
        for (size_t i = 0; i < rendered.size(); ++i) {
            SDL_Surface* s = rendered[i];
            if (!s) {
                continue;
            }
            int x = 0;
            if (style.align == engine::TextAlign::Center) {
                x = (width - s->w) / 2;
            } else if (style.align == engine::TextAlign::Right) {
                x = width - s->w;
            }
            SDL_Rect at{x, static_cast<int>(i) * skip, s->w, s->h};
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(s, nullptr, out, &at);
        }
    }
    for (SDL_Surface* s : rendered) {
        SDL_FreeSurface(s);
    }
    return out;
}

engine::TexturePtr RendererBackend::renderText(const std::string& utf8, const engine::TextStyle& style) {
    if (utf8.empty() || !(style.fontSize > 0) || style.fontSize > 1000) {
        return nullptr;
    }
    // Text is drawn at the screen's density and reports its size in design units, so it stays
    // sharp in a large window. Labels are often made before the first frame: ask the frame now.
    const float scale = std::clamp(Viewport::showAll(design_, outputSize()).scale, 1.0f, 4.0f);
    TTF_Font* font = fonts_.get(style.fontPath, static_cast<int>(std::lround(style.fontSize * scale)));
    if (!font) {
        return nullptr;
    }
    SDL_Surface* surface = renderLines(font, utf8, style, scale);
    if (!surface) {
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    const int w = static_cast<int>(std::ceil(surface->w / scale));
    const int h = static_cast<int>(std::ceil(surface->h / scale));
    SDL_FreeSurface(surface);
    if (!texture) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return std::make_shared<SdlTexture>(life_, texture, w, h);
}

SDL_Rect RendererBackend::viewportArea() const {
    const engine::Rect& v = viewport_.pixels;
    return SDL_Rect{static_cast<int>(v.origin.x), static_cast<int>(v.origin.y),
                    static_cast<int>(std::lround(v.size.width)),
                    static_cast<int>(std::lround(v.size.height))};
}

void RendererBackend::startViewport() {
    viewport_ = Viewport::showAll(design_, outputSize());
    clips_.clear();
    // Nothing is drawn over the bars of show-all.
    clips_.push_back(viewportArea());
    applyClip();
}

void RendererBackend::beginFrame(engine::Color4B clear) {
    drawnInPart_ = false;
    shownAreas_.clear();
    const engine::Size output = outputSize();
    startViewport();
    SDL_RenderSetClipRect(renderer_, nullptr);
    const SDL_Rect area = viewportArea();
    if (area.x == 0 && area.y == 0 && area.w == static_cast<int>(output.width) &&
        area.h == static_cast<int>(output.height)) {
        SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderClear(renderer_);  // no bars: one fill does
    } else {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderFillRect(renderer_, &area);
    }
    applyClip();
}

SDL_Surface* RendererBackend::windowSurface() const {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    return software_ && window ? SDL_GetWindowSurface(window) : nullptr;
}

bool RendererBackend::drawsInPart() const {
    return windowSurface() != nullptr;
}

void RendererBackend::keepUnderlay() {
    SDL_RenderFlush(renderer_);  // what is queued belongs to it
    underlay_.keep(windowSurface());
}

bool RendererBackend::beginFrameOverUnderlay(const std::vector<engine::Rect>& areas) {
    SDL_Surface* picture = windowSurface();
    if (!underlay_.fits(picture) || !(Viewport::showAll(design_, outputSize()).pixels == viewport_.pixels)) {
        return false;
    }
    drawnInPart_ = true;
    shownAreas_.clear();
    startViewport();
    SDL_RenderFlush(renderer_);
    for (const engine::Rect& area : areas) {
        const SDL_Rect pixels = pixelsReached(area);
        if (pixels.w > 0 && pixels.h > 0) {
            underlay_.putBack(picture, pixels);
            shownAreas_.push_back(pixels);
        }
    }
    return true;
}

void RendererBackend::drawQuad(const engine::Texture* texture, const engine::QuadVertex (&corners)[4]) {
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const engine::Vec2 p = viewport_.toPixels(corners[i].position, design_.height);
        // Texture coordinates run from the picture's top left, as SDL's do.
        vertices[i] = SDL_Vertex{SDL_FPoint{p.x, p.y}, toSdl(corners[i].color),
                                 SDL_FPoint{corners[i].texCoord.x, corners[i].texCoord.y}};
    }
    const auto* sdlTexture = static_cast<const SdlTexture*>(texture);
    SDL_Texture* handle = sdlTexture ? sdlTexture->handle() : nullptr;
    if (sdlTexture && !handle) {
        return;  // a picture that would not decode shows nothing
    }
    if (software_ && !handle && fillInSoftware(vertices)) {
        return;
    }
    if (drawUpright(handle, vertices)) {
        return;
    }
    if (software_ && handle && drawTurned(handle, vertices)) {
        return;
    }
    static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, handle, vertices, 4, kIndices, 6);
}

// An upright quad of one colour (most sprites, labels and bars) is drawn as a filled or copied
// rectangle: the software renderer blits those many times faster than it rasterises triangles,
// and SDL's OpenGL renderer sends fewer vertices for them.
bool RendererBackend::drawUpright(SDL_Texture* texture, const SDL_Vertex (&v)[4]) {
    // Corners: 0 bottom left, 1 bottom right, 2 top right, 3 top left (pixels, y down).
    if (!same(v[0].position.y, v[1].position.y) || !same(v[2].position.y, v[3].position.y) ||
        !same(v[0].position.x, v[3].position.x) || !same(v[1].position.x, v[2].position.x) ||
        !oneColourAlongItsEdges(v)) {
        return false;
    }
    const float left = std::min(v[0].position.x, v[1].position.x);
    const float top = std::min(v[0].position.y, v[3].position.y);
    const SDL_FRect dst{left, top, std::fabs(v[1].position.x - v[0].position.x),
                        std::fabs(v[0].position.y - v[3].position.y)};
    const SDL_Color c = v[0].color;
    if (!texture) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        if (c.a < 255) {
            return SDL_RenderFillRectF(renderer_, &dst) == 0;
        }
        // Blending an opaque colour gives the colour: a plain fill is several times cheaper in
        // the software renderer (the field's full-screen background is one).
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        const bool filled = SDL_RenderFillRectF(renderer_, &dst) == 0;
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return filled;
    }
    const float u0 = std::min(v[0].tex_coord.x, v[1].tex_coord.x),
                u1 = std::max(v[0].tex_coord.x, v[1].tex_coord.x);
    const float t0 = std::min(v[3].tex_coord.y, v[0].tex_coord.y),
                t1 = std::max(v[3].tex_coord.y, v[0].tex_coord.y);
    // A mirrored quad: the picture runs against the screen's direction.
    int flip = SDL_FLIP_NONE;
    if ((v[1].position.x - v[0].position.x) * (v[1].tex_coord.x - v[0].tex_coord.x) < 0) {
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if ((v[0].position.y - v[3].position.y) * (v[0].tex_coord.y - v[3].tex_coord.y) < 0) {
        flip |= SDL_FLIP_VERTICAL;
    }
    return drawCopy(texture, c, u0, u1, t0, t1, dst, 0, flip);
}

bool RendererBackend::drawCopy(SDL_Texture* texture, SDL_Color c, float u0, float u1, float t0, float t1,
                               const SDL_FRect& dst, double angle, int flip) {
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    const SDL_Rect src{static_cast<int>(std::lround(u0 * w)), static_cast<int>(std::lround(t0 * h)),
                       static_cast<int>(std::lround((u1 - u0) * w)),
                       static_cast<int>(std::lround((t1 - t0) * h))};
    if (src.w <= 0 || src.h <= 0) {
        return dst.w <= 0 || dst.h <= 0;  // nothing to show either way
    }
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    const bool drawn = SDL_RenderCopyExF(renderer_, texture, &src, &dst, angle, nullptr,
                                         static_cast<SDL_RendererFlip>(flip)) == 0;
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    return drawn;
}

// A turned picture of one colour (a flick arrow pointing left or right) in the software
// renderer: its triangles there show the picture as if it were not turned, so it is copied
// turned instead.
bool RendererBackend::drawTurned(SDL_Texture* texture, const SDL_Vertex (&v)[4]) {
    if (!oneColourAlongItsEdges(v)) {
        return false;
    }
    // The quad's own axes: along its bottom edge and up its left edge.
    const float ax = v[1].position.x - v[0].position.x, ay = v[1].position.y - v[0].position.y;
    const float bx = v[3].position.x - v[0].position.x, by = v[3].position.y - v[0].position.y;
    const float width = std::hypot(ax, ay), height = std::hypot(bx, by);
    if (!(width > 0.001f) || !(height > 0.001f) || std::fabs(ax * bx + ay * by) > 0.001f * width * height ||
        !same(v[2].position.x, v[1].position.x + bx) || !same(v[2].position.y, v[1].position.y + by)) {
        return false;  // not a rectangle
    }
    // Turned back by the bottom edge's angle, the left edge runs up (y < 0) or, mirrored, down.
    const float angle = std::atan2(ay, ax);
    const float up = -bx * std::sin(angle) + by * std::cos(angle);
    const float u0 = std::min(v[0].tex_coord.x, v[1].tex_coord.x),
                u1 = std::max(v[0].tex_coord.x, v[1].tex_coord.x);
    const float t0 = std::min(v[3].tex_coord.y, v[0].tex_coord.y),
                t1 = std::max(v[3].tex_coord.y, v[0].tex_coord.y);
    int flip = SDL_FLIP_NONE;
    if (v[1].tex_coord.x - v[0].tex_coord.x < 0) {
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (-up * (v[0].tex_coord.y - v[3].tex_coord.y) < 0) {
        flip |= SDL_FLIP_VERTICAL;
    }
    const float cx = (v[0].position.x + v[2].position.x) / 2, cy = (v[0].position.y + v[2].position.y) / 2;
    const SDL_FRect dst{cx - width / 2, cy - height / 2, width, height};
    return drawCopy(texture, v[0].color, u0, u1, t0, t1, dst, angle * 180.0 / M_PI, flip);
}

// The software renderer's plain and shaded quads (the field's background, its beams of light and
// glow) are filled here, straight into the surface it draws on.
bool RendererBackend::fillInSoftware(const SDL_Vertex (&vertices)[4]) {
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_RenderGetWindow(renderer_));
    SoftwareFill::Quad quad;
    if (!SoftwareFill::canDrawInto(surface) || !SoftwareFill::prepare(vertices, quad)) {
        return false;
    }
    SDL_RenderFlush(renderer_);  // what is queued lies under this quad
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SoftwareFill::draw(surface, clips_.empty() ? whole : clips_.back(), quad);
    return true;
}

RendererBackend::PixelBounds RendererBackend::toPixels(const engine::Rect& designRect) const {
    const engine::Vec2 topLeft = viewport_.toPixels(
        {designRect.origin.x, designRect.origin.y + designRect.size.height}, design_.height);
    const engine::Vec2 bottomRight = viewport_.toPixels(
        {designRect.origin.x + designRect.size.width, designRect.origin.y}, design_.height);
    return PixelBounds{std::min(topLeft.x, bottomRight.x), std::min(topLeft.y, bottomRight.y),
                       std::max(topLeft.x, bottomRight.x), std::max(topLeft.y, bottomRight.y)};
}

SDL_Rect RendererBackend::pixelsReached(const engine::Rect& designRect) const {
    // Pictures are copied to whole pixels rounded either way and turned ones a pixel off their
    // corners: a margin beyond the corners covers all of that.
    constexpr float kMargin = 2;
    const SDL_Rect viewport = viewportArea();
    const PixelBounds p = toPixels(designRect);
    if (!std::isfinite(p.x0) || !std::isfinite(p.y0) || !std::isfinite(p.x1) || !std::isfinite(p.y1)) {
        return viewport;  // a quad that is nowhere may be drawn anywhere
    }
    const auto clamped = [](float v, int low, int high) {
        return static_cast<int>(std::clamp(v, static_cast<float>(low), static_cast<float>(high)));
    };
    const int x0 = clamped(std::floor(p.x0 - kMargin), viewport.x, viewport.x + viewport.w);
    const int y0 = clamped(std::floor(p.y0 - kMargin), viewport.y, viewport.y + viewport.h);
    const int x1 = clamped(std::ceil(p.x1 + kMargin), viewport.x, viewport.x + viewport.w);
    const int y1 = clamped(std::ceil(p.y1 + kMargin), viewport.y, viewport.y + viewport.h);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

void RendererBackend::pushClip(const engine::Rect& designRect) {
    const PixelBounds p = toPixels(designRect);
    const int x0 = static_cast<int>(std::lround(p.x0));
    const int y0 = static_cast<int>(std::lround(p.y0));
    const int x1 = static_cast<int>(std::lround(p.x1));
    const int y1 = static_cast<int>(std::lround(p.y1));
    const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    clips_.push_back(clips_.empty() ? rect : intersect(clips_.back(), rect));
    applyClip();
}

void RendererBackend::popClip() {
    if (clips_.size() > 1) {  // the viewport's own clip stays
        clips_.pop_back();
    }
    applyClip();
}

void RendererBackend::applyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const SDL_Rect& rect = clips_.back();
    if (rect.w <= 0 || rect.h <= 0) {
        // An empty clip hides everything; SDL would take a zero-sized rectangle as "no clip".
        const SDL_Rect offscreen{-2, -2, 1, 1};
        SDL_RenderSetClipRect(renderer_, &offscreen);
        return;
    }
    SDL_RenderSetClipRect(renderer_, &rect);
}

void RendererBackend::endFrame() {
    if (captureRequested_) {
        captureRequested_ = false;
        SDL_RenderSetClipRect(renderer_, nullptr);
        const engine::Size size = outputSize();
        Image image;
        image.width = static_cast<int>(size.width);
        image.height = static_cast<int>(size.height);
        image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, image.rgba.data(),
                                 image.width * 4) == 0) {
            capture_ = std::move(image);
            hasCapture_ = true;
        }
    }
    if (drawnInPart_) {
        // Only what was drawn again is copied to the screen.
        SDL_RenderFlush(renderer_);
        if (!shownAreas_.empty()) {
            SDL_UpdateWindowSurfaceRects(SDL_RenderGetWindow(renderer_), shownAreas_.data(),
                                         static_cast<int>(shownAreas_.size()));
        }
    } else {
        SDL_RenderPresent(renderer_);
    }
    inFlight_->framePresented();
}

Image RendererBackend::takeCapture() {
    hasCapture_ = false;
    return std::move(capture_);
}

}  // namespace sdl
