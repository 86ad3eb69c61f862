#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include <picojson.h>

#include "engine/Ref.h"
#include "online/RetryBackoff.h"

class BridgeData;
namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

// Registration and login with the game server, apart from any screen, so that the Login screen
// and a run that starts straight into a play share them:
//   registering    "setEntry.php" with the name, a new pass and the entry time; a failed reply
//                  sends the same request again (same pass, same entry) after a back-off wait
//   number fetch   "getEntry.php"; a failed reply is retried the same way; a reply without a
//                  positive whole "id" stores nothing and stops there (the next run asks again)
//   logging in     "login.php"; only a reply whose "id" is the player's number lets the player in
// The identity comes from and goes to the hand-over state; the number, name, pass and entry are
// stored once the number is received (PlayerIdentity). Replies that arrive after the flow has
// been destroyed are dropped. Keep it in an engine::RefPtr.
class LoginFlow : public engine::Ref {
  public:
    enum class State { Idle, Registering, NumberFetch, LoggingIn, LoggedIn, Stuck };

    static constexpr int kPassLength = 40;
    static constexpr const char* kDefaultName = "user";

    // Autoreleased, like every engine object.
    static LoginFlow* create();
    ~LoginFlow() override;

    // Once, when the server has confirmed the player number.
    void setOnLoggedIn(std::function<void()> callback) { onLoggedIn_ = std::move(callback); }
    // When a login reply does not confirm it (failed, empty, malformed, another id). Nothing
    // else happens: the flow stays where it is.
    void setOnLoginRefused(std::function<void()> callback) { onLoginRefused_ = std::move(callback); }

    // Logs a registered player in; registers an unregistered one first, under "user" when the
    // hand-over state has no name.
    void start();
    void userEntry();
    void getUserEntryNo();
    void login();
    void loginRequest(engine::HttpClient* client, engine::HttpResponse* response);

    State getState() const { return state_; }
    // The wait before the retry that is due, in seconds; 0 when none is.
    float pendingRetryDelay() const { return retryPending_ ? backoff_.last() : 0; }

    // The request bodies (before serialisation): registration, number fetch, login.
    static picojson::object entryFields(const BridgeData& bridge, const std::string& os, int language,
                                        const std::string& languageCode);
    static picojson::object numberFields(const BridgeData& bridge);
    static picojson::object loginFields(const BridgeData& bridge, const std::string& version);
    // The operating-system code sent at registration: the phone platforms have their own; this
    // build's platforms are "other".
    static std::string osCode(int platform);
    // Local time as "%4d%02d%02d%02d%02d%02d".
    static std::string entryTime(std::time_t when);

  private:
    void entryReply(engine::HttpResponse* response);
    void numberReply(engine::HttpResponse* response);
    void retryLater(void (LoginFlow::*step)());
    void refused();

    State state_ = State::Idle;
    RetryBackoff backoff_;
    bool retryPending_ = false;
    std::string retryKey_;
    std::function<void()> onLoggedIn_;
    std::function<void()> onLoginRefused_;
};
