// The packaged content: every file the game asks for is there, the catalogue agrees with the
// banks and charts, every bank loads with the cues the game plays, the charts can be played
// with two thumbs and their notes fall on the sounds of the music.
#include <gtest/gtest.h>
#include <picojson.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ContentPaths.h"
#include "ProgramRun.h"

namespace fs = std::filesystem;
using contenttest::assetsDir;

namespace {

// Binary mode keeps the bytes as they are, which the PNG header check and the picture comparison
// need. A file that cannot be opened gives an empty string, so callers see it as missing content.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads and parses the file anew on each call. A parse error fails the running test but still
// returns the value, so callers that go on must be ready for something that is not an object.
picojson::value catalogue() {
    picojson::value v;
    const std::string err = picojson::parse(v, readFile(assetsDir() + "catalogue.json"));
    EXPECT_TRUE(err.empty()) << err;
    return v;
}

std::vector<int> songIds() {
    std::vector<int> ids;
    const picojson::value c = catalogue();
    // The object check has to come first, because picojson treats get with a key on a value that
    // is not an object as an error. A broken catalogue gives an empty list, and loops over the
    // songs then run zero times.
    if (!c.is<picojson::object>() || !c.get("songs").is<picojson::array>()) {
        return ids;
    }
    for (const auto& s : c.get("songs").get<picojson::array>()) {
        ids.push_back(static_cast<int>(s.get("id").get<double>()));
    }
    return ids;
}

// Width and height of a PNG from its header, {0, 0} when it is not one.
std::array<int, 2> pngSize(const std::string& path) {
    // In a PNG the 8 signature bytes, the chunk length and the chunk name fill the first 16 bytes;
    // width and height follow at 16 and 20. The size test comes before the indexing, since a
    // shorter file gives a shorter string.
    const std::string head = readFile(path).substr(0, 24);
    if (head.size() < 24 || head.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    // PNG numbers have their highest byte first. The casts matter where char is signed: 640 is
    // stored as 00 00 02 80, and 80 would otherwise become -128 and spoil the sum 2 * 256 + 128.
    auto be32 = [&](int at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    };
    return {be32(16), be32(20)};
}

// Every name the screens ask for, with the numbered series written out.
std::vector<std::string> requiredFiles(const std::vector<int>& songs) {
    std::vector<std::string> f = {
        "fonts/NotoSans.ttf", "sound/SoundGame.acf", "sound/se.acb", "sound/se.awb", "game/bg/bg.ssbp",
        "catalogue.json",
        // play field
        "game/background_game01.png", "game/bar.png", "game/button_pause.png", "game/effect_lane.png",
        "game/lane.png", "game/judgment01.png", "game/judgment02.png", "game/judgment03.png",
        "game/time01.png", "game/time02.png", "game/time03.png", "game/groove01.png", "game/groove02.png",
        "game/groove03.png", "game/groove04.png", "game/groove05.png", "game/c_allperfect.png",
        "game/c_clear.png", "game/c_failed.png", "game/c_fullchain.png", "game/judge/perfect.png",
        "game/judge/great.png", "game/judge/good.png", "game/judge/miss.png",
        // screens
        "res/80.png", "res/background_entrance.jpg", "res/background_listen.jpg", "res/background_others.jpg",
        "res/background_play.jpg", "res/background_result.png", "res/background_title.jpg",
        "res/board_common01.png", "res/board_common01_on.png", "res/board_common02.png",
        "res/board_common03.png", "res/board_common03_on.png", "res/board_result01.png",
        "res/board_result02.png", "res/board_result03.png", "res/button_back.png", "res/button_cancel.png",
        "res/button_common.png", "res/button_link.png", "res/button_play.png", "res/button_ranking.png",
        "res/button_stop.png", "res/button_triangle.png", "res/character_listen.png", "res/character_new.png",
        "res/character_others.png", "res/character_play.png", "res/character_result.png",
        "res/footer_common.png", "res/header_common.png", "res/icon_comingsoon.png", "res/icon_ranking.png",
        "res/navigation_listen_off.png", "res/navigation_listen_on.png", "res/navigation_others_off.png",
        "res/navigation_others_on.png", "res/navigation_play_off.png", "res/navigation_play_on.png",
        "res/popup_common01.png", "res/popup_common02.png", "res/popup_enterusername.png",
        "res/popup_ranking.png", "res/popup_select.png", "res/preloader01.png", "res/preloader02.png"};
    for (const char* lang : {"jpn", "eng"}) {
        // Pictures with text in them exist once per language, for example
        // res/jpn_character_pause.png and res/eng_character_pause.png.
        for (const char* t : {"changeusername", "credits", "enterusername", "pause", "rateourapp", "settings",
                              "userinfo", "velnarimusic"}) {
            f.push_back(std::string("res/") + lang + "_character_" + t + ".png");
        }
        f.push_back(std::string("res/how/") + lang + "_character_howtoplay.png");
    }
    // Notes: tap, flick (turned for the four directions), hold start, release, flick release, hold bar.
    for (int k : {1, 2, 6, 7, 8, 9}) {
        f.push_back("game/" + std::to_string(k) + ".png");
    }
    for (int n = 0; n <= 9; ++n) {
        f.push_back("game/judge/" + std::to_string(n) + ".png");
    }
    for (int n = 1; n <= 15; ++n) {
        f.push_back("game/clear/" + std::to_string(n) + ".png");
    }
    for (int e = 1; e <= 4; ++e) {
        for (int n = 1; n <= 7; ++n) {
            // Four effects of seven pictures give 28 names, from e1-1 to e4-7.
            f.push_back("game/effect/e" + std::to_string(e) + "-" + std::to_string(n) + ".png");
        }
    }
    for (int n = 1; n <= 11; ++n) {
        f.push_back("res/how/" + std::to_string(n) + ".png");
    }
    for (int n : {1, 2, 3, 5, 6}) {
        f.push_back("res/icon_" + std::to_string(n) + ".png");
    }
    for (int d = 1; d <= 3; ++d) {
        for (const char* s : {"s", "m", "l"}) {
            f.push_back("res/icon_dif" + std::to_string(d) + "_" + s + ".png");
        }
    }
    for (int r : {0, 3, 4, 5, 6, 7, 8}) {
        for (const char* s : {"s", "m", "l", "ls"}) {
            f.push_back("res/character/" + std::to_string(r) + "_" + s + ".png");
        }
    }
    // A song adds five files: for id 3 these are cue/3.acb, cue/3.awb and the charts note/3-1.bms
    // to note/3-3.bms.
    for (int id : songs) {
        f.push_back("cue/" + std::to_string(id) + ".acb");
        f.push_back("cue/" + std::to_string(id) + ".awb");
        for (int d = 1; d <= 3; ++d) {
            f.push_back("note/" + std::to_string(id) + "-" + std::to_string(d) + ".bms");
        }
    }
    return f;
}

TEST(PackagedContent, HasEveryFileTheGameAsksFor) {
    const std::vector<int> songs = songIds();
    // Stops here when the catalogue is broken or too small; with an empty list the check below
    // would pass without having looked at one song.
    ASSERT_GE(songs.size(), 8u);
    for (const std::string& name : requiredFiles(songs)) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(assetsDir() + name));
        EXPECT_GT(fs::file_size(assetsDir() + name), 0u);
    }
    // Artist and artwork pictures of every catalogue record, small and full size.
    const picojson::value c = catalogue();
    for (const auto& a : c.get("artists").get<picojson::array>()) {
        const std::string id = std::to_string(static_cast<int>(a.get("id").get<double>()));
        EXPECT_TRUE(fs::exists(assetsDir() + "res/artist/" + id + ".png")) << id;
        EXPECT_TRUE(fs::exists(assetsDir() + "res/artist/" + id + "f.jpg")) << id;
    }
    for (const auto& s : c.get("songs").get<picojson::array>()) {
        // Artwork is named after the artist number and the picture number: grp 2 with art 3 needs
        // res/artwork/2_3.png and res/artwork/2_3f.jpg.
        const std::string art = std::to_string(static_cast<int>(s.get("grp").get<double>())) + "_" +
                                std::to_string(static_cast<int>(s.get("art").get<double>()));
        EXPECT_TRUE(fs::exists(assetsDir() + "res/artwork/" + art + ".png")) << art;
        EXPECT_TRUE(fs::exists(assetsDir() + "res/artwork/" + art + "f.jpg")) << art;
    }
}

