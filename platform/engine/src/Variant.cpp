/*
 * Reads a dynamically typed value as whichever type the caller asks for, without reporting a
 * mismatch: the scalar readers fall back to 0, false or an empty string. Text is parsed leniently,
 * and floating-point values pass through the helpers in the unnamed namespace on their way to
 * integers or text. The const container readers leave the value alone, while the non-const ones
 * turn it into an empty container when it holds something else.
 */
#include "engine/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace engine {

namespace {

// Reads a leading number the way strtod does, but never throws and never reads past the text.
double parseDouble(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod leaves end at begin when it finds no number, so "abc" gives 0 while "12px" gives 12.
    return end == begin ? 0.0 : v;
}

// Casting a double outside the range of int64_t is undefined, so NaN becomes 0 and values too
// large or too small saturate before the cast.
int64_t clampToInt64(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    // As a double this literal rounds up to 2^63, one more than int64_t can hold, so the
    // comparison must include equality.
    constexpr double kMax = 9223372036854775807.0;
    if (v >= kMax) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v <= -kMax) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(v);  // truncates toward zero
}

// 17 significant digits let a finite double be parsed back exactly, at the price of longer text:
// 0.1 becomes "0.10000000000000001".
std::string formatDouble(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The const readers return references, so their empty results need objects that outlive the call.
const VariantMap kEmptyMap;
const VariantList kEmptyList;

}  // namespace

bool Variant::isNumber() const {
    const Type t = type();
    return t == Type::Integer || t == Type::Float || t == Type::Double;
}

int64_t Variant::asInt64() const {
    switch (type()) {
        case Type::Integer:
            return std::get<int64_t>(value_);
        case Type::Float:
            return clampToInt64(std::get<float>(value_));
        case Type::Double:
            return clampToInt64(std::get<double>(value_));
        case Type::Boolean:
            return std::get<bool>(value_) ? 1 : 0;
        case Type::String: {
            const std::string& s = std::get<std::string>(value_);
            int64_t v = 0;
            const char* first = s.data();
            // from_chars takes neither leading blanks nor a plus sign, though strtod does.
            while (first < s.data() + s.size() && (*first == ' ' || *first == '\t')) {
                ++first;
            }
            if (first < s.data() + s.size() && *first == '+') {
                ++first;
            }
            const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
            // Whole numbers skip the double, which would lose digits above 2^53. "12px" gives 12
            // here, but "1e3" stops at the e and becomes 1000 through strtod; a number that
            // overflows sets ec and ends up clamped.
            if (ec == std::errc() &&
                (ptr == s.data() + s.size() || (*ptr != '.' && *ptr != 'e' && *ptr != 'E'))) {
                return v;
            }
            return clampToInt64(parseDouble(s));
        }
        default:
            return 0;
    }
}

double Variant::asDouble() const {
    switch (type()) {
        case Type::Integer:
            return static_cast<double>(std::get<int64_t>(value_));
        case Type::Float:
            return std::get<float>(value_);
        case Type::Double:
            return std::get<double>(value_);
        case Type::Boolean:
            return std::get<bool>(value_) ? 1.0 : 0.0;
        case Type::String:
            return parseDouble(std::get<std::string>(value_));
        default:
            return 0.0;
    }
}

bool Variant::asBool() const {
    switch (type()) {
        case Type::Boolean:
            return std::get<bool>(value_);
        case Type::String: {
            const std::string& s = std::get<std::string>(value_);
            // The match is exact, so "False" and "0.0" count as true.
            return !(s.empty() || s == "0" || s == "false" || s == "NO" || s == "no");
        }
        case Type::Integer:
        case Type::Float:
        case Type::Double:
            return asDouble() != 0.0;
        default:
            return false;
    }
}

std::string Variant::asString() const {
    switch (type()) {
        case Type::String:
            return std::get<std::string>(value_);
        case Type::Integer:
            return std::to_string(std::get<int64_t>(value_));
        case Type::Float:
            return formatDouble(std::get<float>(value_));
        case Type::Double:
            return formatDouble(std::get<double>(value_));
        case Type::Boolean:
            return std::get<bool>(value_) ? "true" : "false";
        default:
            return {};
    }
}

const VariantMap& Variant::asMap() const {
    const auto* map = std::get_if<VariantMap>(&value_);
    return map ? *map : kEmptyMap;
}

const VariantList& Variant::asList() const {
    const auto* list = std::get_if<VariantList>(&value_);
    return list ? *list : kEmptyList;
}

// Discards a value of another type, so calling this on a non-const Variant just to look can
// destroy a number or string; read through a const reference instead.
VariantMap& Variant::asMap() {
    if (type() != Type::Map) {
        value_ = VariantMap{};
    }
    return std::get<VariantMap>(value_);
}

VariantList& Variant::asList() {
    if (type() != Type::List) {
        value_ = VariantList{};
    }
    return std::get<VariantList>(value_);
}

}  // namespace engine
