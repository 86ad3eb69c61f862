#pragma once

#include <string>
#include <vector>

namespace engine {
class Scene;
}

// Screenshots in one folder, numbered in the order they are taken: one second (of game time)
// after each change of screen, "<order>-<screen>.png", and at the moments a screen marks,
// "<order>-<screen>-<moment>.png" (a play: its song starting, half-way, the end display). A
// change of screen drops the pictures the screen before it still had to take.
class Screenshots {
  public:
    explicit Screenshots(std::string dir) : dir_(std::move(dir)) {}

    void screenChanged(const engine::Scene* scene, double now);
    void moment(const std::string& what, double dueTime);
    // A view within a screen that is pictured like a screen (the demo's song list, for one).
    void viewChanged(const std::string& name, double now);
    // True in the frame whose picture is to be kept.
    bool dueAt(double now) const { return !pending_.empty() && now >= pending_.front().dueTime; }
    // The path for the earliest picture that was due.
    std::string takePath();
    bool pending() const { return !pending_.empty(); }
    int saved() const { return order_; }

    // The class name of the screen a scene holds ("Scene" when it holds none).
    static std::string screenName(const engine::Scene* scene);
    // Whether a file name is one that a run writes ("07-GameScene.png", "08-GameScene-SongStart.png").
    static bool isScreenshotName(const std::string& fileName);
    // Removes the pictures of earlier runs from the folder, so that the folder shows this run
    // alone; files of other names are left. How many were removed.
    int clearEarlierRuns() const;

  private:
    struct Shot {
        double dueTime;
        std::string name;
    };
    std::string dir_;
    std::string screen_;
    std::vector<Shot> pending_;  // earliest first
    int order_ = 0;
};
