#include "app/PlayLogin.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/Director.h"
#include "online/LoginFlow.h"

namespace {

constexpr const char* kWatchKey = "play-login";

struct Attempt {
    engine::RefPtr<LoginFlow> flow;
    std::function<void()> then;
    std::chrono::steady_clock::time_point deadline;
    bool done = false;
};

void finish(const std::shared_ptr<Attempt>& attempt, const char* failure) {
    if (attempt->done) {
        return;
    }
    attempt->done = true;
    engine::Scheduler& scheduler = engine::Director::instance().getScheduler();
    scheduler.unschedule(kWatchKey, nullptr);
    if (failure) {
        std::fprintf(stderr,
                     "velnari: not logged in (%s); the play goes on and its result waits to be sent\n",
                     failure);
    }
    // The flow may be the caller: it is let go in the next frame, and with it any retry it has
    // planned (replies to a flow that has gone are dropped).
    scheduler.schedule([attempt](float) { attempt->flow.reset(); }, nullptr, 0, 0, 0, "play-login-release");
    if (auto then = std::move(attempt->then)) {
        then();
    }
}

}  // namespace

void PlayLogin::run(std::function<void()> then) {
    auto attempt = std::make_shared<Attempt>();
    attempt->then = std::move(then);
    attempt->deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(kWaitSeconds * 1000));
    attempt->flow = LoginFlow::create();
    attempt->flow->setOnLoggedIn([weak = std::weak_ptr<Attempt>(attempt)] {
        if (auto a = weak.lock()) {
            finish(a, nullptr);
        }
    });
    attempt->flow->setOnLoginRefused([weak = std::weak_ptr<Attempt>(attempt)] {
        if (auto a = weak.lock()) {
            finish(a, "the server did not confirm the player");
        }
    });
    // A retry that is due means the server could not be reached or failed: no play waits for
    // the back-off.
    engine::Director::instance().getScheduler().schedule(
        [attempt](float) {
            if (attempt->done) {
                return;
            }
            if (attempt->flow->pendingRetryDelay() > 0) {
                finish(attempt, "the server cannot be reached");
            } else if (attempt->flow->getState() == LoginFlow::State::Stuck) {
                finish(attempt, "the server gave no player number");
            } else if (std::chrono::steady_clock::now() > attempt->deadline) {
                finish(attempt, "the server did not answer in time");
            }
        },
        nullptr, 0, engine::Scheduler::kRepeatForever, 0, kWatchKey);
    attempt->flow->start();
}
