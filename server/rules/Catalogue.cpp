/*
 * Reads the catalogue and keeps it in two forms: reply texts for clients, and songs indexed by id
 * for the server's own checks. load fetches the file's text and parse does the validation, giving
 * back a Catalogue only if the whole document passes. The public methods of a loaded Catalogue
 * only read it.
 */
#include "rules/Catalogue.h"

#include <picojson.h>

#include <fstream>
#include <sstream>

namespace server {

std::optional<Catalogue> Catalogue::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the catalogue " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto catalogue = parse(text.str(), error);
    if (!catalogue) {
        error = path + ": " + error;
    }
    return catalogue;
}

std::optional<Catalogue> Catalogue::parse(const std::string& text, std::string& error) {
    picojson::value root;
    // picojson returns its message, and an empty one means success.
    error = picojson::parse(root, text);
    if (!error.empty()) {
        return std::nullopt;
    }
    if (!root.is<picojson::object>()) {
        error = "the catalogue is not a JSON object";
        return std::nullopt;
    }
    const auto& top = root.get<picojson::object>();
    // The pointer leads into root, so it is good only while root lives.
    const auto list = [&](const char* key) -> const picojson::array* {
        const auto it = top.find(key);
        if (it == top.end() || !it->second.is<picojson::array>()) {
            error = std::string("the catalogue has no array \"") + key + "\"";
            return nullptr;
        }
        return &it->second.get<picojson::array>();
    };
    // The chain stops at the first missing array, so error names that one and no later lookup
    // overwrites it. A non-null version therefore proves the other three are there.
    const auto* artists = list("artists");
    const auto* songs = artists ? list("songs") : nullptr;
    const auto* packs = songs ? list("packs") : nullptr;
    const auto* version = packs ? list("version") : nullptr;
    if (!version) {
        return std::nullopt;
    }

    Catalogue catalogue;
    picojson::array served;
    for (const auto& entry : *songs) {
        if (!entry.is<picojson::object>()) {
            error = "a song record is not an object";
            return std::nullopt;
        }
        // A copy, because root is read-only here and the note counts are cut from the record
        // below.
        picojson::object record = entry.get<picojson::object>();
        const auto id = record.find("id");
        if (id == record.end() || !id->second.is<int64_t>()) {
            error = "a song record has no integer \"id\"";
            return std::nullopt;
        }
        Song song;
        song.id = id->second.get<int64_t>();
        if (catalogue.byId_.count(song.id)) {
            error = "the song id " + std::to_string(song.id) + " appears twice";
            return std::nullopt;
        }
        // A missing key and a value that is not a string both read as empty, so neither refuses
        // the catalogue.
        const auto text = [&](const char* key) {
            const auto it = record.find(key);
            return it != record.end() && it->second.is<std::string>() ? it->second.get<std::string>()
                                                                      : std::string();
        };
        song.title = text("title");
        song.artist = text("artist_e").empty() ? text("artist") : text("artist_e");
        const auto counts = record.find(kNoteCountsKey);
        if (counts != record.end()) {
            if (!counts->second.is<picojson::array>()) {
                error = std::string("\"") + kNoteCountsKey + "\" of song " + std::to_string(song.id) +
                        " is not an array";
                return std::nullopt;
            }
            const auto& values = counts->second.get<picojson::array>();
            // Extra entries are ignored, and a negative or non-integer one leaves its difficulty
            // unset: [120, -1] sets the first to 120 and leaves the other two empty.
            for (size_t d = 0; d < values.size() && d < kDifficulties; ++d) {
                if (values[d].is<int64_t>() && values[d].get<int64_t>() >= 0) {
                    song.noteCounts[d] = values[d].get<int64_t>();
                }
            }
            // values refers into this record, so the erase has to come after the loop.
            record.erase(kNoteCountsKey);
        }
        // The size before the push is the index the song is about to get. An index stays right
        // when the vector grows and moves its songs; a pointer would not.
        catalogue.byId_[song.id] = catalogue.songList_.size();
        catalogue.songList_.push_back(std::move(song));
        served.emplace_back(std::move(record));
    }
    catalogue.artists_ = picojson::value(*artists).serialize();
    catalogue.songs_ = picojson::value(served).serialize();
    catalogue.packs_ = picojson::value(*packs).serialize();
    catalogue.version_ = picojson::value(*version).serialize();
    return catalogue;
}

// Null for an unknown id; otherwise the pointer lasts as long as this catalogue.
const Catalogue::Song* Catalogue::song(int64_t id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &songList_[it->second];
}

}  // namespace server
