#include "online/LoginFlow.h"

#include <cstdio>

#include "engine/Application.h"
#include "engine/CredentialStore.h"
#include "engine/Director.h"
#include "engine/HttpResponse.h"
#include "engine/UserDefault.h"
#include "online/PlayerIdentity.h"
#include "result/Outbox.h"
#include "shared/BridgeData.h"
#include "shared/ServerReply.h"
#include "shared/Vornix.h"

namespace {

// The server's answer to a registration whose pass it already has.
constexpr long kPassTaken = 409;

// Wraps a value as a JSON string. Numbers such as the language go through it too, so the request
// fields here are all strings.
picojson::value text(const std::string& s) {
    return picojson::value(s);
}

}  // namespace

LoginFlow* LoginFlow::create() {
    auto* flow = new LoginFlow();
    char key[48];
    // The object's address makes the key differ between flows alive at the same time, so one
    // cannot replace or remove another's timer. The prefix takes 16 characters, which leaves ample
    // room for a pointer in 48.
    std::snprintf(key, sizeof key, "LoginFlow.retry.%p", static_cast<void*>(flow));
    flow->retryKey_ = key;
    flow->autorelease();
    return flow;
}

LoginFlow::~LoginFlow() {
    // The retry timer calls into this flow: it goes with it.
    engine::Director::instance().getScheduler().unschedule(retryKey_, nullptr);
}

std::string LoginFlow::osCode(int platform) {
    // Only Windows ("win"), Android ("android"), iPhone ("ios") and iPad ("ipad") had codes of
    // their own; every platform this engine runs on is "other".
    (void)platform;
    return "other";
}

