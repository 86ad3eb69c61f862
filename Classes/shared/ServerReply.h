#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <picojson.h>

namespace engine {
class HttpResponse;
}

// How a reply of the game server is accepted: the same steps open every reply handler.
//   1. A failed exchange, or a status outside 2xx (refusals are 4xx, overload 429 or 503), is a
//      failed reply.
//   2. A body of exactly 4 bytes (a bare null) carries no data, whatever it holds.
//   3. The body is parsed whole as JSON; text that does not parse, or whose top level is not
//      the shape the endpoint sends, carries no data either.
//   4. Numbers are read as doubles truncated toward zero (12.9 is 12); one that does not fit the
//      integer it is read into (1e30 as an int) makes the reply malformed, never a wrapped value.
class ServerReply {
  public:
    ServerReply() = delete;

    enum class Shape { Object, Array };

    // Step 1: the exchange completed and the server said yes.
    static bool succeeded(const engine::HttpResponse* response);
    // Steps 1 to 3; nullopt for anything but a good reply of that shape.
    static std::optional<picojson::value> read(const engine::HttpResponse* response, Shape shape);
    static std::optional<picojson::object> object(const engine::HttpResponse* response);
    static std::optional<picojson::array> array(const engine::HttpResponse* response);

    // Step 4: a JSON number as Int; nullopt when it is not a finite number or does not fit.
    template <class Int>
    static std::optional<Int> integer(const picojson::value& value);
    // Members of an object; nullopt when missing or of another type.
    template <class Int>
    static std::optional<Int> integer(const picojson::object& object, const std::string& key);
    static std::optional<double> number(const picojson::object& object, const std::string& key);
    static std::optional<std::string> text(const picojson::object& object, const std::string& key);

    // The length of a reply that carries no data.
    static constexpr size_t kNoDataLength = 4;
};

template <class Int>
std::optional<Int> ServerReply::integer(const picojson::value& value) {
    static_assert(std::numeric_limits<Int>::is_integer);
    using Limits = std::numeric_limits<Int>;
    if (value.is<int64_t>()) {
        // Whole numbers within 64 bits are kept exactly, beyond a double's 2^53.
        const int64_t whole = value.get<int64_t>();
        if constexpr (Limits::is_signed) {
            if (whole < static_cast<int64_t>(Limits::min()) || whole > static_cast<int64_t>(Limits::max())) {
                return std::nullopt;
            }
        } else {
            if (whole < 0 || static_cast<uint64_t>(whole) > static_cast<uint64_t>(Limits::max())) {
                return std::nullopt;
            }
        }
        return static_cast<Int>(whole);
    }
    if (!value.is<double>()) {
        return std::nullopt;
    }
    const double truncated = std::trunc(value.get<double>());
    // Both bounds are exact doubles: the lowest value (0 or -2^(n-1)) and 2^n or 2^(n-1), just
    // past the highest.
    const double lowest = static_cast<double>(Limits::min());
    const double beyond = 2.0 * static_cast<double>(Limits::max() / 2 + 1);
    if (!std::isfinite(truncated) || truncated < lowest || truncated >= beyond) {
        return std::nullopt;
    }
    return static_cast<Int>(truncated);
}

template <class Int>
std::optional<Int> ServerReply::integer(const picojson::object& object, const std::string& key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    return integer<Int>(it->second);
}