TEST(PackagedContent, PicturesFitTheField) {
    struct Case {
        const char* name;
        int w, h;
    };
    // The hold bar is 2000 units at 100 percent: its length is (end − start) / 20 percent.
    // The groove gauge reaches its clear mark (80 percent) 239 units from its left end.
    for (const Case c : {Case{"game/9.png", 84, 2000},
                         {"game/groove03.png", 300, 10},
                         {"game/groove02.png", 60, 10},
                         {"game/lane.png", 118, 1136},
                         {"game/background_game01.png", 640, 1136},
                         {"game/judgment02.png", 640, 16},
                         {"res/header_common.png", 640, 96},
                         {"res/footer_common.png", 640, 96},
                         {"game/clear/1.png", 320, 320}}) {
        SCOPED_TRACE(c.name);
        const auto size = pngSize(assetsDir() + c.name);
        // A missing file or one that is not a PNG measures 0 by 0 and therefore fails here too.
        EXPECT_EQ(size[0], c.w);
        EXPECT_EQ(size[1], c.h);
    }
    // Lanes 123 apart must not overlap, nor notes.
    EXPECT_LE(pngSize(assetsDir() + "game/lane.png")[0], 123);
    EXPECT_LE(pngSize(assetsDir() + "game/1.png")[0], 130);
    // Every animation frame differs from the one before it.
    for (const std::string& series : {std::string("game/clear/%d.png"), std::string("game/effect/e1-%d.png"),
                                      std::string("game/effect/e2-%d.png"), std::string("res/how/%d.png")}) {
        // The number of pictures follows from the path: 15 for the clear animation, 11 for the
        // how-to-play pages and 7 for an effect. A series that grows must be changed here as well
        // as in requiredFiles.
        const int count = series.find("clear") != std::string::npos ? 15
                          : series.find("how") != std::string::npos ? 11
                                                                    : 7;
        for (int n = 2; n <= count; ++n) {
            char a[64], b[64];
            std::snprintf(a, sizeof a, series.c_str(), n - 1);
            std::snprintf(b, sizeof b, series.c_str(), n);
            // Compares the whole file contents, so a picture copied unchanged to the next number
            // fails.
            EXPECT_NE(readFile(assetsDir() + a), readFile(assetsDir() + b)) << b;
        }
    }
}

