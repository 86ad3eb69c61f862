// Where the selection screens put things, checked on the drawn screen. Each probe names a design
// point and what should be seen there: the packaged pictures that cover it, bottom to top, each
// placed where the screen places it (its centre, scale and opacity), composited as the renderer
// does; or a text colour somewhere within a small box around where a label is placed. Every
// screen is checked in Japanese and in English.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ScreenProbe.h"
#include "SelectFixture.h"
#include "engine/Label.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "online/Ranking.h"
#include "select/MusicCover.h"
#include "select/MusicDetail.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"

namespace {

using selecttest::findFirst;

// A picture as placed on screen.
struct Layer {
    // Path under the packaged assets, handed to `load`. When it is empty, no file is read and the
    // layer's colour stays black, so `opacity` alone decides how much it darkens what lies
    // beneath.
    std::string picture;  // "" for the black dimmer
    // In design points with y upward, like the probe's own point, and not in picture rows.
    engine::Vec2 centre;
    // Multiplied with the picture's own alpha at the probed pixel, so a transparent pixel stays
    // transparent whatever is set here.
    float opacity = 1;
    // Design units per picture pixel. It divides in `expected`, so it must not be zero.
    float scale = 1;
};

// The first layer should be opaque at the point, because blending starts from black and anything
// it lets through counts as black.
struct Probe {
    std::string element;
    engine::Vec2 point;
    std::vector<Layer> layers;  // bottom to top
};

// The box has its origin at the lower left and is searched pixel by pixel for one match. It
// therefore has to lie on a background that differs clearly from `colour`, or the background
// itself would satisfy the probe.
struct TextProbe {
    std::string element;
    engine::Rect box;
    engine::Color4B colour;
};

constexpr engine::Color4B kWhite{255, 255, 255, 255};
constexpr engine::Color4B kAccent{56, 195, 253, 255};
// This is 0.8, so a fifth of what lies below stays visible: a channel of 200 under the dimmer is
// expected as 40.
constexpr float kDimmer = 204.0f / 255.0f;
// About 0.502, used for the locked difficulty's board and icon.
constexpr float kHalf = 128.0f / 255.0f;

class SelectLayoutTest : public selecttest::SelectTest {
  protected:
    // The colour that the layers make at a point.
    engine::Color4B expected(const Probe& p) {
        // Kept as floats through all layers and rounded once at the end, so a stack of translucent
        // pictures does not gather a rounding error per layer.
        float rgb[3] = {0, 0, 0};
        for (const Layer& layer : p.layers) {
            float src[3] = {0, 0, 0};
            float alpha = layer.opacity;
            if (!layer.picture.empty()) {
                const sdl::Image& image = load(layer.picture);
                EXPECT_GT(image.width, 0) << layer.picture;
                // Undoes the placement: the offset from the layer's centre is scaled back to
                // picture pixels and counted from the picture's middle. For the cover artwork at
                // (320, 662) with scale 0.625, the point (200, 800) lies 192 pixels left of the
                // middle and 220.8 above it.
                const float x = (p.point.x - layer.centre.x) / layer.scale + image.width / 2.0f;
                // The sign is turned because picture rows count downward while design points count
                // upward.
                const float y = image.height / 2.0f - (p.point.y - layer.centre.y) / layer.scale;
                // Floor picks the pixel that contains the coordinate. A plain cast would round
                // toward zero and take -0.5 for pixel 0, inside the picture.
                const engine::Color4B c =
                    image.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
                src[0] = c.r;
                src[1] = c.g;
                src[2] = c.b;
                alpha *= c.a / 255.0f;
            }
            for (int i = 0; i < 3; ++i) {
                // Source-over blending with straight alpha, which depends on order: swapping two
                // layers in a probe changes the expected colour wherever the upper one is not
                // fully transparent.
                rgb[i] = src[i] * alpha + rgb[i] * (1 - alpha);
            }
        }
        return {static_cast<uint8_t>(std::lround(rgb[0])), static_cast<uint8_t>(std::lround(rgb[1])),
                static_cast<uint8_t>(std::lround(rgb[2])), 255};
    }

