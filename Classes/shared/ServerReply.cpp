/*
 * Turns a server response into checked JSON, giving nullopt at the first test that fails. object()
 * and array() go through read(), which starts with succeeded(), so a handler calls one of them and
 * then takes single members with number() and text().
 */
#include "shared/ServerReply.h"

#include "engine/HttpResponse.h"

#include <exception>

bool ServerReply::succeeded(const engine::HttpResponse* response) {
    if (response == nullptr || !response->isSucceed()) {
        return false;
    }
    const long status = response->getResponseCode();
    return status >= 200 && status <= 299;
}

std::optional<picojson::value> ServerReply::read(const engine::HttpResponse* response, Shape shape) {
    if (!succeeded(response)) {
        return std::nullopt;
    }
    const std::string& body = response->getResponseData();
    // The length decides before any parsing, so even "[12]", a valid array of 4 bytes, yields
    // nothing.
    if (body.size() == kNoDataLength) {
        return std::nullopt;
    }
    picojson::value root;
    std::string error;
    std::string::const_iterator end;
    try {
        // The returned iterator is where the value ended; for {"a":1}x it points at the x, which
        // the loop below rejects.
        end = picojson::parse(root, body.begin(), body.end(), &error);
    } catch (const std::exception&) {
        // picojson throws rather than hold a number that overflows a double (1e999): a reply
        // with one is as malformed as any other.
        return std::nullopt;
    }
    if (!error.empty()) {
        return std::nullopt;
    }
    // The whole body is the value: text after it (but the white space JSON allows) is not JSON.
    for (auto it = end; it != body.end(); ++it) {
        if (*it != ' ' && *it != '\t' && *it != '\n' && *it != '\r') {
            return std::nullopt;
        }
    }
    // The wrappers call get<>() without testing the type again, so they rely on this check.
    const bool fits = shape == Shape::Object ? root.is<picojson::object>() : root.is<picojson::array>();
    if (!fits) {
        return std::nullopt;
    }
    return root;
}

std::optional<picojson::object> ServerReply::object(const engine::HttpResponse* response) {
    std::optional<picojson::value> root = read(response, Shape::Object);
    if (!root) {
        return std::nullopt;
    }
    // The value is a local about to be destroyed, so its members are moved out instead of copied.
    return std::move(root->get<picojson::object>());
}

std::optional<picojson::array> ServerReply::array(const engine::HttpResponse* response) {
    std::optional<picojson::value> root = read(response, Shape::Array);
    if (!root) {
        return std::nullopt;
    }
    return std::move(root->get<picojson::array>());
}

std::optional<double> ServerReply::number(const picojson::object& object, const std::string& key) {
    const auto it = object.find(key);
    // picojson's is<double>() accepts whole numbers as well; past 2^53 the double may be rounded,
    // where integer() stays exact.
    if (it == object.end() || !it->second.is<double>()) {
        return std::nullopt;
    }
    const double value = it->second.get<double>();
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ServerReply::text(const picojson::object& object, const std::string& key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->second.is<std::string>()) {
        return std::nullopt;
    }
    return it->second.get<std::string>();
}