TEST(PackagedCatalogue, AgreesWithTheLimitsAndTheContent) {
    const picojson::value c = catalogue();
    ASSERT_TRUE(c.is<picojson::object>());
    std::set<int> artists;
    for (const auto& a : c.get("artists").get<picojson::array>()) {
        const int id = static_cast<int>(a.get("id").get<double>());
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 7);  // the artist limit
        for (const char* k : {"artist", "artist_e", "link"}) {
            EXPECT_TRUE(a.get(k).is<std::string>()) << k;
        }
        EXPECT_TRUE(a.get("release").is<double>());
        artists.insert(id);
    }
    EXPECT_EQ(artists.size(), 7u);  // as many as the artist list shows
    // The artist list is shown in "id" order from 1, row n being artist n.
    int expected = 1;
    for (int id : artists) {
        EXPECT_EQ(id, expected++);
    }
    std::set<int> ids;
    std::map<int, int> songsOfArtist;
    std::set<std::pair<int, int>> packsOfSongs;  // (artist, pack)
    for (const auto& s : c.get("songs").get<picojson::array>()) {
        const int id = static_cast<int>(s.get("id").get<double>());
        SCOPED_TRACE(id);
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 28);
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_TRUE(artists.count(static_cast<int>(s.get("grp").get<double>())));
        for (const char* k : {"title", "artist", "artist_e", "bpm"}) {
            EXPECT_TRUE(s.get(k).is<std::string>()) << k;
        }
        for (const char* k : {"art", "pack", "music", "release", "v1", "v2", "v3", "preview", "end"}) {
            EXPECT_TRUE(s.get(k).is<double>()) << k;
        }
        const double bpm = std::atof(s.get("bpm").get<std::string>().c_str());
        EXPECT_GE(bpm, 60);   // from the slowest ballad
        EXPECT_LE(bpm, 230);  // to the fastest run
        const int artist = static_cast<int>(s.get("grp").get<double>());
        ++songsOfArtist[artist];
        packsOfSongs.insert({artist, static_cast<int>(s.get("pack").get<double>())});
        EXPECT_LT(s.get("v1").get<double>(), s.get("v2").get<double>());
        EXPECT_LT(s.get("v2").get<double>(), s.get("v3").get<double>());
    }
    // Every id the selection lists admit, four songs by each artist.
    EXPECT_EQ(ids.size(), 28u);
    for (int id : artists) {
        EXPECT_EQ(songsOfArtist[id], 4) << "artist " << id;
    }
    std::set<int> packIds;
    for (const auto& p : c.get("packs").get<picojson::array>()) {
        const int artist = static_cast<int>(p.get("grp").get<double>());
        EXPECT_TRUE(artists.count(artist));
        EXPECT_TRUE(packIds.insert(static_cast<int>(p.get("id").get<double>())).second);
        EXPECT_TRUE(p.get("detail").is<std::string>());
        EXPECT_TRUE(p.get("detail_e").is<std::string>());
        packsOfSongs.erase({artist, static_cast<int>(p.get("pack").get<double>())});
    }
    for (const auto& [artist, pack] : packsOfSongs) {
        ADD_FAILURE() << "no pack record for pack " << pack << " of artist " << artist;
    }
    const auto& version = c.get("version").get<picojson::array>();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(version.back().get("android").get<double>(), 4);  // this build's app version
}

// ---------------------------------------------------------------- banks

std::string bankTool() {
    return contenttest::binaryDir() + "/tools/bank/velnari-bank";
}

// What the tests need to know of one cue: its length in milliseconds and whether it repeats.
struct BankCue {
    double lengthMs = 0;
    bool loop = false;
};

// Asks the bank tool for a description of the two files in JSON and turns it into a map from cue
// id to length and loop flag. On failure the test is marked as failed and the map stays empty, so
// callers check count before they use at.
std::map<int, BankCue> bankCues(const std::string& acb, const std::string& awb) {
    // Error output is joined to the normal output, so the tool's own message appears in the
    // failure text.
    const testsupport::ProgramRun ran =
        testsupport::runProgram(bankTool() + " info " + acb + " " + awb + " 2>&1");
    const std::string& out = ran.output;
    const int status = ran.status;
    EXPECT_EQ(status, 0) << out;
    picojson::value v;
    std::map<int, BankCue> cues;
    // parse returns an error text that is empty on success, so the left side catches output that
    // is not JSON. Only after that is it sensible to look for the cue list.
    if (!picojson::parse(v, out).empty() || !v.get("cues").is<picojson::array>()) {
        ADD_FAILURE() << out;
        return cues;
    }
    for (const auto& c : v.get("cues").get<picojson::array>()) {
        // A loop entry that is absent or not a boolean counts as a cue that plays once.
        cues[static_cast<int>(c.get("id").get<double>())] = {
            c.get("lengthMs").get<double>(), c.get("loop").is<bool>() && c.get("loop").get<bool>()};
    }
    return cues;
}