    // Compares one captured frame with both kinds of probe. The checks are EXPECTs, so one run
    // reports each misplaced element instead of stopping at the first. Pictures get a tolerance of
    // 8 per channel, for small rounding differences in blending and sampling.
    void check(const sdl::Image& shot, const std::vector<Probe>& probes,
               const std::vector<TextProbe>& texts) {
        for (const Probe& p : probes) {
            EXPECT_TRUE(selecttest::near(at(shot, p.point), expected(p), 8))
                << p.element << " at (" << p.point.x << ", " << p.point.y << ")";
        }
        for (const TextProbe& t : texts) {
            bool found = false;
            // Scans upward from the box's lower edge at whole design points. Both loop conditions
            // test `found`, so the search ends at the first match.
            for (int y = static_cast<int>(t.box.origin.y); !found && y < t.box.origin.y + t.box.size.height;
                 ++y) {
                for (int x = static_cast<int>(t.box.origin.x);
                     !found && x < t.box.origin.x + t.box.size.width; ++x) {
                    // The tolerance of 40 is much wider than for pictures, because thin strokes
                    // may have no pixel of the pure text colour. This proves that something of
                    // that colour is there, not which words it spells.
                    found = selecttest::near(at(shot, {static_cast<float>(x), static_cast<float>(y)}),
                                             t.colour, 40);
                }
            }
            EXPECT_TRUE(found) << t.element << " has no text of its colour in its box";
        }
    }

    // Returns a cached picture, reading it on first use. The reference points into a vector that
    // may move its elements when another picture is added, so use it before the next call and do
    // not hold two at once.
    const sdl::Image& load(const std::string& picture) {
        for (auto& [name, image] : pictures_) {
            if (name == picture) {
                return image;
            }
        }
        // The class name is needed here, because the parameter `picture` hides the fixture's
        // function of the same name.
        pictures_.emplace_back(picture, SelectTest::picture(picture));
        return pictures_.back().second;
    }

    // The screen as drawn, also kept as a picture beside the test for a person to look at.
    static const sdl::Image& keep(const sdl::Image& shot, const std::string& name, int language) {
        // Succeeds when the folder is already there, and the path is relative to the working
        // directory. `keep` hands back the reference it was given, so a call like
        // `check(keep(capture(), ...), ...)` works because the temporary image lives until the
        // whole expression ends. Storing the result as a reference would leave it dangling.
        std::filesystem::create_directories("shots");
        EXPECT_TRUE(shot.savePNG("shots/" + name + (language == 1 ? "-eng" : "-jpn") + ".png"));
        return shot;
    }

    // The language and selected artist live in a shared object that outlasts one screen, so both
    // are set anew on each pass of a language loop. They come before `openSelect`, so that the
    // screen is built with them. Artist 0 stands for none chosen, which gives the artist list.
    MusicSelect* open(int language) {
        BridgeData::sharedData()->setLanguage(language);
        BridgeData::sharedData()->setSelectedArtist(0);
        loadCatalogue();
        return openSelect();
    }

    // Passes a null screen on without touching it, so the caller's ASSERT can report it. The 40
    // frames, two thirds of a second, let the change of tab finish before anything is captured.
    MusicSelect* openListen(int language) {
        MusicSelect* screen = open(language);
        if (screen) {
            tapNode(screen->getTabButton(MusicSelect::kListenTab));
            step(40);
        }
        return screen;
    }

