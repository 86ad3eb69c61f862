#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The body of a game request: one JSON object whose values are all strings. Anything else
// (arrays, numbers, nested objects, duplicate keys, invalid UTF-8, text after the object) is
// refused whole, so a handler never sees half a request.
class RequestBody {
  public:
    // What most endpoints take; an endpoint whose field is larger says so in its route.
    static constexpr size_t kMaxBytes = 16 * 1024;
    static constexpr size_t kMaxFields = 32;

    // Nothing, with the reason in error, when text is not such an object or is over maxBytes.
    static std::optional<RequestBody> parse(std::string_view text, std::string& error,
                                            size_t maxBytes = kMaxBytes);

    const std::string* find(const std::string& key) const;
    size_t size() const { return fields_.size(); }

  private:
    std::map<std::string, std::string> fields_;
};

}  // namespace server
