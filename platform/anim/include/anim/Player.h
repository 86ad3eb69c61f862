#pragma once

#include <memory>
#include <string>

#include "anim/AnimationData.h"
#include "engine/Node.h"

namespace anim {

// An engine node that plays one animation of a data set and draws its parts as coloured quads
// around its position. Frames advance with the frame time at the data set's rate while the node
// is in the running scene. Switching to another animation blends from the pose on screen to the
// new one over `kBlendSeconds`, so a change of look is never a jump.
class Player : public engine::Node {
  public:
    static constexpr float kBlendSeconds = 0.5f;

    ENGINE_CREATE_FUNC(Player)
    bool init() override;

    // Uses the registered data set of that name; false (and nothing to play) when there is none.
    bool setData(const std::string& dataSetName);
    // Plays an animation of the data set from `startFrame` (clamped to the animation), `loopCount`
    // times, or for ever when it is 0 or less. False, with the current animation left as it was,
    // when there is no data set or no such animation.
    bool play(const std::string& animationName, int loopCount = 0, int startFrame = 0);
    void stop() { playing_ = false; }

    // The frame shown now, 0 to the frame count − 1; 0 before anything plays.
    int getFrameNo() const;
    int getFrameCount() const { return current_ ? current_->frameCount : 0; }
    const std::string& getPlayAnimeName() const;
    bool isPlaying() const { return playing_; }
    // Loops completed since the last play().
    int getLoopsDone() const { return loopsDone_; }

    void update(float dt) override;
    void draw(engine::Renderer& renderer, const engine::DrawState& state) override;

  private:
    double currentFrame() const;

    std::shared_ptr<const DataSet> data_;
    const Animation* current_ = nullptr;
    const Animation* previous_ = nullptr;  // blended out during a change
    double previousFrame_ = 0;
    float blendLeft_ = 0;
    double frame_ = 0;  // fractional frame within the current animation
    int loopCount_ = 0;
    int loopsDone_ = 0;
    bool playing_ = false;
};

}  // namespace anim