    // Belongs to the fixture object, which googletest creates anew for each test, so pictures are
    // reused between the two languages of a test but not between tests.
    std::vector<std::pair<std::string, sdl::Image>> pictures_;
};

// The frame: W = 640, H = 1136; rows hang from the list top, H − 96 = 1040.
const Layer kPlayBackground{"res/background_play.jpg", {320, 568}};
const Layer kHeader{"res/header_common.png", {320, 1088}};
const Layer kFooter{"res/footer_common.png", {320, 48}};
const Layer kListenBackground{"res/background_listen.jpg", {320, 568}};
constexpr int kArtists = 7;  // the packaged catalogue's
constexpr int kSongs = 28;

// The probes that the screens share: background, header, footer, title and the three tabs. Callers
// append their own rows to the returned list. `selectedTab` counts from 0 and names the one tab
// expected with its lit picture.
std::vector<Probe> frameProbes(const Layer& background, const char* title, int selectedTab) {
    const char* tabs[3] = {"play", "listen", "others"};
    // The tab centres come to 84, 241 and 556, so they are not evenly spaced.
    const float x[3] = {320 - 236, 320 - 79, 320 + 236};
    std::vector<Probe> probes = {
        {"background", {4, 300}, {background}},
        {"header", {600, 1120}, {background, kHeader}},
        {"footer", {400, 6}, {background, kFooter}},
        {"title picture", {300, 1088}, {background, kHeader, {title, {320, 1088}}}},
        {"title picture", {340, 1080}, {background, kHeader, {title, {320, 1088}}}},
    };
    for (int i = 0; i < 3; ++i) {
        const std::string picture =
            std::string("res/navigation_") + tabs[i] + (i == selectedTab ? "_on.png" : "_off.png");
        // Three points per tab, so that a picture that is shifted, scaled or in the wrong state is
        // unlikely to match at all of them. For the first tab they are (84, 54), (24, 12) and (84,
        // 20).
        for (const engine::Vec2 offset :
             {engine::Vec2{0, 12}, engine::Vec2{-60, -30}, engine::Vec2{0, -22}}) {
            probes.push_back({std::string("tab ") + tabs[i],
                              {x[i] + offset.x, 42 + offset.y},
                              {background, kFooter, {picture, {x[i], 42}}}});
        }
    }
    return probes;
}

// Language changes the text but not the layout, so the same probes serve both passes. The names
// are only looked for by colour within their boxes.
TEST_F(SelectLayoutTest, TheArtistList) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        MusicSelect* screen = open(language);
        ASSERT_NE(screen, nullptr);
        std::vector<Probe> probes = frameProbes(kPlayBackground, "res/character_play.png", 0);
        // Row 1 is 126 high, the others 108; each board (104 high) sits at the bottom of its row.
        // All seven artists of the catalogue fit on the screen, and no "Coming Soon" follows them.
        float rowY[kArtists];
        for (int row = 0; row < kArtists; ++row) {
            // `row` counts from 0 here. The list top less the tall first row gives 914, and half a
            // board more gives 966. Each later row lies 108 lower, so the seventh is centred at
            // 318.
            rowY[row] = 1040 - 126 - 108 * static_cast<float>(row) + 52;
        }
        for (int row = 0; row < kArtists; ++row) {
            const Layer board{"res/board_common01.png", {320, rowY[row]}};
            // Pictures are numbered from 1 while rows count from 0, so this also checks that the
            // artists are listed in the order of their numbers.
            const std::string artist = "res/artist/" + std::to_string(row + 1) + ".png";
            // At x = 470 the point lies right of the name's box, which ends at 265, so text does
            // not disturb the colour of the bare board.
            probes.push_back({"artist board", {470, rowY[row] - 35}, {kPlayBackground, board}});
            probes.push_back({"artist board edge", {22, rowY[row]}, {kPlayBackground, board}});
            probes.push_back(
                {"artist picture", {72, rowY[row]}, {kPlayBackground, board, {artist, {72, rowY[row]}}}});
            // A second point away from the centre, since a picture of the wrong size or slightly
            // out of place could still match in its middle.
            probes.push_back({"artist picture",
                              {100, rowY[row] - 30},
                              {kPlayBackground, board, {artist, {72, rowY[row]}}}});
        }
        // The back button is transparent here: the header shows through it.
        probes.push_back({"hidden back button", {48, 1088}, {kPlayBackground, kHeader}});
        std::vector<TextProbe> texts;
        for (int row = 0; row < kArtists; ++row) {
            texts.push_back({"artist name", {{145, rowY[row] - 10}, {120, 22}}, kWhite});
        }
        // Pins the number of rows exactly, so an additional row fails even where no probe would
        // touch it.
        EXPECT_EQ(screen->getArtistList()->getItemCount(), static_cast<std::size_t>(kArtists));
        check(keep(capture(), "artist-list", language), probes, texts);
    }
}

