#pragma once

#include <string>

namespace engine {
class Scene;
}

// A screenshot one second (of game time) after each change of screen, saved as
// "<order>-<screen>.png" in one folder.
class Screenshots {
  public:
    explicit Screenshots(std::string dir) : dir_(std::move(dir)) {}

    void screenChanged(const engine::Scene* scene, double now);
    // A view within a screen that is pictured like a screen (the demo's song list, for one).
    void viewChanged(const std::string& name, double now);
    // True in the frame whose picture is to be kept.
    bool dueAt(double now) const { return pending_ && now >= dueTime_; }
    // The path for the picture that was due; the next one waits for the next screen change.
    std::string takePath();
    bool pending() const { return pending_; }
    int saved() const { return order_; }

    // The class name of the screen a scene holds ("Scene" when it holds none).
    static std::string screenName(const engine::Scene* scene);

  private:
    std::string dir_;
    std::string name_;
    double dueTime_ = 0;
    bool pending_ = false;
    int order_ = 0;
};
