#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace anim {

// One moment of a part: a rectangle centred at (x, y) in the player's space (y upward), of
// width × height, turned clockwise by `rotation` degrees, coloured from `bottom` to `top`.
struct Pose {
    float x = 0, y = 0, width = 0, height = 0, rotation = 0;
    float bottom[4] = {255, 255, 255, 255};  // r, g, b, a, 0 to 255
    float top[4] = {255, 255, 255, 255};

    // Linear blend, t = 0 gives a, t = 1 gives b.
    static Pose mix(const Pose& a, const Pose& b, float t);
};

struct Key {
    int frame = 0;
    Pose pose;
};

// A part holds its keys in rising frame order. Between two keys its pose moves linearly; after the
// last key it moves on toward the first key, reached again at the end of the animation, so every
// animation loops without a jump.
struct Part {
    std::string name;
    std::vector<Key> keys;

    Pose sample(double frame, int frameCount) const;
};

struct Animation {
    std::string name;
    int frameCount = 1;
    std::vector<Part> parts;
};

struct DataSet {
    std::string name;
    int fps = 30;
    std::vector<Animation> animations;

    const Animation* find(std::string_view animationName) const;
};

// Everything one animation file holds.
struct AnimationFile {
    std::vector<std::shared_ptr<const DataSet>> dataSets;
};

struct Problem {
    int line;  // 0 for a problem of the whole file
    std::string message;
};

// Limits that keep a hostile file from taking the memory or the time of the game.
struct AnimationLimits {
    static constexpr std::size_t kMaxFileBytes = 16u << 20;
    static constexpr std::size_t kMaxLineBytes = 4096;
    static constexpr std::size_t kMaxNameBytes = 64;
    static constexpr std::size_t kMaxDataSets = 16;
    static constexpr std::size_t kMaxAnimations = 256;
    static constexpr std::size_t kMaxParts = 64;
    static constexpr std::size_t kMaxKeys = 4096;
    static constexpr int kMaxFrames = 1000000;
    static constexpr int kMaxFps = 240;
    static constexpr float kMaxCoordinate = 100000;
};

// Reads the text of an animation file (described in docs/background-animation.md). A file with
// any problem gives no data at all: `problems` says what and where, and the result is empty.
AnimationFile parseAnimationText(std::string_view text, std::vector<Problem>& problems);

}  // namespace anim