// Enters the first artist by a tap, as a player would, rather than by setting the selected artist.
// The header of the list and the back button thus have to come from the screen's own change of
// state.
TEST_F(SelectLayoutTest, TheSongListOfAnArtist) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        MusicSelect* screen = open(language);
        ASSERT_NE(screen, nullptr);
        // Entry 0 is the first artist, whose picture and artworks carry the number 1 in the probes
        // below.
        tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
        step(40);
        std::vector<Probe> probes = frameProbes(kPlayBackground, "res/character_play.png", 0);
        // The same point as the hidden button in the artist list, now with the button's picture on
        // top at full opacity.
        probes.push_back(
            {"back button", {48, 1088}, {kPlayBackground, kHeader, {"res/button_back.png", {48, 1088}}}});
        probes.push_back(
            {"back button", {30, 1070}, {kPlayBackground, kHeader, {"res/button_back.png", {48, 1088}}}});
        // The header row, 140 high, holds its board at 68 from the row's bottom.
        const Layer header{"res/board_common02.png", {320, 900 + 68}};
        probes.push_back({"header board", {470, 968 - 45}, {kPlayBackground, header}});
        probes.push_back(
            {"artist picture", {72, 968}, {kPlayBackground, header, {"res/artist/1.png", {72, 968}}}});
        probes.push_back(
            {"link button", {568, 968}, {kPlayBackground, header, {"res/button_link.png", {568, 968}}}});
        probes.push_back(
            {"link button", {580, 985}, {kPlayBackground, header, {"res/button_link.png", {568, 968}}}});
        // Song rows: 108 high, the board's bottom 2 above the row's.
        for (int row = 0; row < 3; ++row) {
            // The header row takes the list down to 900. The first song's board is therefore
            // centred at 846, the next at 738 and the third at 630.
            const float y = 900 - 108 * (row + 1) + 2 + 52;
            const Layer board{"res/board_common01.png", {320, y}};
            const std::string artwork = "res/artwork/1_" + std::to_string(row + 1) + ".png";
            probes.push_back({"song board", {470, y - 35}, {kPlayBackground, board}});
            probes.push_back({"song artwork", {72, y}, {kPlayBackground, board, {artwork, {72, y}}}});
            probes.push_back({"song artwork", {50, y + 30}, {kPlayBackground, board, {artwork, {72, y}}}});
            for (int d = 0; d < 3; ++d) {
                // Gives 26, 0 and -26, so the marks stand one above the other with the first
                // difficulty at the top.
                const float dy = 26.0f - 26.0f * static_cast<float>(d);
                const std::string mark = "res/icon_dif" + std::to_string(d + 1) + "_s.png";
                probes.push_back(
                    {"difficulty mark", {552, y + dy}, {kPlayBackground, board, {mark, {552, y + dy}}}});
                // The probe sits 12 left of the rank picture's centre. This test writes no clears,
                // so the picture for rank 0 is expected beside each of the nine marks.
                probes.push_back({"rank 0",
                                  {584 - 12, y + dy},
                                  {kPlayBackground, board, {"res/character/0_s.png", {584, y + dy}}}});
            }
        }
        std::vector<TextProbe> texts = {{"artist name", {{145, 958}, {140, 22}}, kWhite},
                                        {"song title", {{145, 900 - 108 + 2 + 52 - 10}, {140, 22}}, kWhite}};
        check(capture(), probes, texts);
    }
}

