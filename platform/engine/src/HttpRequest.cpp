/*
 * Stores the callback for a request and runs it on delivery unless its owner, if one was given,
 * has gone.
 */
#include "engine/HttpRequest.h"

#include "engine/HttpResponse.h"

namespace engine {

void HttpRequest::setResponseCallback(Callback callback) {
    callback_ = std::move(callback);
    // An empty reference clears any earlier owner, so this callback depends on none.
    owner_ = WeakRef<Ref>();
}

void HttpRequest::setResponseCallback(Ref* owner, Callback callback) {
    callback_ = std::move(callback);
    owner_ = WeakRef<Ref>(owner);
}

bool HttpRequest::hasLiveCallback() const {
    if (!callback_) {
        return false;
    }
    return !owner_.wasSet() || owner_.get() != nullptr;
}

void HttpRequest::deliver(HttpClient* client, HttpResponse* response) const {
    if (hasLiveCallback()) {
        callback_(client, response);
    }
}

}  // namespace engine
