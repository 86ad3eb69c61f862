#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Ref.h"

namespace engine {

class HttpClient;
class HttpResponse;

// One exchange with a web server: where, how, what to send, and who hears the reply.
// Reference-counted: whoever builds it holds the first reference; HttpClient::send takes one of
// its own and gives it up once the reply has been delivered. Build it completely before sending:
// the client copies what it needs when it is sent, later changes are not seen.
//
// No request header is set here: the body goes out unchanged, with nothing said about its type.
class HttpRequest : public Ref {
  public:
    enum class Type { Get, Post };
    // Called on the main thread at the start of a frame, once, with the client that sent the
    // request and the response (see HttpResponse for what "succeeded" means).
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& getUrl() const { return url_; }
    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }
    // The raw body bytes (sent with a POST; a GET sends none).
    void setRequestData(std::string_view bytes) { body_.assign(bytes); }
    const std::string& getRequestData() const { return body_; }
    // A label for the sender's own use; the client does nothing with it.
    void setTag(std::string tag) { tag_ = std::move(tag); }
    const std::string& getTag() const { return tag_; }

    // The reply goes to callback whatever happens meanwhile.
    void setResponseCallback(Callback callback);
    // The reply goes to callback only while owner is alive: a screen that has been destroyed
    // before its reply came is never touched (the request keeps only a weak reference to it).
    void setResponseCallback(Ref* owner, Callback callback);

    // True when a callback was set and its owner (if it has one) is still alive.
    bool hasLiveCallback() const;
    // Calls the callback if hasLiveCallback(); the client does this.
    void deliver(HttpClient* client, HttpResponse* response) const;

  private:
    std::string url_;
    Type type_ = Type::Get;
    std::string body_;
    std::string tag_;
    Callback callback_;
    WeakRef<Ref> owner_;
};

}  // namespace engine