// Goes from artist to song to difficulty and ends on the cover that opens over the list, checking
// the screen before and after that last tap. One clear record gives the first difficulty a rank
// and leaves the others without one.
TEST_F(SelectLayoutTest, TheDifficultiesAndTheCover) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        // Song 1 on difficulty 1, with a score of 960000 and a chain of 90 out of 100 notes. It is
        // written before `open`, so that the record is in the save file when the screen is built.
        writeClears({{1, 1, 960000, 3, 90, 100}});
        MusicSelect* screen = open(language);
        ASSERT_NE(screen, nullptr);
        tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
        step(40);
        // Entry 0 of the song list is the header row, so entry 1 is the first song, whose artwork
        // is `1_1`.
        tapNode(MusicSelect::entryOf(screen->getSongList(), 1));
        step(40);
        std::vector<Probe> probes;
        const Layer header{"res/board_common02.png", {320, 968}};
        probes.push_back({"header board", {470, 968 - 45}, {kPlayBackground, header}});
        probes.push_back(
            {"artwork", {72, 968}, {kPlayBackground, header, {"res/artwork/1_1.png", {72, 968}}}});
        // The recorded clear shows as picture 7 and the second difficulty as picture 0. The empty
        // entry means that no rank is probed on the locked row.
        const std::string ranks[3] = {"res/character/7_m.png", "res/character/0_m.png", ""};
        for (int d = 0; d < 3; ++d) {
            // The same rows as in the song list, centred at 846, 738 and 630.
            const float y = 900 - 108 * (d + 1) + 2 + 52;
            const float opacity = d == 2 ? kHalf : 1.0f;  // Hard is locked and dimmed
            const Layer board{"res/board_common03.png", {320, y}, opacity};
            const std::string icon = "res/icon_dif" + std::to_string(d + 1) + "_l.png";
            probes.push_back({"difficulty board", {470, y + 30}, {kPlayBackground, board}});
            // The icon carries the opacity as well as the board: on the locked row both are
            // blended at half strength, one after the other, so the board still shows through the
            // icon.
            probes.push_back(
                {"difficulty icon", {72, y}, {kPlayBackground, board, {icon, {72, y}, opacity}}});
            probes.push_back(
                {"difficulty icon", {90, y - 25}, {kPlayBackground, board, {icon, {72, y}, opacity}}});
            if (!ranks[d].empty()) {
                probes.push_back({"rank", {568, y}, {kPlayBackground, board, {ranks[d], {568, y}}}});
            }
        }
        // Centre of the first difficulty's row, 846. The other labels are placed from it, and the
        // locked row lies 216 lower, two rows of 108, at 630.
        const float easy = 900 - 108 + 2 + 52;
        std::vector<TextProbe> texts = {
            {"SCORE", {{308, easy - 28}, {50, 20}}, kAccent},
            {"RATING", {{464, easy - 28}, {60, 20}}, kAccent},
            {"Clear", {{484, easy + 10}, {40, 20}}, kWhite},
            {"locked Hard text", {{140, easy - 216 - 28}, {120, 20}}, {128, 128, 128, 255}},
        };
        check(capture(), probes, texts);

        // Entry 0 is again the header, so this opens the first difficulty, the one with the
        // record.
        tapNode(MusicSelect::entryOf(screen->getDifficultyList(), 1));
        step(40);
        ASSERT_NE(findFirst<MusicCover>(screen), nullptr);
        // The cover: a dimmer of 204 over the screen, its panel, and the large artwork at 0.625.
        const Layer dimmer{"", {320, 568}, kDimmer};
        // Covers x from 10 to 630 and y from 158 to 978, so the probes near the header and footer
        // lie outside it and leave it out of their layers.
        const Layer panel{"res/popup_select.png", {320, 568}};
        const Layer artwork{"res/artwork/1_1f.jpg", {320, 568 + 94}, 1, 0.625f};
        // The dimmer stands above the background and bars but below the panel and buttons, so a
        // button drawn under it would come out too dark. The select button is probed at x = 240,
        // left of its caption's box, which starts at 280.
        const std::vector<Probe> cover = {
            {"dimmer over the header", {600, 1120}, {kPlayBackground, kHeader, dimmer}},
            {"panel", {600, 940}, {kPlayBackground, kHeader, dimmer, panel}},
            {"artwork", {320, 662}, {kPlayBackground, dimmer, panel, artwork}},
            {"artwork", {200, 800}, {kPlayBackground, dimmer, panel, artwork}},
            {"difficulty icon",
             {568, 404},
             {kPlayBackground, dimmer, panel, {"res/icon_dif1_m.png", {568, 404}}}},
            {"rank", {568, 297}, {kPlayBackground, dimmer, panel, {"res/character/7_m.png", {568, 297}}}},
            {"cancel", {48, 48}, {kPlayBackground, kFooter, dimmer, {"res/button_cancel.png", {48, 48}}}},
            {"select", {240, 48}, {kPlayBackground, kFooter, dimmer, {"res/button_common.png", {320, 48}}}},
            {"ranking", {592, 48}, {kPlayBackground, kFooter, dimmer, {"res/button_ranking.png", {592, 48}}}},
        };
        // These labels lie on the panel. The chain ratio and score come from the record written
        // above, but their digits are not read here.
        const std::vector<TextProbe> coverTexts = {
            {"SCORE", {{103, 269}, {50, 20}}, kAccent},
            {"MAX CHAIN", {{280, 269}, {90, 20}}, kAccent},
            {"RATING", {{464, 269}, {60, 20}}, kAccent},
            {"score", {{173, 270}, {90, 30}}, kWhite},
            {"chain ratio", {{389, 262}, {60, 26}}, kWhite},
            {"Best Performance", {{46, 306}, {150, 20}}, kWhite},
            {"select caption", {{280, 38}, {80, 22}}, kAccent},
            {"title", {{46, 398}, {150, 24}}, kWhite},
        };
        check(capture(), cover, coverTexts);
    }
}

