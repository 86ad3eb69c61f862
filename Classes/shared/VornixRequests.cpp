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

void Vornix::postJson(const std::string& endpoint, const std::string& tag, const picojson::object& fields,
                      engine::Ref* owner, engine::HttpRequest::Callback handler) {
    const engine::RefPtr<engine::HttpRequest> request = engine::adopt(new engine::HttpRequest());
    request->setUrl(BridgeData::sharedData()->getPhpUrl() + endpoint);
    request->setRequestType(engine::HttpRequest::Type::Post);
    // Every failed exchange is said on stderr, once for as long as it keeps failing the same way.
    request->setResponseCallback(owner, [endpoint, handler = std::move(handler)](
                                            engine::HttpClient* client, engine::HttpResponse* response) {
        if (const std::string problem = RequestProblem::of(response); problem.empty()) {
            RequestProblem::clear(endpoint);
        } else {
            RequestProblem::report(endpoint, problem);
        }
        if (handler) {
            handler(client, response);
        }
    });
    request->setTag(tag);
    request->setRequestData(jsonBody(fields));
    sendData(request);
}
