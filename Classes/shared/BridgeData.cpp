#include "shared/BridgeData.h"

#include <picojson.h>

#include <cmath>
#include <limits>
#include <optional>

#include "engine/Application.h"
#include "engine/Utf8.h"

#ifndef VELNARI_DEFAULT_SERVER
#define VELNARI_DEFAULT_SERVER "http://127.0.0.1:8080/"
#endif

namespace {

enum class Stored { Int, Double, String };

struct Field {
    const char* key;
    Stored as;
    // The screens cannot do without it: a record without it, or with a value it cannot hold, is
    // refused. The others are kept when they can be held and left out when they cannot (a text
    // the screens show is then empty, or falls back to the Japanese one).
    bool needed;
};

// A JSON number truncated toward zero (1.9 reads as 1); false for a number outside an int's range,
// which is refused rather than clamped into another value.
bool truncatedInt(double v, int& out) {
    const double t = std::trunc(v);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The test has to precede the cast, which is undefined for a value an int cannot
    // hold. Truncation comes first, so 2147483647.9 still passes as 2147483647.
    if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max())) {
        return false;
    }
    out = static_cast<int>(t);
    return true;
}

// The value of one member as the record holds it; "" in `problem` when it is missing or of
// another type (nothing is stored), the reason when it is there but cannot be held.
std::optional<engine::Variant> heldValue(const Field& field, const picojson::value& v, std::string& problem) {
    switch (field.as) {
        case Stored::Int:
            if (v.is<double>()) {
                int value = 0;
                if (truncatedInt(v.get<double>(), value)) {
                    return engine::Variant(value);
                }
                problem = std::string("\"") + field.key + "\" " + engine::utf8Excerpt(v.to_str(), 40) +
                          " is outside the range of an integer";
            }
            break;
        case Stored::Double:
            if (v.is<double>()) {
                if (std::isfinite(v.get<double>())) {
                    return engine::Variant(v.get<double>());
                }
                problem = std::string("\"") + field.key + "\" is not a finite number";
            }
            break;
        case Stored::String:
            if (v.is<std::string>()) {
                return engine::Variant(v.get<std::string>());
            }
            break;
    }
    return std::nullopt;
}

const char* typeName(Stored as) {
    return as == Stored::String ? "text" : "a number";
}

// `complete` asks for every member the screens read; without it a missing one is only left out.
template <size_t N>
engine::VariantMap recordFrom(const picojson::value& element, const Field (&fields)[N], bool complete,
                              std::string* refusal) {
    engine::VariantMap record;
    if (!element.is<picojson::object>()) {
        return record;
    }
    const picojson::object& object = element.get<picojson::object>();
    for (const Field& field : fields) {
        const auto it = object.find(field.key);
        std::string problem;
        std::optional<engine::Variant> value;
        if (it != object.end()) {
            value = heldValue(field, it->second, problem);
        }
        if (value) {
            record[field.key] = std::move(*value);
            continue;
        }
        if (!field.needed) {
            continue;
        }
        if (problem.empty() && complete) {
            problem = std::string("it has no \"") + field.key + "\" (" + typeName(field.as) + ")";
        }
        if (!problem.empty()) {
            if (refusal) {
                *refusal = problem;
            }
            return {};
        }
    }
    return record;
}

constexpr Field kArtistFields[] = {
    {"id", Stored::Int, true},       {"artist", Stored::String, true},   {"artist_e", Stored::String, false},
    {"link", Stored::String, false}, {"release", Stored::Double, false},
};

// "grp" and "art" name the artwork, "pack" the badge, "bpm" the play's tempo.
constexpr Field kSongFields[] = {
    {"id", Stored::Int, true},       {"grp", Stored::Int, true},        {"art", Stored::Int, true},
    {"pack", Stored::Int, true},     {"music", Stored::Int, false},     {"release", Stored::Double, false},
    {"title", Stored::String, true}, {"artist", Stored::String, false}, {"artist_e", Stored::String, false},
    {"bpm", Stored::String, true},   {"v1", Stored::Int, false},        {"v2", Stored::Int, false},
    {"v3", Stored::Int, false},      {"preview", Stored::Int, false},   {"end", Stored::Int, false},
};

// No screen reads a pack; only its id names it.
constexpr Field kPackFields[] = {
    {"id", Stored::Int, true},           {"grp", Stored::Int, false},
    {"pack", Stored::Int, false},        {"detail", Stored::String, false},
    {"detail_e", Stored::String, false}, {"release", Stored::Double, false},
};

template <size_t N>
std::optional<engine::VariantMap> checkedRecordFrom(const picojson::value& element, const Field (&fields)[N],
                                                    std::string* why) {
    std::string refusal = element.is<picojson::object>() ? "" : "it is not an object";
    engine::VariantMap record =
        refusal.empty() ? recordFrom(element, fields, true, &refusal) : engine::VariantMap{};
    if (!refusal.empty()) {
        if (why) {
            *why = refusal;
        }
        return std::nullopt;
    }
    return record;
}

}  // namespace

BridgeData::BridgeData() : platform(static_cast<int32_t>(engine::Application::targetPlatform())) {
    setServerUrl(VELNARI_DEFAULT_SERVER);
}

BridgeData* BridgeData::sharedData() {
    // Made on first use and never destroyed, so no screen outlives it.
    static BridgeData* instance = new BridgeData();
    return instance;
}

void BridgeData::setServerUrl(std::string url) {
    // phpUrl is built from the member because url has been moved from by then. No slash is put
    // between the two parts, so the URL must end in one.
    serverUrl = std::move(url);
    phpUrl = serverUrl + "php/";
}

// Assignment keeps the object's address, so pointers from sharedData() stay valid, while the
// constructor run for the temporary sets the platform and the default URLs again.
void BridgeData::resetForTesting() {
    *this = BridgeData();
}

engine::VariantMap BridgeData::artistRecord(const picojson::value& element, std::string* refusal) {
    return recordFrom(element, kArtistFields, false, refusal);
}

engine::VariantMap BridgeData::songRecord(const picojson::value& element, std::string* refusal) {
    return recordFrom(element, kSongFields, false, refusal);
}

engine::VariantMap BridgeData::packRecord(const picojson::value& element, std::string* refusal) {
    return recordFrom(element, kPackFields, false, refusal);
}

std::optional<engine::VariantMap> BridgeData::readArtistRecord(const picojson::value& element,
                                                               std::string* why) {
    return checkedRecordFrom(element, kArtistFields, why);
}

std::optional<engine::VariantMap> BridgeData::readSongRecord(const picojson::value& element,
                                                             std::string* why) {
    return checkedRecordFrom(element, kSongFields, why);
}

std::optional<engine::VariantMap> BridgeData::readPackRecord(const picojson::value& element,
                                                             std::string* why) {
    return checkedRecordFrom(element, kPackFields, why);
}