// Taps the second song so that playing and stopped rows are seen side by side, then moves to the
// last tab from that state.
TEST_F(SelectLayoutTest, ListenAndOthers) {
    const Layer othersBackground{"res/background_others.jpg", {320, 568}};
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        MusicSelect* screen = openListen(language);
        ASSERT_NE(screen, nullptr);
        tapNode(MusicSelect::entryOf(screen->getListenList(), 1));
        step(40);  // the row's highlight has faded
        std::vector<Probe> probes = frameProbes(kListenBackground, "res/character_listen.png", 1);
        // Entries stand on the bottom of their rows: the first row is 126 high.
        for (int row = 0; row < 3; ++row) {
            // The artist list's geometry again: 966, 858 and 750 for the three rows probed.
            const float y = 1040 - 126 - 108 * row + 52;
            const Layer board{"res/board_common01.png", {320, y}};
            // Row 1 is the song tapped above, so it offers to stop while its neighbours still
            // offer to play.
            const std::string icon = row == 1 ? "res/button_stop.png" : "res/button_play.png";
            probes.push_back({"listen board", {470, y - 35}, {kListenBackground, board}});
            probes.push_back({"play or stop icon", {568, y}, {kListenBackground, board, {icon, {568, y}}}});
            probes.push_back(
                {"play or stop icon", {555, y + 20}, {kListenBackground, board, {icon, {568, y}}}});
            probes.push_back(
                {"artwork",
                 {72, y},
                 {kListenBackground, board, {"res/artwork/1_" + std::to_string(row + 1) + ".png", {72, y}}}});
        }
        // Centre of the first row, 966. The title's box starts 6 above it and the artist's 28
        // below it. The first entry of the Others list has the same centre, so the value is used
        // again there.
        const float first = 1040 - 126 + 52;
        check(keep(capture(), "listen-list", language), probes,
              {{"title", {{145, first + 6}, {140, 22}}, kWhite},
               {"artist", {{145, first - 28}, {140, 20}}, kWhite}});

        tapNode(screen->getTabButton(MusicSelect::kOthersTab));
        step(40);
        std::vector<Probe> others = frameProbes(othersBackground, "res/character_others.png", 2);
        // Icon numbers by row. They skip 4, so the number cannot be worked out from the row.
        const int numbers[5] = {1, 2, 3, 5, 6};
        for (int row = 0; row < 5; ++row) {
            const float y = 1040 - 126 - 108 * row + 52;
            const Layer board{"res/board_common03.png", {320, y}};
            const std::string icon = "res/icon_" + std::to_string(numbers[row]) + ".png";
            others.push_back({"others board", {470, y - 35}, {othersBackground, board}});
            others.push_back({"others icon", {72, y}, {othersBackground, board, {icon, {72, y}}}});
            others.push_back({"others icon", {50, y + 25}, {othersBackground, board, {icon, {72, y}}}});
        }
        check(capture(), others, {{"entry text", {{145, first - 10}, {120, 22}}, kWhite}});
    }
}

// Scrolled to its end, the listen list ends with the last artist's four songs: no "Coming Soon".
TEST_F(SelectLayoutTest, TheEndOfTheListenList) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        MusicSelect* screen = openListen(language);
        ASSERT_NE(screen, nullptr);
        engine::ListView* list = screen->getListenList();
        // An ASSERT, because the entries looked up below are counted from this total.
        ASSERT_EQ(list->getItemCount(), static_cast<std::size_t>(kSongs));
        list->jumpToBottom();
        // Frames for the jump to take effect before positions are read and the screen is captured.
        step(2);
        std::vector<Probe> probes = frameProbes(kListenBackground, "res/character_listen.png", 1);
        std::vector<TextProbe> texts;
        for (int art = 1; art <= 4; ++art) {
            // Entries count from 0, so the four artworks belong to entries 24 to 27, the last of
            // 28. The height is read from the entry itself, because it depends on how far the list
            // has scrolled; the probes then check the pictures relative to it.
            const engine::Vec2 centre = selecttest::centreOf(MusicSelect::entryOf(list, kSongs - 5 + art));
            const float y = centre.y;
            const Layer board{"res/board_common01.png", {320, y}};
            const std::string artwork = "res/artwork/7_" + std::to_string(art) + ".png";
            probes.push_back({"listen board", {470, y - 35}, {kListenBackground, board}});
            probes.push_back(
                {"play icon", {568, y}, {kListenBackground, board, {"res/button_play.png", {568, y}}}});
            probes.push_back({"artwork", {72, y}, {kListenBackground, board, {artwork, {72, y}}}});
            texts.push_back({"title", {{145, y + 6}, {140, 22}}, kWhite});
        }
        check(keep(capture(), "listen-list-end", language), probes, texts);
    }
}

