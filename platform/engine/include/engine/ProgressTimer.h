#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"

namespace engine {

// A picture shown in part, as a bar: at percentage p it shows the share p/100 of the picture
// along the axes whose change rate is 1 (and all of it along an axis whose rate is 0), growing
// from the midpoint (0 = from the left or bottom edge, 1 = from the right or top, 0.5 = from the
// middle outward). Anchored at its centre; the content size is the picture's.
class ProgressTimer : public Node {
  public:
    // nullptr when the sprite is null.
    static ProgressTimer* create(Sprite* sprite);
    using Node::init;
    bool init(Sprite* sprite);

    void setPercentage(float percentage);  // clamped to 0..100
    float getPercentage() const { return percentage_; }
    void setMidpoint(Vec2 midpoint);
    Vec2 getMidpoint() const { return midpoint_; }
    void setBarChangeRate(Vec2 rate);
    Vec2 getBarChangeRate() const { return rate_; }
    Sprite* getSprite() const { return sprite_.get(); }

    // The part of the content rectangle shown now, in node space.
    Rect visibleRect() const;
    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    RefPtr<Sprite> sprite_;  // drawn through, never a child
    float percentage_ = 0;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 rate_{1, 1};
};

}  // namespace engine
