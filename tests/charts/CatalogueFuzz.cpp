// Any text as the packaged catalogue: reading it must never crash or hang, a song found must be a
// record of the catalogue's own, and no record may hold a number clamped from outside its range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <picojson.h>

#include "app/PlayLaunch.h"
#include "shared/BridgeData.h"

namespace {

void require(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "catalogue invariant broken at line %d\n", line);
        std::abort();
    }
}

// Every record of a list as the catalogue update makes them: refused ones are empty and say why.
void readList(const picojson::value& root, const char* key,
              engine::VariantMap (*record)(const picojson::value&, std::string*)) {
    if (!root.is<picojson::object>() || !root.contains(key) || !root.get(key).is<picojson::array>()) {
        return;
    }
    for (const picojson::value& element : root.get(key).get<picojson::array>()) {
        std::string refusal;
        const engine::VariantMap r = record(element, &refusal);
        require(refusal.empty() || r.empty(), __LINE__);
        require(refusal.size() < 200, __LINE__);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int id : {0, 1, 2147483647}) {
        std::string error;
        const engine::VariantMap song = PlayLaunch::findSong(text, id, error);
        require(song.empty() != error.empty(), __LINE__);
        if (!song.empty() && id != 0) {
            require(song.at("id").asInt() == id, __LINE__);
        }
    }
    picojson::value root;
    try {
        if (!picojson::parse(root, text).empty()) {
            return 0;
        }
    } catch (const std::exception&) {
        return 0;  // a number beyond a double, which the reader refuses
    }
    readList(root, "artists", &BridgeData::artistRecord);
    readList(root, "songs", &BridgeData::songRecord);
    readList(root, "packs", &BridgeData::packRecord);
    return 0;
}
