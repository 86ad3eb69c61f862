#include "app/PlayLogin.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/Director.h"
#include "online/LoginFlow.h"
#include "shared/RequestProblem.h"

namespace {

constexpr const char* kWatchKey = "play-login";
constexpr const char* kReleaseKey = "play-login-release";

struct Attempt {
    engine::RefPtr<LoginFlow> flow;
    std::function<void()> then;
    std::chrono::steady_clock::time_point deadline;
    bool done = false;
};

// The attempt under way. Only this holds it, never a timer: a flow let go while the scheduler
// clears its timers would take its own retry timer out from under the clearing. Made once and
// kept for the whole run.
std::shared_ptr<Attempt>& current() {
    static auto* attempt = new std::shared_ptr<Attempt>();
    return *attempt;
}

void finish(const char* failure) {
    const std::shared_ptr<Attempt> attempt = current();
    if (!attempt || attempt->done) {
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
    scheduler.schedule(
        [](float) {
            if (current() && current()->done) {
                current().reset();
            }
        },
        nullptr, 0, 0, 0, kReleaseKey);
    if (auto then = std::move(attempt->then)) {
        then();
    }
}

void watch(float) {
    const std::shared_ptr<Attempt> attempt = current();
    if (!attempt || attempt->done) {
        return;
    }
    // A retry that is due means the server could not be reached or failed: no play waits for
    // the back-off.
    if (attempt->flow->pendingRetryDelay() > 0) {
        finish(RequestProblem::lastOr("the server cannot be reached").c_str());
    } else if (attempt->flow->getState() == LoginFlow::State::Stuck) {
        finish("the server gave no player number");
    } else if (std::chrono::steady_clock::now() > attempt->deadline) {
        finish(("the server did not answer in " + std::to_string(static_cast<int>(PlayLogin::kWaitSeconds)) +
                " s")
                   .c_str());
    }
}

}  // namespace

void PlayLogin::run(std::function<void()> then) {
    auto attempt = std::make_shared<Attempt>();
    attempt->then = std::move(then);
    attempt->deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(kWaitSeconds * 1000));
    attempt->flow = LoginFlow::create();
    attempt->flow->setOnLoggedIn([] { finish(nullptr); });
    attempt->flow->setOnLoginRefused([] { finish("the server did not confirm the player"); });
    current() = attempt;
    engine::Director::instance().getScheduler().schedule(watch, nullptr, 0, engine::Scheduler::kRepeatForever,
                                                         0, kWatchKey);
    attempt->flow->start();
}
