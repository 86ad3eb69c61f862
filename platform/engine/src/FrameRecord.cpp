#include "engine/FrameRecord.h"

#include <algorithm>
#include <iterator>

namespace engine {

namespace {

bool sameColour(Color4B a, Color4B b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool sameCorner(const QuadVertex& a, const QuadVertex& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.texCoord.x == b.texCoord.x &&
           a.texCoord.y == b.texCoord.y && sameColour(a.color, b.color);
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// A quad this far outside what is shown cannot touch a pixel of it, whatever the scale of the
// window (down to a few pixels for the whole design area) and the rounding of its clips.
constexpr float kSightMargin = 8;

Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const float x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect enclosing(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const float x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// A frame drawn in part is put back and shown in a few rectangles: each one more costs a copy to
// the screen, and past this many one rectangle round them all costs less.
constexpr size_t kMostAreas = 8;

// Adds `area` to `areas`, merged with those it overlaps.
void addArea(std::vector<Rect>& areas, Rect area) {
    for (size_t i = 0; i < areas.size();) {
        if (areas[i].intersects(area)) {
            area = enclosing(areas[i], area);
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;  // the larger area may now overlap one passed
        } else {
            ++i;
        }
    }
    areas.push_back(area);
    if (areas.size() > kMostAreas) {
        Rect all = areas.front();
        for (const Rect& a : areas) {
            all = enclosing(all, a);
        }
        areas.assign(1, all);
    }
}

// `rect` pressed into `within`: their overlap, or, where they do not meet, the edge of `within`
// nearest to `rect` (a quad beside a clip may still reach a pixel on its edge).
Rect pressedInto(const Rect& rect, const Rect& within) {
    const float x0 = std::clamp(rect.minX(), within.minX(), within.maxX());
    const float x1 = std::clamp(rect.maxX(), within.minX(), within.maxX());
    const float y0 = std::clamp(rect.minY(), within.minY(), within.maxY());
    const float y1 = std::clamp(rect.maxY(), within.minY(), within.maxY());
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect reachOf(const QuadVertex (&corners)[4]) {
    float x0 = corners[0].position.x, x1 = x0, y0 = corners[0].position.y, y1 = y0;
    for (const QuadVertex& c : corners) {
        x0 = std::min(x0, c.position.x);
        x1 = std::max(x1, c.position.x);
        y0 = std::min(y0, c.position.y);
        y1 = std::max(y1, c.position.y);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void FrameRecord::beginFrame(Color4B clear) {
    clear_ = clear;
    steps_.clear();
    visible_.assign(1, area_);
}

bool FrameRecord::outOfSight(const Rect& reach) const {
    const Rect& seen = visible_.back();
    return seen.size.width <= 0 || seen.size.height <= 0 || reach.maxX() < seen.minX() - kSightMargin ||
           reach.minX() > seen.maxX() + kSightMargin || reach.maxY() < seen.minY() - kSightMargin ||
           reach.minY() > seen.maxY() + kSightMargin;
}

void FrameRecord::drawQuad(const Texture* texture, const QuadVertex (&corners)[4]) {
    const Rect reach = reachOf(corners);
    if (outOfSight(reach)) {
        return;
    }
    Step& step = steps_.emplace_back();
    step.op = Op::Quad;
    step.texture = texture;
    step.serial = texture ? texture->serial() : 0;
    std::copy(std::begin(corners), std::end(corners), step.corners);
    step.reach = pressedInto(reach, visible_.back());
}

void FrameRecord::pushClip(const Rect& designRect) {
    visible_.push_back(intersection(visible_.back(), designRect));
    Step& step = steps_.emplace_back();
    step.op = Op::PushClip;
    step.texture = nullptr;
    step.serial = 0;
    step.clip = designRect;
}

void FrameRecord::popClip() {
    if (visible_.size() > 1) {
        visible_.pop_back();
    }
    Step& step = steps_.emplace_back();
    step.op = Op::PopClip;
    step.texture = nullptr;
    step.serial = 0;
}

bool FrameRecord::sameStep(const Step& a, const Step& b) {
    if (a.op != b.op || a.serial != b.serial) {
        return false;
    }
    if (a.op == Op::Quad) {
        for (int c = 0; c < 4; ++c) {
            if (!sameCorner(a.corners[c], b.corners[c])) {
                return false;
            }
        }
    } else if (a.op == Op::PushClip && !sameRect(a.clip, b.clip)) {
        return false;
    }
    return true;
}

size_t FrameRecord::stepsInCommon(const FrameRecord& other) const {
    if (!sameColour(clear_, other.clear_)) {
        return 0;
    }
    const size_t most = std::min(steps_.size(), other.steps_.size());
    size_t i = 0;
    while (i < most && sameStep(steps_[i], other.steps_[i])) {
        ++i;
    }
    return i;
}

bool FrameRecord::sameAs(const FrameRecord& other) const {
    return steps_.size() == other.steps_.size() && sameColour(clear_, other.clear_) &&
           stepsInCommon(other) == steps_.size();
}

void FrameRecord::play(const Step& step) const {
    switch (step.op) {
        case Op::Quad:
            real_.drawQuad(step.texture, step.corners);
            break;
        case Op::PushClip:
            real_.pushClip(step.clip);
            break;
        case Op::PopClip:
            real_.popClip();
            break;
    }
}

void FrameRecord::playBack(size_t underlaySteps) const {
    real_.beginFrame(clear_);
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (i == underlaySteps) {
            real_.keepUnderlay();
        }
        play(steps_[i]);
    }
    if (underlaySteps == steps_.size()) {
        real_.keepUnderlay();
    }
    real_.endFrame();
}

void FrameRecord::addReachAbove(size_t first, std::vector<Rect>& areas) const {
    for (size_t i = first; i < steps_.size(); ++i) {
        // Even a quad whose reach has no size is kept: it lies on the edge of its clip, which
        // the renderer may round out into a pixel the quad then touches.
        if (steps_[i].op == Op::Quad) {
            addArea(areas, steps_[i].reach);
        }
    }
}

bool FrameRecord::playBackAbove(size_t underlaySteps, const FrameRecord& previous) const {
    if (underlaySteps > steps_.size() || underlaySteps > previous.steps_.size()) {
        return false;
    }
    std::vector<Rect> areas;
    previous.addReachAbove(underlaySteps, areas);
    addReachAbove(underlaySteps, areas);
    if (!real_.beginFrameOverUnderlay(areas)) {
        return false;
    }
    // The clips the underlay's steps left pushed hold for the steps above them.
    for (size_t i = 0; i < underlaySteps; ++i) {
        if (steps_[i].op != Op::Quad) {
            play(steps_[i]);
        }
    }
    for (size_t i = underlaySteps; i < steps_.size(); ++i) {
        play(steps_[i]);
    }
    real_.endFrame();
    return true;
}

}  // namespace engine
