// The rankings pages in a real browser: Debian's Chromium, headless, renders the pages of a
// server seeded through the game's own requests; the table is read back from the browser's DOM
// and the page is drawn to a PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "ApiFixture.h"

namespace servertest {
namespace {

// Chromium as a user's machine has it, found on PATH; the test fails (never skips) without it,
// since scripts/setup-deps installs it.
std::string chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const auto found = testsupport::runProgram(std::string("command -v ") + name);
        if (found.status == 0 && !found.output.empty()) {
            return found.output.substr(0, found.output.find('\n'));
        }
    }
    return "";
}

class RankingsPage : public ApiFixture {
  protected:
    // Runs headless Chromium on url with a fresh profile; what it printed on stdout.
    testsupport::ProgramRun browse(const std::string& url, const std::string& what) {
        const std::string browser = chromium();
        EXPECT_FALSE(browser.empty()) << "chromium is not installed; run scripts/setup-deps";
        const std::string profile = folder_.path() + "/profile-" + std::to_string(++runs_);
        std::string command = "timeout 120 '" + browser +
                              "' --headless --disable-gpu --disable-background-networking "
                              "--disable-component-update --disable-sync --no-first-run --user-data-dir='" +
                              profile + "'";
        // Chromium's sandbox cannot start as root; our users are not root, so only then.
        if (::geteuid() == 0) {
            command += " --no-sandbox";
        }
        command += " " + what + " '" + url + "' 2>/dev/null";
        return testsupport::runProgram(command);
    }

    int runs_ = 0;
};

// The text of each cell of the table's body, row by row, as the browser's DOM holds it.
std::vector<std::vector<std::string>> tableRows(const std::string& dom) {
    std::vector<std::vector<std::string>> rows;
    const auto body = dom.find("<tbody>");
    const auto end = dom.find("</tbody>");
    if (body == std::string::npos || end == std::string::npos) {
        return rows;
    }
    const std::string text = dom.substr(body, end - body);
    const std::regex row("<tr>(.*?)</tr>");
    const std::regex cell("<td[^>]*>(.*?)</td>");
    for (std::sregex_iterator r(text.begin(), text.end(), row), stop; r != stop; ++r) {
        const std::string cells = (*r)[1];
        rows.emplace_back();
        for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != stop; ++c) {
            rows.back().push_back((*c)[1]);
        }
    }
    return rows;
}

TEST_F(RankingsPage, TheBrowserShowsTheTableWithSharedRanksAndNamesAsText) {
    // Scores 900000, 850000, 850000, 800000: ranks 1, 2, 2, 4, the tie in the order of arrival.
    const Player a = newPlayer("alice", 1);
    const Player b = newPlayer("<i>&\"x'</i>", 2);
    const Player c = newPlayer("<script>", 3);
    const Player d = newPlayer("dora", 4);
    ASSERT_EQ(server_.post("ranking.php", result(d, 14, 6, 800000)).status, 200);
    ASSERT_EQ(server_.post("ranking.php", result(b, 17, 3, 850000)).status, 200);
    ASSERT_EQ(server_.post("ranking.php", result(a, 18, 2, 900000)).status, 200);
    ASSERT_EQ(server_.post("ranking.php", result(c, 17, 3, 850000)).status, 200);

    const auto dom = browse(server_.url() + "rankings/1/2", "--dump-dom");
    ASSERT_EQ(dom.status, 0) << dom.output;
    const auto rows = tableRows(dom.output);
    ASSERT_EQ(rows.size(), 4u) << dom.output;
    // Each name in an isolate of its own, so that right-to-left text cannot reorder the row.
    const std::vector<std::vector<std::string>> expected = {
        {"1", "<bdi>alice</bdi>", "900000"},
        {"2", "<bdi>&lt;i&gt;&amp;\"x'&lt;/i&gt;</bdi>", "850000"},
        {"2", "<bdi>&lt;script&gt;</bdi>", "850000"},
        {"4", "<bdi>dora</bdi>", "800000"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 5u);
        EXPECT_EQ(rows[i][0], expected[i][0]);
        EXPECT_EQ(rows[i][1], expected[i][1]);
        EXPECT_EQ(rows[i][2], expected[i][2]);
        EXPECT_TRUE(std::regex_match(rows[i][3], std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]")))
            << rows[i][3];
        // Kept without a replay, so nothing proves them.
        EXPECT_EQ(rows[i][4], "unverified");
    }
    // Had a name been read as markup, the browser would hold an element for it.
    EXPECT_EQ(dom.output.find("<i>"), std::string::npos);
    EXPECT_EQ(dom.output.find("<script>"), std::string::npos);
    // The song title is escaped the same way.
    EXPECT_NE(dom.output.find("<h1>First &lt;Song&gt; &amp; Co (Normal)</h1>"), std::string::npos)
        << dom.output;

    const std::string png = folder_.path() + "/ranking.png";
    const auto shot =
        browse(server_.url() + "rankings/1/2", "--window-size=412,915 --screenshot='" + png + "'");
    ASSERT_EQ(shot.status, 0) << shot.output;
    const std::string picture = readFile(png);
    ASSERT_GT(picture.size(), 24u);
    EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian, at bytes 16 to 23: the phone-sized window asked for.
    const auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(picture[at]) << 24) |
               (static_cast<unsigned char>(picture[at + 1]) << 16) |
               (static_cast<unsigned char>(picture[at + 2]) << 8) |
               static_cast<unsigned char>(picture[at + 3]);
    };
    EXPECT_EQ(be32(16), 412);
    EXPECT_EQ(be32(20), 915);
}

TEST_F(RankingsPage, TheSongListLinksEveryChartAndAnUnknownChartIsNotFound) {
    const auto dom = browse(server_.url(), "--dump-dom");
    ASSERT_EQ(dom.status, 0) << dom.output;
    for (const char* link :
         {"/rankings/1/1", "/rankings/1/2", "/rankings/1/3", "/rankings/2/1", "/rankings/2/3"}) {
        EXPECT_NE(dom.output.find(std::string("href=\"") + link + "\""), std::string::npos) << link;
    }
    EXPECT_NE(dom.output.find("First &lt;Song&gt; &amp; Co"), std::string::npos) << dom.output;
    EXPECT_EQ(server_.get("/rankings/1/4").status, 404);
    EXPECT_EQ(server_.get("/rankings/3/1").status, 404);
    EXPECT_EQ(server_.get("/rankings/x/1").status, 404);
    const auto empty = server_.get("/rankings/2/1");
    EXPECT_EQ(empty.status, 200);
    EXPECT_NE(empty.body.find("No results yet."), std::string::npos);
}

}  // namespace
}  // namespace servertest