TEST(PackagedBanks, HoldEveryCueTheGamePlays) {
    if (!fs::exists(bankTool())) {
        GTEST_SKIP() << "velnari-bank is not built";
    }
    const auto se = bankCues(assetsDir() + "sound/se.acb", assetsDir() + "sound/se.awb");
    for (int cue : {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102}) {
        SCOPED_TRACE(cue);
        // Has to be an ASSERT: at throws for an id that is not in the map.
        ASSERT_TRUE(se.count(cue));
        EXPECT_GT(se.at(cue).lengthMs, 0);
        // The menu and title music play until a screen stops them; everything else plays once.
        EXPECT_EQ(se.at(cue).loop, cue == 8 || cue == 9);
    }
    // Touch sounds are short enough to sit on a note; the music loops are long.
    for (int cue : {100, 101, 102}) {
        EXPECT_LE(se.at(cue).lengthMs, 200);
    }
    EXPECT_GE(se.at(8).lengthMs, 10000);
    EXPECT_GE(se.at(9).lengthMs, 10000);

    const picojson::value c = catalogue();
    for (const auto& s : c.get("songs").get<picojson::array>()) {
        const std::string id = std::to_string(static_cast<int>(s.get("id").get<double>()));
        SCOPED_TRACE(id);
        const auto cues = bankCues(assetsDir() + "cue/" + id + ".acb", assetsDir() + "cue/" + id + ".awb");
        // The music of a song is cue 0 of its own bank.
        ASSERT_TRUE(cues.count(0));
        EXPECT_GE(cues.at(0).lengthMs, 60000);
        EXPECT_LE(cues.at(0).lengthMs, 152000);
        // The catalogue repeats the song length as "end", in milliseconds; the two may differ by
        // at most 100 ms.
        EXPECT_NEAR(cues.at(0).lengthMs, s.get("end").get<double>(), 100);
        EXPECT_FALSE(cues.at(0).loop) << "the play ends when its song does";
    }
}

// Interleaved samples of a sound file and its channel count.
std::vector<float> decode(const std::string& path, int& channels, int& rate) {
    SF_INFO info{};
    // The smart pointer closes the file on each way out of the function and does not call sf_close
    // on a null handle.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    // When the file cannot be opened, channels and rate keep the caller's values, so callers start
    // them at 0 and look at the returned samples first.
    if (!file) {
        ADD_FAILURE() << "cannot decode " << path;
        return {};
    }
    // A frame holds one sample per channel, so the buffer needs frames times channels values,
    // while sf_readf_float counts in frames.
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(file.get(), samples.data(), info.frames);
    channels = info.channels;
    rate = info.samplerate;
    return samples;
}

// Root mean square of the samples from `from` up to but not including `to`, over all channels
// together. The range must not be empty, as its length is the divisor.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The menu and title music run from their end straight into their start: no step in the wave at
// the seam, and no silence before it.
TEST(PackagedMusic, MenuAndTitleMusicLoopWithoutAClick) {
    for (int cue : {8, 9}) {
        SCOPED_TRACE(cue);
        int channels = 0, rate = 0;
        const auto x = decode(contenttest::sourceDir() + "/content/audio/se-" + std::to_string(cue) + ".ogg",
                              channels, rate);
        // Requires more than ten seconds of sound. After a failed decode both sides are 0 and the
        // strict comparison still fails, which ends the test before x is indexed.
        ASSERT_GT(x.size(), static_cast<std::size_t>(rate * channels * 10));
        std::vector<float> steps;
        // Samples are interleaved, so the previous sample of the same channel lies `channels`
        // places back; starting there keeps the index from going below 0.
        for (std::size_t i = channels; i < x.size(); ++i) {
            steps.push_back(std::fabs(x[i] - x[i - channels]));
        }
        // Finds the step that 99.9 percent of the steps do not exceed, without sorting them all:
        // of 1,000,000 steps it is the one at index 999,000. Taking the largest step instead would
        // let a single hard attack in the music excuse a click.
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
        const float usual = steps[steps.size() * 999 / 1000];
        for (int c = 0; c < channels; ++c) {
            // On repeat, the first sample of a channel follows its last one, so this difference is
            // the step heard at the seam.
            EXPECT_LE(std::fabs(x[c] - x[x.size() - channels + c]), usual);
        }
        // The end still sounds (no fade to silence before the seam).
        const std::size_t window = static_cast<std::size_t>(rate / 20) * channels;  // 50 ms
        EXPECT_GT(rms(x, x.size() - window, x.size()), 0.05 * rms(x, 0, x.size()));
    }
}

TEST(PackagedBanks, AudioSettingsAttachTheNormalBus) {
    const std::string acf = readFile(assetsDir() + "sound/SoundGame.acf");
    EXPECT_NE(acf.find("version 1"), std::string::npos);
    // The space after the name makes sure that it ends there; a longer name that merely begins
    // with normal does not match.
    EXPECT_NE(acf.find("dsp_bus_setting normal "), std::string::npos);
}

// ---------------------------------------------------------------- charts

// A chart as a player meets it, read here on its own so that the check does not lean on the code
// it checks: bar lengths, tempo changes and notes with their times in seconds.
struct ChartNote {
    double time;
    int lane;
    int kind;        // 1 tap, 2-5 flicks, 6 hold start, 7 hold end
    int endFlick;    // for a hold end: the flick kind 2-5 it ends with, else 0
    double endTime;  // for a hold start: the time of its end
};