// Opens two popups in turn from the Others list. The credits have to be closed before the second
// tap, because that tap needs to reach the list underneath.
TEST_F(SelectLayoutTest, CreditsAndReview) {
    const Layer othersBackground{"res/background_others.jpg", {320, 568}};
    const Layer dimmer{"", {320, 568}, kDimmer};
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        const std::string lang = language == 0 ? "jpn" : "eng";
        MusicSelect* screen = open(language);
        ASSERT_NE(screen, nullptr);
        tapNode(screen->getTabButton(MusicSelect::kOthersTab));
        step(40);
        // Entry 3 is the fourth row, the one with icon number 5, since this list has no header
        // entry.
        tapNode(MusicSelect::entryOf(screen->getOthersList(), 3));
        step(40);
        // The title stays 44 below the panel's top (928); the scroll view, 604 high, ends 90
        // below it and starts at its top, so the inner area's bottom is at 234 − (653 − 604) = 185.
        const Layer panel{"res/popup_common02.png", {320, 568}};
        // The title is a picture with its text drawn in, so each language has its own file. Its
        // centre is 928 - 44 = 884.
        const Layer title{"res/" + lang + "_character_credits.png", {320, 884}};
        const std::vector<Probe> credit = {
            {"panel", {600, 240}, {othersBackground, dimmer, panel}},
            {"credits title", {320, 884}, {othersBackground, dimmer, panel, title}},
            {"credits title", {60, 884}, {othersBackground, dimmer, panel, title}},
            {"close button",
             {48, 48},
             {othersBackground, kFooter, dimmer, {"res/button_cancel.png", {48, 48}}}},
        };
        // Headings are given as heights within the scrolled content plus its bottom at 185. The
        // boxes therefore start at 798 and 438.
        check(capture(), credit,
              {{"first heading", {{200, 185 + 643 - 30}, {240, 28}}, kWhite},
               {"fourth heading", {{200, 185 + 283 - 30}, {240, 28}}, kWhite}});
        // The centre of the close button probed above.
        tap({48, 48});
        step(40);

        tapNode(MusicSelect::entryOf(screen->getOthersList(), 4));
        step(40);
        const Layer rate{"res/popup_common01.png", {320, 568}};
        // The button is probed at x = 240, clear of its caption, whose box runs from 290 to 350.
        const std::vector<Probe> review = {
            {"panel", {590, 380}, {othersBackground, dimmer, rate}},
            {"review title",
             {320, 724},
             {othersBackground, dimmer, rate, {"res/" + lang + "_character_rateourapp.png", {320, 724}}}},
            {"review button",
             {240, 436},
             {othersBackground, dimmer, rate, {"res/button_common.png", {320, 436}}}},
        };
        check(capture(), review,
              {{"message", {{160, 650}, {320, 36}}, kWhite},
               {"review caption", {{290, 426}, {60, 22}}, kAccent}});
    }
}

// The child sprite of `parent` placed at `at` (its own coordinates), or nullptr.
engine::Sprite* spriteAt(engine::Node* parent, engine::Vec2 at) {
    // Looks at direct children and not deeper, and returns the first match. Positions are compared
    // with ==, so callers must give the very coordinates the screen uses, not rounded ones.
    for (engine::Node* child : parent->getChildren()) {
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child); sprite && sprite->getPosition() == at) {
            return sprite;
        }
    }
    return nullptr;
}

// What a sprite's picture draws (its pixels of more than a quarter opacity), in world units.
engine::Rect drawnBox(const engine::Sprite* sprite, const sdl::Image& picture) {
    // Starts with an inside-out box, so the first pixel that counts sets all four sides. If none
    // counts, the width and height come out negative.
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.pixel(x, y).a > 64) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    const engine::Rect box = testsupport::worldBox(sprite);
    const float h = static_cast<float>(picture.height);
    // Turns rows counted from the top into heights from the sprite's lower edge. In a picture 40
    // high with drawn rows 5 to 34, the box starts 40 - 35 = 5 up and is 30 high. One pixel is
    // taken as one world unit, so the sprite must not be scaled.
    return {{box.origin.x + static_cast<float>(left), box.origin.y + h - static_cast<float>(bottom + 1)},
            {static_cast<float>(right - left + 1), static_cast<float>(bottom - top + 1)}};
}

