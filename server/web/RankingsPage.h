#pragma once

#include <optional>
#include <string>

#include "rules/Catalogue.h"
#include "storage/Storage.h"

namespace server {

// The public pages: the list of songs and each chart's best-score table, plain HTML made on the
// server, with one small stylesheet that reads on a phone.
class RankingsPage {
  public:
    RankingsPage(Storage& storage, const Catalogue& catalogue) : storage_(storage), catalogue_(catalogue) {}

    std::string songList() const;
    // Nothing for a song or difficulty that is not in the catalogue.
    std::optional<std::string> table(int64_t song, int64_t difficulty) const;
    static std::string notFound();

  private:
    Storage& storage_;
    const Catalogue& catalogue_;
};

}  // namespace server