// The notes are in order of time. The tempo is the one from the header line; changes during the
// song show up in the note times but not here.
struct Chart {
    std::vector<ChartNote> notes;
    double bpm = 0;
};

// Works in three steps: it collects the raw events from the lines, walks the bars to find when
// each one starts, then gives the events their times and joins hold starts to their ends. The
// times can only be worked out after reading everything, because bar lengths and tempo changes may
// stand anywhere in the file.
Chart readChart(const std::string& path) {
    std::istringstream in(readFile(path));
    std::string line;
    // Applies when the chart has no header line with a tempo.
    double bpm = 130;
    std::map<int, double> defs;
    std::map<int, double> barLength;                              // bar -> fraction of 4/4
    std::map<int, std::vector<std::pair<double, double>>> tempo;  // bar -> (position, bpm)
    struct Raw {
        int bar;
        double pos;
        int channel;
        int value;
    };
    std::vector<Raw> raws;
    int lastBar = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("#BPM ", 0) == 0) {
            bpm = std::atof(line.c_str() + 5);
        } else if (line.rfind("#BPM", 0) == 0 && line.size() > 7 && line[6] == ' ') {
            // A numbered tempo has a two-digit hexadecimal id directly after the word: "#BPM0A
            // 174" stores 174 under 10. The header form has a space there and is handled by the
            // branch before.
            defs[std::stoi(line.substr(4, 2), nullptr, 16)] = std::atof(line.c_str() + 7);
        } else if (line.size() > 7 && line[0] == '#' && std::isdigit(static_cast<unsigned char>(line[1])) &&
                   line[6] == ':') {
            // Three digits of bar, two of channel, a colon, then the data: "#00211:0100" is bar 2,
            // channel 11, data 0100.
            const int bar = std::stoi(line.substr(1, 3)), channel = std::stoi(line.substr(4, 2));
            const std::string value = line.substr(7);
            lastBar = std::max(lastBar, bar);
            // This channel holds one decimal number, not pairs of digits, so it must be taken out
            // before the data is split. A value of 0.75 makes a bar of three beats.
            if (channel == 2) {
                barLength[bar] = std::atof(value.c_str());
                continue;
            }
            // The pairs divide the bar evenly: "00010000" has four, and the 01 at index 1 falls at
            // 1 / 4 = 0.25 of the bar. A pair of 00 is just a gap.
            const int n = static_cast<int>(value.size() / 2);
            for (int k = 0; k < n; ++k) {
                const int v = std::stoi(value.substr(2 * k, 2), nullptr, 16);
                if (v == 0) {
                    continue;
                }
                const double pos = static_cast<double>(k) / n;
                if (channel == 3) {
                    // Here the pair is the tempo itself in hexadecimal, so 80 means 128 beats a
                    // minute. Tempos that do not fit this form go through the numbered
                    // definitions.
                    tempo[bar].push_back({pos, static_cast<double>(v)});
                } else if (channel == 8) {
                    // at throws for an unknown number, so a definition has to stand above the line
                    // that uses it.
                    tempo[bar].push_back({pos, defs.at(v)});
                } else {
                    raws.push_back({bar, pos, channel, v});
                }
            }
        }
    }
    // Seconds at (bar, position), walking the bars and the tempo changes in order.
    std::map<int, double> barStart;
    // Time 0 is the start of bar 1. The tempo `now` is carried from bar to bar, so a change stays
    // in force until the next one.
    double t = 0, now = bpm;
    std::map<int, std::vector<std::pair<double, double>>> tempoAt;  // bar -> (pos, bpm) in order
    for (int bar = 1; bar <= lastBar + 1; ++bar) {
        barStart[bar] = t;
        const double beats = 4 * (barLength.count(bar) ? barLength[bar] : 1.0);
        auto changes = tempo[bar];
        std::sort(changes.begin(), changes.end());
        double pos = 0;
        // Gives the bar an entry at position 0 even when its tempo does not change; timeOf relies
        // on finding a first entry.
        tempoAt[bar].push_back({0, now});
        for (const auto& [p, b] : changes) {
            // Adds the stretch up to this change at the old tempo, then switches. In a bar of four
            // beats that starts at 120 and changes to 60 half-way, this adds 0.5 * 4 * 60 / 120 =
            // 1 s, and the rest after the loop adds 2 s.
            t += (p - pos) * beats * 60 / now;
            pos = p;
            now = b;
            tempoAt[bar].push_back({p, b});
        }
        t += (1 - pos) * beats * 60 / now;
    }
    // Repeats the walk inside one bar, but stops at the wanted position. In the bar of the example
    // above, position 0.75 lies 1 s + 0.25 * 4 * 60 / 60 = 2 s after the start of the bar.
    auto timeOf = [&](int bar, double pos) {
        const double beats = 4 * (barLength.count(bar) ? barLength[bar] : 1.0);
        double s = barStart[bar], at = 0, b = tempoAt[bar].front().second;
        for (const auto& [p, next] : tempoAt[bar]) {
            if (p > pos) {
                break;
            }
            s += (p - at) * beats * 60 / b;
            at = p;
            b = next;
        }
        return s + (pos - at) * beats * 60 / b;
    };
    Chart chart;
    chart.bpm = bpm;
    // Lines are grouped by bar and channel, not by time. The hold pairing below takes the first
    // event it meets as the start, so the events must be in playing order by then.
    std::sort(raws.begin(), raws.end(),
              [](const Raw& a, const Raw& b) { return a.bar != b.bar ? a.bar < b.bar : a.pos < b.pos; });
    std::map<std::pair<int, int>, std::size_t> openHold;  // (lane, pairNo) -> index of its start
    for (const Raw& r : raws) {
        const double time = timeOf(r.bar, r.pos);
        if (r.channel >= 11 && r.channel <= 15) {
            // Channels 11 to 15 are lanes 1 to 5, and the pair is the kind of note.
            chart.notes.push_back({time, r.channel - 10, r.value, 0, 0});
        } else if (r.channel >= 51 && r.channel <= 55) {
            // Holds use channels 51 to 55 for the lanes, and the pair ties start and end together.
            // The first event with a given lane and pair opens a hold and the next one closes it;
            // erasing the entry lets the same pair be used again later.
            const auto key = std::make_pair(r.channel - 50, r.value);
            if (auto it = openHold.find(key); it != openHold.end()) {
                // The map keeps an index because push_back may move the notes in memory. The index
                // stays right as the notes are sorted only after the last hold is closed.
                chart.notes[it->second].endTime = time;
                // The pair that closes a hold also tells how it ends: 03 in channel 53 is an end
                // in lane 3 with flick 3, while 01 is a plain release.
                chart.notes.push_back({time, key.first, 7, r.value >= 2 && r.value <= 5 ? r.value : 0, 0});
                openHold.erase(it);
            } else {
                openHold[key] = chart.notes.size();
                chart.notes.push_back({time, key.first, 6, 0, 0});
            }
        } else {
            // An event in a channel this reader does not know fails the test instead of being
            // dropped silently.
            ADD_FAILURE() << path << ": channel " << r.channel;
        }
    }
    EXPECT_TRUE(openHold.empty()) << path << ": a hold without its end";
    std::stable_sort(chart.notes.begin(), chart.notes.end(),
                     [](const ChartNote& a, const ChartNote& b) { return a.time < b.time; });
    return chart;
}

