/*
 * Creates a response tied to the request it answers.
 */
#include "engine/HttpResponse.h"

#include "engine/HttpRequest.h"

namespace engine {

HttpResponse::HttpResponse(HttpRequest* request) : request_(request) {}

HttpResponse::~HttpResponse() = default;

}  // namespace engine