std::string LoginFlow::entryTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 become 2000 and 01. A four-digit
    // year gives 14 characters in all.
    std::snprintf(text, sizeof text, "%4d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

picojson::object LoginFlow::entryFields(const BridgeData& bridge, const std::string& os, int language,
                                        const std::string& languageCode) {
    picojson::object fields;
    fields["entry"] = text(bridge.getEntry());
    fields["lang"] = text(std::to_string(language));
    fields["lcode"] = text(languageCode);
    fields["name"] = text(bridge.getUserName());
    fields["os"] = text(os);
    fields["pass"] = text(bridge.getPass());
    return fields;
}

// No player number exists yet at this step, so the entry and pass sent at registration identify
// the player.
picojson::object LoginFlow::numberFields(const BridgeData& bridge) {
    picojson::object fields;
    fields["entry"] = text(bridge.getEntry());
    fields["pass"] = text(bridge.getPass());
    return fields;
}

// The player number is not among the fields; loginRequest checks it against the id in the reply
// instead.
picojson::object LoginFlow::loginFields(const BridgeData& bridge, const std::string& version) {
    picojson::object fields;
    fields["code"] = text(bridge.getSessionCode());
    fields["entry"] = text(bridge.getEntry());
    fields["name"] = text(bridge.getUserName());
    fields["pass"] = text(bridge.getPass());
    fields["version"] = text(version);
    return fields;
}

void LoginFlow::start() {
    BridgeData* bridge = BridgeData::sharedData();
    if (bridge->getPlayerNumber() != 0) {
        login();
        return;
    }
    // The default goes in before userEntry(), which sends the bridge's name as it stands.
    if (bridge->getUserName().empty()) {
        bridge->setUserName(kDefaultName);
    }
    userEntry();
}

// Fills in the entry and pass only when they are empty. A retry therefore repeats the values
// already sent instead of making a second identity, even if the first request arrived and just its
// reply was lost.
void LoginFlow::userEntry() {
    state_ = State::Registering;
    BridgeData* bridge = BridgeData::sharedData();
    if (bridge->getEntry().empty()) {
        bridge->setEntry(entryTime(std::time(nullptr)));
    }
    if (bridge->getPass().empty()) {
        bridge->setPass(Vornix::createRandomString(kPassLength));
    }
    if (bridge->getPass().empty()) {
        // No secure random source just now: a guessable pass is never made, so try again later.
        retryLater(&LoginFlow::userEntry);
        return;
    }
    const picojson::object fields = entryFields(*bridge, osCode(bridge->getPlatform()),
                                                static_cast<int>(engine::Application::currentLanguage()),
                                                engine::Application::currentLanguageCode());
    Vornix::postJson("setEntry.php", "UserEntry", fields, this,
                     [this](engine::HttpClient*, engine::HttpResponse* response) { entryReply(response); });
}

void LoginFlow::entryReply(engine::HttpResponse* response) {
    // The body is not read: a 2xx reply is the registration.
    if (!ServerReply::succeeded(response)) {
        if (response && response->isSucceed() && response->getResponseCode() == kPassTaken) {
            // The pass is registered under another entry time (the entry was lost with the
            // preferences): the same request would be refused for ever, so a new pass is made.
            std::fprintf(stderr,
                         "velnari: the server knows this device's pass under another entry time; a "
                         "new player is registered with a new pass\n");
            BridgeData* bridge = BridgeData::sharedData();
            bridge->setPass("");
            bridge->setEntry("");
        }
        retryLater(&LoginFlow::userEntry);
        return;
    }
    backoff_.reset();
    getUserEntryNo();
}

void LoginFlow::getUserEntryNo() {
    state_ = State::NumberFetch;
    Vornix::postJson("getEntry.php", "GetUserEntry", numberFields(*BridgeData::sharedData()), this,
                     [this](engine::HttpClient*, engine::HttpResponse* response) { numberReply(response); });
}

// Separates two kinds of failure: an unsuccessful request is sent again after a wait, but a
// successful reply without a usable id stops the flow.
void LoginFlow::numberReply(engine::HttpResponse* response) {
    if (!ServerReply::succeeded(response)) {
        retryLater(&LoginFlow::getUserEntryNo);
        return;
    }
    backoff_.reset();
    const std::optional<picojson::object> reply = ServerReply::object(response);
    const std::optional<uint64_t> id = reply ? ServerReply::integer<uint64_t>(*reply, "id") : std::nullopt;
    if (!id || *id == 0) {
        // Nothing is kept, so the next start registers again rather than keeping number 0.
        state_ = State::Stuck;
        return;
    }
    BridgeData* bridge = BridgeData::sharedData();
    PlayerIdentity::save(*id, bridge->getUserName(), bridge->getPass(), bridge->getEntry(),
                         engine::UserDefault::instance(), engine::CredentialStore::instance());
    // Must be set before login(), since the login reply is accepted only if its id equals this
    // number.
    bridge->setPlayerNumber(*id);
    login();
}

void LoginFlow::login() {
    state_ = State::LoggingIn;
    const picojson::object fields = loginFields(*BridgeData::sharedData(), engine::Application::version());
    Vornix::postJson("login.php", "UserEntry", fields, this,
                     [this](engine::HttpClient* client, engine::HttpResponse* response) {
                         loginRequest(client, response);
                     });
}

void LoginFlow::loginRequest(engine::HttpClient*, engine::HttpResponse* response) {
    if (state_ != State::LoggingIn) {
        return;
    }
    const std::optional<picojson::object> reply = ServerReply::object(response);
    const std::optional<uint64_t> id = reply ? ServerReply::integer<uint64_t>(*reply, "id") : std::nullopt;
    if (!id || *id == 0 || *id != BridgeData::sharedData()->getPlayerNumber()) {
        refused();
        return;
    }
    state_ = State::LoggedIn;
    // Results that could not be sent before wait for a login; the server knows the player now.
    Outbox::flush();
    if (onLoggedIn_) {
        onLoggedIn_();
    }
}

// Schedules nothing. A further call to login() is what takes the flow out of Stuck.
void LoginFlow::refused() {
    state_ = State::Stuck;
    if (onLoginRefused_) {
        onLoginRefused_();
    }
}

// Takes the step as a member pointer, so registration and number fetch share one timer and one
// back-off. The timer fires once, after the wait, with no repeats.
void LoginFlow::retryLater(void (LoginFlow::*step)()) {
    const float wait = backoff_.next();
    retryPending_ = true;
    // Frame time, so the waits are the same in every fixed-step run; the destructor removes the
    // timer, so it never outlives the flow.
    engine::Director::instance().getScheduler().schedule(
        [this, step](float) {
            // Cleared before the step runs, because the step may schedule another retry at once,
            // as userEntry() does when no pass could be made. The other order would wipe out that
            // new pending mark.
            retryPending_ = false;
            (this->*step)();
        },
        nullptr, 0, 0, wait, retryKey_);
}
