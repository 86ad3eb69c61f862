#pragma once

#include <functional>

// A play started from the command line logs in first, as the title and login screens would but
// without showing them, so that its result can be submitted: the stored identity is loaded, this
// run gets its session code, and an unregistered player is registered under "user".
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
