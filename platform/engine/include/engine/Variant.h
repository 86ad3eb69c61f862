#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace engine {

class Variant;
using VariantMap = std::unordered_map<std::string, Variant>;
using VariantList = std::vector<Variant>;

// A tagged value: nothing, integer, float, double, boolean, string, map or list. The as...()
// readers convert between the scalar kinds the way a property-list or JSON reader expects (a
// string of digits reads as a number, a number as its text); a value that does not convert
// reads as zero, false or empty.
class Variant {
  public:
    enum class Type { Null, Integer, Float, Double, Boolean, String, Map, List };

    Variant() = default;
    Variant(int v) : value_(int64_t{v}) {}
    Variant(int64_t v) : value_(v) {}
    Variant(long long v) : value_(static_cast<int64_t>(v)) {}
    Variant(unsigned v) : value_(int64_t{v}) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(VariantMap v) : value_(std::move(v)) {}
    Variant(VariantList v) : value_(std::move(v)) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const;

    int asInt() const { return static_cast<int>(asInt64()); }
    int64_t asInt64() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;
    // The text itself when the value is a string, else nullptr: a read without a copy.
    const std::string* stringIf() const { return std::get_if<std::string>(&value_); }

    // Empty when the value is not of that kind.
    const VariantMap& asMap() const;
    const VariantList& asList() const;
    VariantMap& asMap();
    VariantList& asList();

    bool operator==(const Variant& other) const { return value_ == other.value_; }

  private:
    std::variant<std::monostate, int64_t, float, double, bool, std::string, VariantMap, VariantList> value_;
};

}  // namespace engine