// Takes `by` off each side, so the size shrinks by twice that: the cover's 620 by 820 panel inset
// by 10 becomes 600 by 800. Both sides must be longer than 2 * by.
engine::Rect inset(engine::Rect r, float by) {
    return {{r.origin.x + by, r.origin.y + by}, {r.size.width - 2 * by, r.size.height - 2 * by}};
}

// The "no rating" mark lines up with its caption; the song cover's level badge and the rankings
// popup's crown keep clear of their panels' borders (3 wide, 2 in from the edge).
TEST_F(SelectLayoutTest, MarksAndBadgesLineUpAndKeepClearOfTheBorders) {
    // The border ends 5 in from the edge, so this asks for another 5 units of free space beyond
    // it.
    constexpr float kBorderAndGap = 10;
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        MusicSelect* screen = open(language);
        ASSERT_NE(screen, nullptr);
        tapNode(MusicSelect::entryOf(screen->getArtistList(), 0));
        step(40);
        tapNode(MusicSelect::entryOf(screen->getSongList(), 2));
        step(40);
        // Entry 0 is the header row, and the cast gives null if entry 1 is not a difficulty row.
        auto* easy = dynamic_cast<MusicDetail*>(MusicSelect::entryOf(screen->getDifficultyList(), 1));
        ASSERT_NE(easy, nullptr);
        const engine::Size row = easy->getContentSize();
        // In the row's own coordinates, measured from its middle. With no clear written, this
        // sprite is the rank 0 picture measured below.
        engine::Sprite* mark = spriteAt(easy, {row.width / 2 + 248, row.height / 2});
        ASSERT_NE(mark, nullptr);
        engine::Label* rating = nullptr;
        for (engine::Label* label : testsupport::findAll<engine::Label>(easy)) {
            rating = label->getString() == "RATING" ? label : rating;
        }
        ASSERT_NE(rating, nullptr);
        // Measured by its visible pixels, since an uneven transparent margin would move the centre
        // of the whole sprite away from what a player sees.
        const engine::Rect markBox = drawnBox(mark, load("res/character/0_m.png"));
        const engine::Rect caption = testsupport::worldBox(rating);
        EXPECT_NEAR(markBox.origin.y + markBox.size.height / 2, caption.origin.y + caption.size.height / 2,
                    3);
        testsupport::keepPicture(capture(), "difficulties-" + std::to_string(language));

        tapNode(easy);
        step(40);
        MusicCover* cover = findFirst<MusicCover>(screen);
        ASSERT_NE(cover, nullptr);
        // The point (568, 404), where the cover's difficulty icon is also probed in the test
        // above.
        engine::Sprite* badge = spriteAt(cover, {320 + 248, 568 - 164});
        ASSERT_NE(badge, nullptr);
        const engine::Rect panel{{10, 158}, {620, 820}};  // "res/popup_select.png" at the centre
        EXPECT_TRUE(
            testsupport::contains(inset(panel, kBorderAndGap), drawnBox(badge, load("res/icon_dif1_m.png"))));
        testsupport::keepPicture(capture(), "cover-" + std::to_string(language));

        tapNode(cover->getRankingButton());
        step(40);
        // Searched for under the cover, not the screen, because the rankings popup opens as a
        // descendant of the cover.
        Ranking* ranking = findFirst<Ranking>(cover);
        ASSERT_NE(ranking, nullptr);
        engine::Sprite* crown = spriteAt(ranking, {320 - 264, 568 + 287});
        ASSERT_NE(crown, nullptr);
        ASSERT_NE(ranking->getPopup(), nullptr);
        // Uses the popup's actual box in world units, so the check follows the panel if its size
        // or place changes.
        EXPECT_TRUE(testsupport::contains(inset(testsupport::worldBox(ranking->getPopup()), kBorderAndGap),
                                          drawnBox(crown, load("res/icon_ranking.png"))));
        testsupport::keepPicture(capture(), "rankings-" + std::to_string(language));
    }
}

}  // namespace
