/*
 * Holds the game's shared static helpers for random values, chart text, artwork paths, data-folder
 * messages and the identity fields of requests. Random values take two paths: getRand() reseeds
 * one shared generator and draws from it, while createRandomString() takes its bytes straight from
 * the kernel and leaves that generator alone. Two file-level flags change later calls and are not
 * cleared again here: one silences data-folder messages, the other stops reseeding, so each has to
 * be set before the calls it should affect. Chart text goes from a size-limited read through
 * splitLine() to a list of lines.
 */
#include "shared/Vornix.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/FileRead.h"
#include "engine/FileUtils.h"
#include "rules/PlaySettings.h"
#include "rules/ScoreRules.h"
#include "shared/BridgeData.h"
#include "shared/SaveFile.h"

namespace {

// Fills the buffer from the kernel's secure source; false if it cannot.
bool secureBytes(void* buffer, size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < size) {
        // One call may give fewer bytes than asked, or be interrupted by a signal before giving
        // any, so the loop goes on from what is already filled.
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool Vornix::checkMusic(int songId) {
    return songId >= 1 && songId <= kLastSong;
}

namespace {
// Set only by dataFolderCannotBeWritten(). Saying a problem does not set it, so until then each
// message is printed.
bool dataFolderSaid = false;
}

void Vornix::sayDataFolderProblem(const std::string& message) {
    if (!dataFolderSaid) {
        std::fprintf(stderr, "velnari: %s\n", message.c_str());
    }
}

void Vornix::dataFolderCannotBeWritten() {
    dataFolderSaid = true;
}

std::string Vornix::largeArtworkPath(int group, int art) {
    char path[64];
    // The format is %i followed by a plain letter f: group 3 and art 12 give
    // "res/artwork/3_12f.png".
    std::snprintf(path, sizeof path, "res/artwork/%i_%if.png", group, art);
    if (engine::FileUtils::instance().exists(path)) {
        return path;
    }
    // This name is returned without a look at the disk, so the caller may get a path to a file
    // that does not exist.
    std::snprintf(path, sizeof path, "res/artwork/%i_%if.jpg", group, art);
    return path;
}

void Vornix::createFolder(const std::string& name) {
    engine::FileUtils& files = engine::FileUtils::instance();
    const std::string path = files.writablePath() + name;
    if (!files.exists(path)) {
        files.createDirectory(path);
    }
}

std::mt19937& Vornix::sharedGenerator() {
    static std::mt19937 generator;
    return generator;
}

namespace {
bool fixedSeed = false;
}

void Vornix::useFixedSeed(uint32_t seed) {
    fixedSeed = true;
    sharedGenerator().seed(seed);
}

void Vornix::initRand() {
    if (fixedSeed) {
        // getRand() comes through here before each draw; returning early lets the fixed sequence
        // run on instead of starting again.
        return;
    }
    uint32_t seed = 0;
    if (!secureBytes(&seed, sizeof seed)) {
        // Only the play field's colour comes from this generator: a clock seed is good enough.
        seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    sharedGenerator().seed(seed);
}

int Vornix::getRand(int min, int max) {
    initRand();
    // uniform_int_distribution requires min <= max; reversed bounds would be undefined behaviour.
    if (min > max) {
        std::swap(min, max);
    }
    return std::uniform_int_distribution<int>(min, max)(sharedGenerator());
}

std::string Vornix::createRandomString(int count) {
    if (count <= 0) {
        return {};
    }
    constexpr unsigned kAlphabetSize = 62;
    // Bytes of 248 and more are thrown away so that every character is equally likely.
    constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;
    std::string result;
    result.reserve(static_cast<size_t>(count));
    unsigned char block[64];
    while (result.size() < static_cast<size_t>(count)) {
        if (!secureBytes(block, sizeof block)) {
            return {};
        }
        for (unsigned char byte : block) {
            if (byte >= kLimit) {
                continue;
            }
            // 256 is 4 * 62 + 8, so without the limit the first eight letters would have five byte
            // values each and the rest four.
            result.push_back(kRandomAlphabet[byte % kAlphabetSize]);
            if (result.size() == static_cast<size_t>(count)) {
                break;
            }
        }
    }
    return result;
}

bool Vornix::readChartFile(const std::string& fullPath, std::string& text, std::string& reason) {
    return engine::readRegularFile(fullPath, kMaxChartBytes, text, &reason) == engine::FileRead::Read;
}

engine::VariantList Vornix::readBMS(const std::string& path) {
    // Bounded like every chart read: a device or a huge file gives no lines rather than no end.
    const std::string full = engine::FileUtils::instance().fullPathFor(path);
    std::string text;
    std::string reason;
    readChartFile(full.empty() ? path : full, text, reason);
    // Either character ends a line. In a CR LF pair the empty piece between the two is dropped by
    // splitLine()'s length check.
    return splitLine(text, "\n\r");
}

engine::VariantList Vornix::splitLine(const std::string& text, const std::string& delimiters) {
    engine::VariantList pieces;
    size_t begin = 0;
    for (size_t end = text.find_first_of(delimiters); end != std::string::npos;
         end = text.find_first_of(delimiters, begin)) {
        // "#A\r\nB\n#C" gives only "#A": the empty piece and "B" are too short, and "#C" has no
        // delimiter after it.
        if (end - begin >= 2) {
            pieces.emplace_back(text.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return pieces;
}

std::string Vornix::speedStr(int n) {
    if (n < settings::kSpeedMin || n > settings::kSpeedMax) {
        return "";
    }
    // Tenths as integers, so 0.5 and 4.0 come out exactly.
    const int tenths = 10 + n;
    // n = -5 gives 5 tenths and "0.5"; n = 25 gives 35 tenths and "3.5".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

engine::VariantList Vornix::getSaveData() {
    return SaveFile::read();
}

int Vornix::rankSelect(int score) {
    return ScoreRules::rankOfFigure(score);
}

picojson::object Vornix::getJsonData() {
    const BridgeData* bridge = BridgeData::sharedData();
    picojson::object identity;
    identity["player"] = picojson::value(std::to_string(bridge->getPlayerNumber()));
    identity["code"] = picojson::value(bridge->getSessionCode());
    return identity;
}

std::string Vornix::jsonBody(const picojson::object& fields) {
    // picojson keeps an object's members in a std::map, whose std::string keys compare as
    // unsigned bytes: the text comes out in byte order of the keys.
    return picojson::value(fields).serialize(false);
}
