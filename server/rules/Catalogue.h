#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rules/ResultContract.h"

namespace server {

// The artists, songs, packs and app version the server hands out, read once at start. The four
// replies are serialised here once, so serving them costs a copy.
class Catalogue {
  public:
    static constexpr int kDifficulties = terms::kDifficulties;
    // Our own key in a song record: the note count of each difficulty's chart, written by the
    // content build. The game never reads it, and the replies leave it out.
    static constexpr const char* kNoteCountsKey = "note_counts";

    struct Song {
        int64_t id = 0;
        std::string title;
        std::string artist;
        // Note count per difficulty (index 0 is difficulty 1); nothing where the catalogue
        // does not say, which skips that check.
        std::optional<int64_t> noteCounts[kDifficulties];
    };

    // Reads FILE; on failure returns nothing and says why in error.
    static std::optional<Catalogue> load(const std::string& path, std::string& error);
    static std::optional<Catalogue> parse(const std::string& text, std::string& error);

    const std::string& artistsReply() const { return artists_; }
    const std::string& songsReply() const { return songs_; }
    const std::string& packsReply() const { return packs_; }
    const std::string& versionReply() const { return version_; }

    const Song* song(int64_t id) const;
    const std::vector<Song>& songs() const { return songList_; }

  private:
    std::string artists_, songs_, packs_, version_;
    std::vector<Song> songList_;
    std::map<int64_t, size_t> byId_;
};

}  // namespace server
