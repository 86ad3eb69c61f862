/*
 * Plays one named animation at a time from a shared data set and cross-fades from the one it
 * replaces. A data set has to be set before play() can succeed; update() then advances the frame
 * counters and the blend timer, and draw() samples both animations at those counters without
 * changing them. Parts are turned into coloured quads, tinted and faded on the way to the
 * renderer.
 */
#include "anim/Player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "anim/ResourceManager.h"
#include "engine/Renderer.h"

namespace anim {

bool Player::init() {
    if (!Node::init()) {
        return false;
    }
    scheduleUpdate();
    return true;
}

// An unknown name leaves the present set and playback untouched. On success the animation pointers
// are cleared because they were looked up in the old set, so nothing is drawn until play() is
// called again.
bool Player::setData(const std::string& dataSetName) {
    auto set = ResourceManager::instance().find(dataSetName);
    if (!set) {
        return false;
    }
    data_ = std::move(set);
    current_ = previous_ = nullptr;
    playing_ = false;
    frame_ = 0;
    blendLeft_ = 0;
    return true;
}

bool Player::play(const std::string& animationName, int loopCount, int startFrame) {
    if (!data_) {
        return false;
    }
    const Animation* next = data_->find(animationName);
    if (!next) {
        return false;
    }
    // Only an animation still running is faded from. Starting another during a blend drops the
    // older of the two.
    if (current_ && playing_) {
        previous_ = current_;
        previousFrame_ = frame_;
        blendLeft_ = kBlendSeconds;
    }
    current_ = next;
    // Needs a frameCount of at least 1, or the clamp's bounds would cross.
    frame_ = std::clamp(startFrame, 0, next->frameCount - 1);
    // Zero, or a negative count turned into zero, means looping without end in update().
    loopCount_ = std::max(loopCount, 0);
    loopsDone_ = 0;
    playing_ = true;
    return true;
}

int Player::getFrameNo() const {
    if (!current_) {
        return 0;
    }
    return std::clamp(static_cast<int>(std::floor(frame_)), 0, current_->frameCount - 1);
}

const std::string& Player::getPlayAnimeName() const {
    static const std::string none;
    return current_ ? current_->name : none;
}

void Player::update(float dt) {
    // Written as !(dt > 0) so that NaN is rejected too; a single NaN would otherwise stay in
    // frame_.
    if (!current_ || !playing_ || !(dt > 0) || !std::isfinite(dt)) {
        return;
    }
    const double step = static_cast<double>(dt) * data_->fps;
    if (previous_) {
        // The outgoing animation keeps wrapping round during the blend, whatever loop count it was
        // started with.
        previousFrame_ = std::fmod(previousFrame_ + step, static_cast<double>(previous_->frameCount));
        blendLeft_ -= dt;
        if (blendLeft_ <= 0) {
            previous_ = nullptr;
        }
    }
    frame_ += step;
    const double count = current_->frameCount;
    if (frame_ < count) {
        return;
    }
    // Whole loops at once, so even a very long pause of the frame clock costs nothing.
    const double loops = std::floor(frame_ / count);
    // The cap keeps the sum within int before the cast. With 30 frames and frame_ at 75, two loops
    // are added and playback goes on at frame 15.
    const double done = std::min(static_cast<double>(loopsDone_) + loops, 1e9);
    loopsDone_ = static_cast<int>(done);
    if (loopCount_ > 0 && loopsDone_ >= loopCount_) {
        // The last loop ends on the last frame.
        loopsDone_ = loopCount_;
        frame_ = count - 1;
        playing_ = false;
        return;
    }
    frame_ = std::fmod(frame_, count);
}

double Player::currentFrame() const {
    return frame_;
}

namespace {

// Fade scales alpha alone. Adding 0.5 before the truncating cast rounds to nearest: 200 tinted by
// 128 gives 100.39, stored as 100.
engine::Color4B colour(const float (&c)[4], const engine::DrawState& state, float fade) {
    auto channel = [](float v, uint8_t tint) {
        return static_cast<uint8_t>(std::clamp(v * tint / 255.0f, 0.0f, 255.0f) + 0.5f);
    };
    const float alpha = c[3] * state.displayedOpacity / 255.0f * fade;
    return {channel(c[0], state.displayedColor.r), channel(c[1], state.displayedColor.g),
            channel(c[2], state.displayedColor.b),
            static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f) + 0.5f)};
}

void drawPose(engine::Renderer& renderer, const engine::DrawState& state, const Pose& p, float fade) {
    if (p.width <= 0 || p.height <= 0 || fade <= 0) {
        return;
    }
    // Skipped only when both edges are transparent; with one visible edge the quad still shows a
    // gradient.
    if (p.bottom[3] <= 0 && p.top[3] <= 0) {
        return;
    }
    const float rad = p.rotation * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad);
    const float hw = p.width / 2, hh = p.height / 2;
    // Corners bottom-left, bottom-right, top-right, top-left, turned clockwise about the centre.
    const engine::Vec2 local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    engine::QuadVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        // At 90 degrees a 4 by 2 part's bottom-left corner (-2, -1) turns to (-1, 2), then moves
        // by the pose's position.
        const engine::Vec2 turned{local[i].x * c + local[i].y * s + p.x,
                                  -local[i].x * s + local[i].y * c + p.y};
        quad[i].position = state.world.apply(turned);
        quad[i].texCoord = {i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f};
        quad[i].color = colour(i < 2 ? p.bottom : p.top, state, fade);
    }
    renderer.drawQuad(nullptr, quad);
}

}  // namespace

void Player::draw(engine::Renderer& renderer, const engine::DrawState& state) {
    if (!current_) {
        return;
    }
    // Runs from 0 when the blend starts to 1 when it ends; half the blend time left gives 0.5.
    const float t = previous_ ? std::clamp(1.0f - blendLeft_ / kBlendSeconds, 0.0f, 1.0f) : 1.0f;
    const std::size_t parts = std::max(current_->parts.size(), previous_ ? previous_->parts.size() : 0);
    // Parts are paired by index, so one found in a single animation fades in or out by itself.
    for (std::size_t i = 0; i < parts; ++i) {
        const bool inNew = i < current_->parts.size();
        const bool inOld = previous_ && i < previous_->parts.size();
        if (inNew && inOld) {
            // The same part in both looks: move and recolour it from one to the other.
            const Pose from = previous_->parts[i].sample(previousFrame_, previous_->frameCount);
            const Pose to = current_->parts[i].sample(frame_, current_->frameCount);
            drawPose(renderer, state, Pose::mix(from, to, t), 1.0f);
        } else if (inNew) {
            drawPose(renderer, state, current_->parts[i].sample(frame_, current_->frameCount), t);
        } else {
            drawPose(renderer, state, previous_->parts[i].sample(previousFrame_, previous_->frameCount),
                     1.0f - t);
        }
    }
}

}  // namespace anim