std::string chartPath(int song, int difficulty) {
    return assetsDir() + "note/" + std::to_string(song) + "-" + std::to_string(difficulty) + ".bms";
}

// Largest number of notes within any one second, hold ends included. The window moves along the
// sorted notes: with times 0, 0.5, 0.9 and 1.0 the last note pushes out the first, since they are
// a full second apart, and the result is 3.
double peakPerSecond(const Chart& c) {
    std::size_t best = 0, j = 0;
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
        while (c.notes[i].time - c.notes[j].time >= 1.0) {
            ++j;
        }
        best = std::max(best, i - j + 1);
    }
    return static_cast<double>(best);
}

TEST(PackagedCharts, CanBePlayedWithTwoThumbs) {
    for (int song : songIds()) {
        for (int d = 1; d <= 3; ++d) {
            SCOPED_TRACE(chartPath(song, d));
            const Chart chart = readChart(chartPath(song, d));
            ASSERT_FALSE(chart.notes.empty());
            std::vector<std::pair<double, int>> holds;  // (end time, lane) of the holds held now
            for (std::size_t i = 0; i < chart.notes.size(); ++i) {
                const ChartNote& n = chart.notes[i];
                // Notes that begin at the same moment, hold ends aside (those fingers lift).
                int together = 0;
                for (const ChartNote& m : chart.notes) {
                    if (std::fabs(m.time - n.time) < 1e-6 && m.kind != 7) {
                        ++together;
                    }
                }
                holds.erase(std::remove_if(holds.begin(), holds.end(),
                                           [&](const auto& h) { return h.first <= n.time + 1e-6; }),
                            holds.end());
                if (n.kind == 7) {
                    continue;
                }
                EXPECT_LE(together + static_cast<int>(holds.size()), 2) << "at " << n.time << " s";
                for (const auto& h : holds) {
                    EXPECT_NE(h.second, n.lane) << "a note under a held finger at " << n.time;
                    // The free thumb stays on its own side of the held one: no crossing over.
                    if (h.second < 3) {
                        EXPECT_GT(n.lane, h.second) << "a crossing over a held left thumb at " << n.time;
                    } else if (h.second > 3) {
                        EXPECT_LT(n.lane, h.second) << "a crossing over a held right thumb at " << n.time;
                    }
                }
                if (d == 1) {
                    // Easy is played with one finger: one note at a time, none while it holds.
                    EXPECT_EQ(together, 1) << "a chord on Easy at " << n.time;
                    EXPECT_TRUE(holds.empty()) << "a note during a hold on Easy at " << n.time;
                }
                if (n.kind == 6) {
                    holds.push_back({n.endTime, n.lane});
                }
                // A thumb needs a moment before it taps the same lane again.
                for (std::size_t j = i + 1; j < chart.notes.size() && chart.notes[j].time < n.time + 0.25;
                     ++j) {
                    if (chart.notes[j].kind != 7) {
                        EXPECT_NE(chart.notes[j].lane, n.lane) << "lane " << n.lane << " at " << n.time;
                    }
                }
            }
        }
    }
}

constexpr int kHoldEndingInAFlick = 20;  // kinds of note beyond the chart's own, for the count
constexpr int kChordOfTwo = 21;

