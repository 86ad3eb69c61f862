/*
 * Words the failure of a server exchange and prints it without repeating itself. Callers build the
 * text with of or malformed, pass it to report, and call clear once the endpoint answers well. The
 * state shared between these calls is one process-wide record: the current problem of each
 * endpoint, and which endpoint reported last.
 */
#include "shared/RequestProblem.h"

#include <picojson.h>

#include <cstdio>
#include <map>

#include "engine/HttpRequest.h"
#include "engine/HttpResponse.h"
#include "engine/Utf8.h"
#include "shared/ServerReply.h"

namespace {

struct Said {
    std::map<std::string, std::string> byEndpoint;
    std::string lastEndpoint;
};

Said& said() {
    static Said value;
    return value;
}

// The "error" text of the server's JSON refusal, quoted in part; "" when the body has none.
std::string refusalText(const std::string& body) {
    picojson::value root;
    std::string error;
    try {
        picojson::parse(root, body.begin(), body.end(), &error);
    } catch (const std::exception&) {
        return {};
    }
    // A body that is not a JSON object is no error here; the status is then given without a quoted
    // reason.
    if (!error.empty() || !root.is<picojson::object>()) {
        return {};
    }
    const std::optional<std::string> text = ServerReply::text(root.get<picojson::object>(), "error");
    return text ? engine::utf8Excerpt(*text, RequestProblem::kQuotedCharacters) : std::string();
}

std::string urlOf(const engine::HttpResponse* response) {
    const engine::HttpRequest* request = response ? response->getHttpRequest() : nullptr;
    return request ? request->getUrl() : std::string("the server");
}

}  // namespace

std::string RequestProblem::malformed(const engine::HttpResponse* response, const std::string& why) {
    return urlOf(response) + ": malformed reply (" + why + ")";
}

std::string RequestProblem::of(const engine::HttpResponse* response) {
    if (response == nullptr) {
        return "no reply";
    }
    if (ServerReply::succeeded(response)) {
        return {};
    }
    const std::string url = urlOf(response);
    // An exchange that did not complete is described by its error buffer; the status code below is
    // used only for one that did.
    if (!response->isSucceed()) {
        const std::string& why = response->getErrorBuffer();
        return url + ": " + (why.empty() ? std::string("no reply") : why);
    }
    std::string text = url + ": status " + std::to_string(response->getResponseCode());
    if (const std::string refusal = refusalText(response->getResponseData()); !refusal.empty()) {
        text += " (" + refusal + ")";
    }
    return text;
}

void RequestProblem::report(const std::string& endpoint, const std::string& problem) {
    Said& s = said();
    s.lastEndpoint = endpoint;
    // An endpoint that is new or has been cleared gets an empty entry here, which never counts as
    // the same problem.
    std::string& before = s.byEndpoint[endpoint];
    // The details in brackets (milliseconds, bytes received) differ from one try to the next;
    // the problem is the same while the words before them are.
    const auto gist = [](const std::string& text) { return text.substr(0, text.find(" (")); };
    // "URL: status 500 (a)" and "URL: status 500 (b)" share a gist, so the second is not printed;
    // status 503 would be.
    const bool same = !before.empty() && gist(before) == gist(problem);
    // Stored even when nothing is printed, so last gives the newest details.
    before = problem;
    if (same) {
        return;
    }
    std::fprintf(stderr, "velnari: %s\n", problem.c_str());
}

void RequestProblem::clear(const std::string& endpoint) {
    // lastEndpoint stays as it is, so clearing that endpoint makes last return "" even while
    // another endpoint still has a problem.
    said().byEndpoint.erase(endpoint);
}

std::string RequestProblem::last() {
    const Said& s = said();
    const auto it = s.byEndpoint.find(s.lastEndpoint);
    return it == s.byEndpoint.end() ? std::string() : it->second;
}

std::string RequestProblem::lastOr(const std::string& otherwise) {
    const std::string problem = last();
    return problem.empty() ? otherwise : problem;
}

void RequestProblem::resetForTesting() {
    said() = Said{};
}
