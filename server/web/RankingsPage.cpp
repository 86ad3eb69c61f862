/*
 * Builds each public page as one finished string: a method assembles the body, then page() wraps
 * it in the shared head and stylesheet. songList links a song's difficulties to
 * /rankings/song/difficulty, and table checks such a pair against the catalogue before it asks the
 * storage for rows. Song titles, artists and player names pass through appendEscaped, while
 * numbers and fixed markup are appended directly. No state is kept between calls.
 */
#include "web/RankingsPage.h"

#include <ctime>

#include "rules/RankingRules.h"
#include "web/Html.h"

namespace server {

namespace {

// Indexed by difficulty minus one, because difficulties count from 1. It needs a name for each
// value up to Catalogue::kDifficulties, or the lookups below read past its end.
const char* const kDifficultyNames[] = {"Easy", "Normal", "Hard"};

// title is escaped here, so callers pass it raw; body is inserted as finished markup, so callers
// escape what they put into it.
std::string page(std::string_view title, const std::string& body) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    appendEscaped(out, title);
    out +=
        "</title><style>"
        "body{font-family:sans-serif;margin:0 "
        "auto;max-width:40em;padding:1em;background:#0b1020;color:#e8ecf8}"
        "a{color:#38c3fd}h1{font-size:1.4em}table{border-collapse:collapse;width:100%}"
        "th,td{padding:.4em .5em;border-bottom:1px solid #2a3350;text-align:left}"
        "td.rank,td.score,th.score{text-align:right}td.name{word-break:break-all}"
        "ul{padding-left:1.2em}li{margin:.5em 0}td.proof{white-space:nowrap}.verified{color:#7be08a}"
        ".unverified{color:#8a93ad}"
        "</style></head><body>";
    out += body;
    out += "</body></html>\n";
    return out;
}

// A verified entry's replay proved its result and can be fetched; an older or unproved one says so.
std::string proofCell(const RankingRow& row, int64_t songId, int64_t difficulty) {
    if (!row.verified) {
        return "<td class=\"proof unverified\">unverified</td>";
    }
    return "<td class=\"proof verified\">&#x2713; verified <a href=\"/replays/" + std::to_string(row.player) +
           "/" + std::to_string(songId) + "/" + std::to_string(difficulty) + "\">replay</a></td>";
}

// The date is in UTC, whatever the server's time zone: 86399 gives 1970-01-01 and 86400 gives
// 1970-01-02.
std::string dateText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

}  // namespace

std::string RankingsPage::songList() const {
    std::string body = "<h1>Velnari rankings</h1><ul>";
    for (const auto& song : catalogue_.songs()) {
        body += "<li><span class=\"title\">";
        appendEscaped(body, song.title);
        body += "</span> &mdash; ";
        appendEscaped(body, song.artist);
        body += "<br>";
        for (int d = 1; d <= Catalogue::kDifficulties; ++d) {
            body += " <a href=\"/rankings/" + std::to_string(song.id) + "/" + std::to_string(d) + "\">" +
                    kDifficultyNames[d - 1] + "</a>";
        }
        body += "</li>";
    }
    body += "</ul>";
    return page("Velnari rankings", body);
}

std::optional<std::string> RankingsPage::table(int64_t songId, int64_t difficulty) const {
    const auto* song = catalogue_.song(songId);
    // Must come before the name lookup: difficulty 0 would read kDifficultyNames[-1].
    if (!song || difficulty < 1 || difficulty > Catalogue::kDifficulties) {
        return std::nullopt;
    }
    // Kept unescaped because it is used twice: escaped below for the heading, and again from the
    // raw text inside page().
    const std::string title = song->title + " (" + kDifficultyNames[difficulty - 1] + ")";
    std::string body = "<p><a href=\"/\">All songs</a></p><h1>";
    appendEscaped(body, title);
    body +=
        "</h1><table id=\"ranking\"><thead><tr><th>Rank</th><th>Name</th><th class=\"score\">Score</th>"
        "<th>Date</th><th>Replay</th></tr></thead><tbody>";
    // Equal scores share the better rank and the next rank skips, as the game shows it.
    int rank = 0;
    int position = 0;
    int64_t previous = -1;
    // rows refers to what ranking points at, so ranking stays a named local for as long as the
    // rows are read.
    const Ranking ranking = storage_.ranking(songId, difficulty, kRankingLength);
    const auto& rows = *ranking;
    for (const auto& row : rows) {
        ++position;
        // Scores 900, 800, 800, 700 get ranks 1, 2, 2, 4. This relies on equal scores being
        // neighbours. The test for position 1 gives the first row its rank even if its score
        // equals the starting value of previous.
        if (position == 1 || row.score != previous) {
            rank = position;
        }
        previous = row.score;
        // Each name isolated, so that right-to-left text in one cannot reorder the row around it.
        body += "<tr><td class=\"rank\">" + std::to_string(rank) + "</td><td class=\"name\"><bdi>";
        appendEscaped(body, row.name);
        body += "</bdi></td><td class=\"score\">" + std::to_string(row.score) + "</td><td class=\"date\">" +
                dateText(row.at) + "</td>" + proofCell(row, songId, difficulty) + "</tr>";
    }
    body += "</tbody></table>";
    if (rows.empty()) {
        body += "<p>No results yet.</p>";
    }
    return page(title, body);
}

std::string RankingsPage::notFound() {
    return page("Not found", "<h1>Not found</h1><p><a href=\"/\">All songs</a></p>");
}

}  // namespace server