TEST(PackagedCharts, DensityRisesFromEasyToHardAndUsesEveryKind) {
    std::set<int> kindsOfHard;
    for (int song : songIds()) {
        SCOPED_TRACE(song);
        double mean[4] = {};
        double length = 0;
        for (int d = 1; d <= 3; ++d) {
            const Chart chart = readChart(chartPath(song, d));
            length = std::max(length, chart.notes.back().time);
            // Over the notes' own span: a long opening without notes makes no chart easier.
            mean[d] = chart.notes.size() / (chart.notes.back().time - chart.notes.front().time);
            if (d == 1) {
                EXPECT_GE(mean[1], 0.8);
                EXPECT_LE(peakPerSecond(chart), 4);
            }
            if (d == 3) {
                EXPECT_LE(peakPerSecond(chart), 9);
                for (const ChartNote& n : chart.notes) {
                    kindsOfHard.insert(n.kind == 7 && n.endFlick ? 10 + n.endFlick : n.kind);
                }
            }
            std::set<int> kinds;
            for (std::size_t i = 0; i < chart.notes.size(); ++i) {
                const ChartNote& n = chart.notes[i];
                kinds.insert(n.kind == 7 && n.endFlick ? kHoldEndingInAFlick : n.kind);
                if (n.kind != 7 && i + 1 < chart.notes.size() && chart.notes[i + 1].kind != 7 &&
                    std::fabs(chart.notes[i + 1].time - n.time) < 1e-6) {
                    kinds.insert(kChordOfTwo);
                }
            }
            EXPECT_TRUE(kinds.count(1) && kinds.count(6)) << "taps and holds at difficulty " << d;
            if (d >= 2) {
                // From Normal up every chart has every kind of note.
                for (int k : {1, 2, 3, 4, 5, 6, 7, kHoldEndingInAFlick, kChordOfTwo}) {
                    EXPECT_TRUE(kinds.count(k)) << "kind " << k << " at difficulty " << d;
                }
            }
        }
        EXPECT_LT(mean[1], mean[2]);
        EXPECT_LT(mean[2], mean[3]);
        EXPECT_GE(length, 55);
        EXPECT_LE(length, 150);
    }
    // Taps, the four flicks, holds, releases and holds that end in a flick.
    for (int k : {1, 2, 3, 4, 5, 6, 7}) {
        EXPECT_TRUE(kindsOfHard.count(k)) << "kind " << k;
    }
    EXPECT_TRUE(kindsOfHard.count(12) || kindsOfHard.count(13) || kindsOfHard.count(14) ||
                kindsOfHard.count(15));
}

// The chart tool, wherever its folder under tools/ is; "" when it is not built.
std::string chartTool() {
    // With an error code the iterator does not throw when the tools folder is missing; the loop
    // then ends at once and the result is the empty string.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(contenttest::binaryDir() + "/tools", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == "velnari-chart" && it->is_regular_file()) {
            return it->path().string();
        }
    }
    return "";
}

