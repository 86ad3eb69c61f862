#pragma once

#include "kit/XTLayer.h"

// The help panel: a looping picture demonstration of tapping, flicking, holding and releasing.
// Twelve steps of 0.56 s each show the frames 1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10, 11; the
// demonstration starts at step 2.
class HowToPlay : public XTLayer {
  public:
    static constexpr int kSteps = 12;
    static constexpr float kStepSeconds = 0.56f;

    static HowToPlay* create();
    bool init() override;
    void createData();

    // Shows one frame and runs step `nextStep` 0.56 s later.
    void createPic(int frame, int nextStep);
    void scene1() { runStep(1); }
    void scene2() { runStep(2); }
    void scene3() { runStep(3); }
    void scene4() { runStep(4); }
    void scene5() { runStep(5); }
    void scene6() { runStep(6); }
    void scene7() { runStep(7); }
    void scene8() { runStep(8); }
    void scene9() { runStep(9); }
    void scene10() { runStep(10); }
    void scene11() { runStep(11); }
    void scene12() { runStep(12); }

    // The frame in the demonstration slot (0 for the placeholder before the first step).
    int getShownFrame() const { return shownFrame_; }
    engine::Node* getSlot() const { return slot_; }
    static int frameOfStep(int step);

  private:
    void runStep(int step);

    engine::Node* slot_ = nullptr;
    int shownFrame_ = 0;
};
