// Vornix's requests to the game server, apart from the rest of it: what reads charts and saves
// (the chart tool among them) then links no network library, and starts without loading one.
#include "shared/Vornix.h"

#include "engine/HttpClient.h"
#include "shared/BridgeData.h"
#include "shared/RequestProblem.h"

void Vornix::sendData(engine::HttpRequest* request) {
    engine::HttpClient* client = engine::HttpClient::getInstance();
    client->enableCookies();
    client->send(request);
}

namespace {

// A request whose failed exchanges are said on stderr, once for as long as it keeps failing the
// same way, under the name `what`.
engine::RefPtr<engine::HttpRequest> saidRequest(const std::string& url, const std::string& what,
                                                engine::HttpRequest::Type type, const std::string& tag,
                                                engine::Ref* owner, engine::HttpRequest::Callback handler) {
    const engine::RefPtr<engine::HttpRequest> request = engine::adopt(new engine::HttpRequest());
    request->setUrl(url);
    request->setRequestType(type);
    request->setResponseCallback(owner, [what, handler = std::move(handler)](engine::HttpClient* client,
                                                                             engine::HttpResponse* response) {
        if (const std::string problem = RequestProblem::of(response); problem.empty()) {
            RequestProblem::clear(what);
        } else {
            RequestProblem::report(what, problem);
        }
        if (handler) {
            handler(client, response);
        }
    });
    request->setTag(tag);
    return request;
}

}  // namespace

void Vornix::postJson(const std::string& endpoint, const std::string& tag, const picojson::object& fields,
                      engine::Ref* owner, engine::HttpRequest::Callback handler) {
    const auto request = saidRequest(BridgeData::sharedData()->getPhpUrl() + endpoint, endpoint,
                                     engine::HttpRequest::Type::Post, tag, owner, std::move(handler));
    request->setRequestData(jsonBody(fields));
    sendData(request);
}

void Vornix::getFile(const std::string& path, const std::string& tag, engine::Ref* owner,
                     engine::HttpRequest::Callback handler) {
    sendData(saidRequest(BridgeData::sharedData()->getServerUrl() + path, path,
                         engine::HttpRequest::Type::Get, tag, owner, std::move(handler)));
}