TEST(PackagedCharts, PassTheChartCheck) {
    const std::string tool = chartTool();
    if (tool.empty()) {
        GTEST_SKIP() << "velnari-chart is not built";
    }
    std::string files;
    for (int song : songIds()) {
        for (int d = 1; d <= 3; ++d) {
            // The charts go to the tool in a single run; the leading space separates them from the
            // word before.
            files += " " + chartPath(song, d);
        }
    }
    const testsupport::ProgramRun ran = testsupport::runProgram(tool + " check" + files + " 2>&1");
    const std::string& out = ran.output;
    const int status = ran.status;
    EXPECT_EQ(status, 0) << out;
    // The exit status alone is not relied on: a run that ends with 0 but prints an error or a
    // warning fails too.
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

// The game's own clock puts every note where this reading of the chart (and so the music) has it,
// and the catalogue counts the notes as the game does.
TEST(PackagedCharts, TheGameTimesTheNotesAsTheMusicDoes) {
    const std::string tool = chartTool();
    if (tool.empty()) {
        GTEST_SKIP() << "velnari-chart is not built";
    }
    std::map<int, picojson::array> counted;  // song id -> its catalogue "note_counts"
    const picojson::value c = catalogue();
    for (const auto& s : c.get("songs").get<picojson::array>()) {
        ASSERT_TRUE(s.get("note_counts").is<picojson::array>());
        counted[static_cast<int>(s.get("id").get<double>())] = s.get("note_counts").get<picojson::array>();
    }
    for (int song : songIds()) {
        ASSERT_EQ(counted[song].size(), 3u);
        for (int d = 1; d <= 3; ++d) {
            SCOPED_TRACE(chartPath(song, d));
            const testsupport::ProgramRun ran =
                testsupport::runProgram(tool + " inspect " + chartPath(song, d) + " 2>&1");
            const std::string& out = ran.output;
            const int status = ran.status;
            ASSERT_EQ(status, 0) << out;
            picojson::value v;
            ASSERT_TRUE(picojson::parse(v, out).empty());
            std::vector<double> game;
            for (const auto& n : v.get("notes").get<picojson::array>()) {
                game.push_back(n.get("timeMs").get<double>());
            }
            std::sort(game.begin(), game.end());
            const Chart chart = readChart(chartPath(song, d));
            ASSERT_EQ(game.size(), chart.notes.size());
            EXPECT_EQ(v.get("noteCount").get<double>(), static_cast<double>(chart.notes.size()));
            EXPECT_EQ(counted[song][d - 1].get<double>(), static_cast<double>(chart.notes.size()));
            for (std::size_t i = 0; i < game.size(); ++i) {
                EXPECT_NEAR(game[i], chart.notes[i].time * 1000, 1.0) << i;
            }
        }
    }
}

// ---------------------------------------------------------------- charts against the music

// The rise of loudness at every millisecond of a song: how much louder it is over the next 10 ms
// than over the 20 ms before, in decibels, 0 where it falls.
std::vector<float> loudnessRise(const std::string& path, double& seconds) {
    int channels = 0, rate = 0;
    const std::vector<float> samples = decode(path, channels, rate);
    if (samples.empty() || channels < 1) {
        return {};
    }
    const std::size_t frames = samples.size() / channels;
    const double perMs = rate / 1000.0;
    seconds = static_cast<double>(frames) / rate;
    // With one entry more than there are frames, the energy between frames a and b is energy[b] -
    // energy[a], so each window below costs two lookups however long it is.
    std::vector<double> energy(frames + 1, 0.0);  // running sum of the squared mono signal
    for (std::size_t i = 0; i < frames; ++i) {
        float mono = 0;
        for (int c = 0; c < channels; ++c) {
            // The channels are added and not averaged; the scale cancels out later, where only a
            // ratio of two energies is used.
            mono += samples[i * channels + c];
        }
        energy[i + 1] = energy[i] + static_cast<double>(mono) * mono;
    }
    std::vector<float> rise(static_cast<std::size_t>(seconds * 1000), 0.0f);
    // Keeps both windows inside the song: 20 ms must lie before t and 10 ms after it. These edges
    // keep their 0.
    for (std::size_t t = 20; t + 11 < rise.size(); ++t) {
        const auto at = [&](double ms) { return energy[static_cast<std::size_t>(ms * perMs)]; };
        // Dividing by the window length makes the 10 ms and the 20 ms window comparable. The tiny
        // addend prevents a division by zero and the logarithm of zero in digital silence.
        const double after = (at(t + 10.0) - at(t)) / 10 + 1e-12;
        const double before = (at(t) - at(t - 20.0)) / 20 + 1e-12;
        // A hundredfold energy gives 10 * log10(100) = 20 dB; equal or falling energy gives 0.
        rise[t] = static_cast<float>(std::max(0.0, 10 * std::log10(after / before)));
    }
    return rise;
}

// How strongly the music starts a sound at the notes (hold ends aside: a finger lifts there),
// with every note moved by `shiftMs`: the mean of the largest rise within 5 ms of each note.
double onsetScore(const Chart& chart, const std::vector<float>& rise, int shiftMs) {
    double sum = 0;
    int count = 0;
    for (const ChartNote& n : chart.notes) {
        if (n.kind == 7) {
            continue;
        }
        // A note at 1.234 s without a shift looks at the milliseconds 1229 to 1239. Those outside
        // the song are skipped, but the note still counts in the mean.
        const long t = std::lround(n.time * 1000) + shiftMs;
        float best = 0;
        for (long k = t - 5; k <= t + 5; ++k) {
            if (k >= 0 && k < static_cast<long>(rise.size())) {
                best = std::max(best, rise[k]);
            }
        }
        sum += best;
        ++count;
    }
    return count ? sum / count : 0;
}

TEST(PackagedCharts, NotesFallOnTheMusic) {
    for (int song : songIds()) {
        double seconds = 0;
        // Measures the source recording of the song, not the packed bank.
        const auto rise = loudnessRise(
            contenttest::sourceDir() + "/content/audio/song" + std::to_string(song) + ".ogg", seconds);
        ASSERT_FALSE(rise.empty());
        for (int d = 1; d <= 3; ++d) {
            SCOPED_TRACE(chartPath(song, d));
            const Chart chart = readChart(chartPath(song, d));
            // The last note has to come before the recording ends.
            EXPECT_LT(chart.notes.back().time, seconds);
            // The notes meet the sounds best when they are not moved at all, give or take the
            // attack of the instruments (a few milliseconds, the flute's a little more).
            int bestShift = 0;
            double best = -1;
            for (int shift = -60; shift <= 60; shift += 2) {
                const double score = onsetScore(chart, rise, shift);
                // Scores are at least 0, so the start value of -1 lets the first shift in. Of
                // several equal scores the earliest shift is kept.
                if (score > best) {
                    best = score, bestShift = shift;
                }
            }
            EXPECT_GE(bestShift, -4);
            EXPECT_LE(bestShift, 12);
            // Half a sixteenth off, between the steps of the music, they meet far fewer sounds.
            const int half = static_cast<int>(std::lround(7500 / chart.bpm));
            const double onTime = onsetScore(chart, rise, 0);
            // Being on time must score at least half as much again as being off in either
            // direction, which a chart with no relation to the music would hardly reach.
            EXPECT_GT(onTime, 1.5 * onsetScore(chart, rise, half));
            EXPECT_GT(onTime, 1.5 * onsetScore(chart, rise, -half));
        }
    }
}

}  // namespace
