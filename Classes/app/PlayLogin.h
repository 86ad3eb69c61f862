#pragma once

#include <functional>

// A play started from the command line logs in first, as the login screen would but without
// showing it, so that its result can be submitted: the identity and session code that the
// title's data load put into the hand-over state are logged in, and an unregistered player is
// registered under "user".
class PlayLogin {
  public:
    PlayLogin() = delete;

    // The longest a play waits for the login; then it goes on without (its result waits in the
    // outbox for the next login).
    static constexpr float kWaitSeconds = 20;

    // Calls `then` once: when the server has confirmed the player, or as soon as it is found
    // unreachable or refuses (said on stderr), so that a play never hangs on the network.
    static void run(std::function<void()> then);
};
