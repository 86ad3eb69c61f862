#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Compact JSON written straight into one string, the numbers through std::to_chars. It writes
// what picojson's serialize() writes for the same values (a double that is a whole number below
// 2^53 without a fraction, others with 17 significant digits; '/' and control characters
// escaped), so the output of `inspect` keeps its bytes. The caller gives an object's keys in
// sorted order, as picojson's map would hold them.
class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(int64_t number);
    JsonWriter& value(double number);  // null when not finite
    JsonWriter& value(std::string_view text);
    JsonWriter& null();
    // Room for `bytes` of text, so that a long document is not copied as it grows.
    void reserve(size_t bytes) { out_.reserve(bytes); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // Compact JSON (as this class writes it) laid out for a person: one member or element a
    // line, indented two spaces a level, ": " after a key; empty containers stay "{}" and "[]".
    static std::string indent(std::string_view compact);

  private:
    void separate();
    std::string out_;
    std::vector<char> first_;  // for each open object or array: nothing written in it yet (not
                               // vector<bool>, whose bit access is slow on every value)
    bool afterKey_ = false;
};
