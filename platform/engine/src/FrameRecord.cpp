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

}  // namespace

void FrameRecord::beginFrame(Color4B clear) {
    clear_ = clear;
    steps_.clear();
    visible_.assign(1, area_);
}

bool FrameRecord::outOfSight(const QuadVertex (&corners)[4]) const {
    float x0 = corners[0].position.x, x1 = x0, y0 = corners[0].position.y, y1 = y0;
    for (const QuadVertex& c : corners) {
        x0 = std::min(x0, c.position.x);
        x1 = std::max(x1, c.position.x);
        y0 = std::min(y0, c.position.y);
        y1 = std::max(y1, c.position.y);
    }
    const Rect& seen = visible_.back();
    return seen.size.width <= 0 || seen.size.height <= 0 || x1 < seen.minX() - kSightMargin ||
           x0 > seen.maxX() + kSightMargin || y1 < seen.minY() - kSightMargin ||
           y0 > seen.maxY() + kSightMargin;
}

void FrameRecord::drawQuad(const Texture* texture, const QuadVertex (&corners)[4]) {
    if (outOfSight(corners)) {
        return;
    }
    Step& step = steps_.emplace_back();
    step.op = Op::Quad;
    step.texture = texture;
    step.serial = texture ? texture->serial() : 0;
    std::copy(std::begin(corners), std::end(corners), step.corners);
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

bool FrameRecord::sameAs(const FrameRecord& other) const {
    if (!sameColour(clear_, other.clear_) || steps_.size() != other.steps_.size()) {
        return false;
    }
    for (size_t i = 0; i < steps_.size(); ++i) {
        const Step& a = steps_[i];
        const Step& b = other.steps_[i];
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
    }
    return true;
}

void FrameRecord::playBack() const {
    real_.beginFrame(clear_);
    for (const Step& step : steps_) {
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
    real_.endFrame();
}

}  // namespace engine
