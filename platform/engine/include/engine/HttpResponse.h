#pragma once

#include <string>

#include "engine/Ref.h"

namespace engine {

class HttpRequest;

// What came back for one request. "Succeeded" means the exchange itself completed: a reply with
// a status line and a whole body arrived. Whether that status (a 404, a 503) is good news is the
// caller's business; the status code is given as it came.
class HttpResponse : public Ref {
  public:
    // Keeps a reference to its request.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return request_.get(); }
    bool isSucceed() const { return succeeded_; }
    // The HTTP status of the reply; 0 when none arrived.
    long getResponseCode() const { return code_; }
    // The body bytes exactly as received (empty when none).
    const std::string& getResponseData() const { return body_; }
    // Why the exchange failed, for logs; "" when it succeeded.
    const std::string& getErrorBuffer() const { return error_; }

    void setSucceed(bool succeeded) { succeeded_ = succeeded; }
    void setResponseCode(long code) { code_ = code; }
    void setResponseData(std::string body) { body_ = std::move(body); }
    void setErrorBuffer(std::string error) { error_ = std::move(error); }

  private:
    RefPtr<HttpRequest> request_;
    bool succeeded_ = false;
    long code_ = 0;
    std::string body_;
    std::string error_;
};

}  // namespace engine
