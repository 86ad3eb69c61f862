#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Keeps a window's frames at a steady rate: each frame starts one interval after the last one
// was due, so small delays are made up; after a long stall (a dragged window, a debugger) the
// schedule starts afresh instead of rushing to catch up.
class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(double interval) : interval_(std::chrono::duration<double>(interval)) {}

    // While it waits, what comes in is taken in this often: an input event is timed when the host
    // takes it in.
    static constexpr std::chrono::milliseconds kGatherEvery{1};

    // Waits for the next frame, calling `meanwhile` every kGatherEvery, and returns the time since
    // the previous one, in seconds.
    float waitNextFrame(const std::function<void()>& meanwhile = {}) {
        const Clock::time_point now = Clock::now();
        if (!started_) {
            started_ = true;
            due_ = now;
            last_ = now;
            return 0;
        }
        due_ += std::chrono::duration_cast<Clock::duration>(interval_);
        if (now - due_ > std::chrono::duration_cast<Clock::duration>(interval_ * 4)) {
            due_ = now;  // too far behind
        }
        while (meanwhile && Clock::now() + kGatherEvery < due_) {
            meanwhile();
            std::this_thread::sleep_for(kGatherEvery);
        }
        std::this_thread::sleep_until(due_);
        const Clock::time_point start = Clock::now();
        const float dt = std::chrono::duration<float>(start - last_).count();
        last_ = start;
        return dt;
    }

  private:
    std::chrono::duration<double> interval_;
    Clock::time_point due_, last_;
    bool started_ = false;
};
