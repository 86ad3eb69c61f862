#include "shared/BridgeData.h"

#include <picojson.h>

#include <cmath>
#include <limits>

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
};

// A JSON number truncated toward zero (1.9 reads as 1); false for a number outside an int's range,
// which is refused rather than clamped into another value.
bool truncatedInt(double v, int& out) {
    const double t = std::trunc(v);
    if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max())) {
        return false;
    }
    out = static_cast<int>(t);
    return true;
}

template <size_t N>
engine::VariantMap recordFrom(const picojson::value& element, const Field (&fields)[N],
                              std::string* refusal) {
    engine::VariantMap record;
    if (!element.is<picojson::object>()) {
        return record;
    }
    const picojson::object& object = element.get<picojson::object>();
    for (const Field& field : fields) {
        const auto it = object.find(field.key);
        if (it == object.end()) {
            continue;
        }
        const picojson::value& v = it->second;
        switch (field.as) {
            case Stored::Int:
                if (v.is<double>()) {
                    int value = 0;
                    if (!truncatedInt(v.get<double>(), value)) {
                        if (refusal) {
                            *refusal = std::string("\"") + field.key + "\" " +
                                       engine::utf8Excerpt(v.to_str(), 40) +
                                       " is outside the range of an integer";
                        }
                        return {};
                    }
                    record[field.key] = value;
                }
                break;
            case Stored::Double:
                if (v.is<double>()) {
                    if (!std::isfinite(v.get<double>())) {
                        if (refusal) {
                            *refusal = std::string("\"") + field.key + "\" is not a finite number";
                        }
                        return {};
                    }
                    record[field.key] = v.get<double>();
                }
                break;
            case Stored::String:
                if (v.is<std::string>()) {
                    record[field.key] = v.get<std::string>();
                }
                break;
        }
    }
    return record;
}

constexpr Field kArtistFields[] = {
    {"id", Stored::Int},      {"artist", Stored::String},  {"artist_e", Stored::String},
    {"link", Stored::String}, {"release", Stored::Double},
};

constexpr Field kSongFields[] = {
    {"id", Stored::Int},       {"grp", Stored::Int},       {"art", Stored::Int},
    {"pack", Stored::Int},     {"music", Stored::Int},     {"release", Stored::Double},
    {"title", Stored::String}, {"artist", Stored::String}, {"artist_e", Stored::String},
    {"bpm", Stored::String},   {"v1", Stored::Int},        {"v2", Stored::Int},
    {"v3", Stored::Int},       {"preview", Stored::Int},   {"end", Stored::Int},
};

template <size_t N>
std::optional<engine::VariantMap> checkedRecordFrom(const picojson::value& element,
                                                    const Field (&fields)[N]) {
    if (!element.is<picojson::object>()) {
        return std::nullopt;
    }
    std::string refusal;
    engine::VariantMap record = recordFrom(element, fields, &refusal);
    if (!refusal.empty()) {
        return std::nullopt;
    }
    return record;
}

constexpr Field kPackFields[] = {
    {"id", Stored::Int},        {"grp", Stored::Int},         {"pack", Stored::Int},
    {"detail", Stored::String}, {"detail_e", Stored::String}, {"release", Stored::Double},
};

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
    serverUrl = std::move(url);
    phpUrl = serverUrl + "php/";
}

void BridgeData::resetForTesting() {
    *this = BridgeData();
}

engine::VariantMap BridgeData::artistRecord(const picojson::value& element, std::string* refusal) {
    return recordFrom(element, kArtistFields, refusal);
}

engine::VariantMap BridgeData::songRecord(const picojson::value& element, std::string* refusal) {
    return recordFrom(element, kSongFields, refusal);
}

engine::VariantMap BridgeData::packRecord(const picojson::value& element, std::string* refusal) {
    return recordFrom(element, kPackFields, refusal);
}

std::optional<engine::VariantMap> BridgeData::readArtistRecord(const picojson::value& element) {
    return checkedRecordFrom(element, kArtistFields);
}

std::optional<engine::VariantMap> BridgeData::readSongRecord(const picojson::value& element) {
    return checkedRecordFrom(element, kSongFields);
}

std::optional<engine::VariantMap> BridgeData::readPackRecord(const picojson::value& element) {
    return checkedRecordFrom(element, kPackFields);
}
