#include "shared/BridgeData.h"

#include <picojson.h>

#include <cmath>
#include <limits>

#include "engine/Application.h"

#ifndef VELNARI_DEFAULT_SERVER
#define VELNARI_DEFAULT_SERVER "http://127.0.0.1:8080/"
#endif

namespace {

enum class Stored { Int, Double, String };

struct Field {
    const char* key;
    Stored as;
};

// A JSON number truncated toward zero; values beyond an int saturate rather than overflow, and
// say so through outOfRange.
int truncatedInt(double v, bool* outOfRange) {
    if (std::isnan(v)) {
        if (outOfRange) {
            *outOfRange = true;
        }
        return 0;
    }
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    const double t = std::trunc(v);
    if (outOfRange && (t < lo || t > hi)) {
        *outOfRange = true;
    }
    if (t <= lo) {
        return std::numeric_limits<int>::min();
    }
    if (t >= hi) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(t);
}

template <size_t N>
engine::VariantMap recordFrom(const picojson::value& element, const Field (&fields)[N],
                              bool* outOfRange = nullptr) {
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
                    record[field.key] = truncatedInt(v.get<double>(), outOfRange);
                }
                break;
            case Stored::Double:
                if (v.is<double>()) {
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
    bool outOfRange = false;
    engine::VariantMap record = recordFrom(element, fields, &outOfRange);
    if (outOfRange) {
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

engine::VariantMap BridgeData::artistRecord(const picojson::value& element) {
    return recordFrom(element, kArtistFields);
}

engine::VariantMap BridgeData::songRecord(const picojson::value& element) {
    return recordFrom(element, kSongFields);
}

engine::VariantMap BridgeData::packRecord(const picojson::value& element) {
    return recordFrom(element, kPackFields);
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
