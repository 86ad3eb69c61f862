/*
 * Keeps replay files in one folder: a rolling set of numbered recent plays and one best file per
 * chart. The folder itself is the only record of what exists, so numbering and pruning both scan
 * it and read the numbers back out of the file names. keep runs the whole sequence: create the
 * folder, write the numbered file, write the best copy if asked, then prune.
 */
#include "shared/KeptReplays.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/FileUtils.h"
#include "shared/Vornix.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlayPrefix = "play-";
constexpr const char* kExtension = ".vrp";

// The number of a last play's file, or none for any other name.
std::optional<unsigned long> playNumber(const std::string& name) {
    const std::string prefix = kPlayPrefix;
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 1) {
        return std::nullopt;
    }
    unsigned long number = 0;
    size_t digits = 0;
    // Stopping at nine digits keeps the number within even a 32-bit unsigned long; a longer run of
    // digits then fails the dash test below. "play-000042-7-3.vrp" gives 42.
    for (size_t i = prefix.size(); i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 9; ++i) {
        number = number * 10 + static_cast<unsigned long>(name[i] - '0');
        ++digits;
    }
    if (digits == 0 || name.size() <= prefix.size() + digits || name[prefix.size() + digits] != '-') {
        return std::nullopt;
    }
    return number;
}

// The last plays' files, oldest first.
std::vector<std::pair<unsigned long, fs::path>> lastPlays(const std::string& folder) {
    std::vector<std::pair<unsigned long, fs::path>> plays;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const auto number = playNumber(name); number && it->path().extension() == kExtension) {
            plays.emplace_back(*number, it->path());
        }
    }
    // Directory order is unspecified, and both callers rely on the highest number being last.
    std::sort(plays.begin(), plays.end());
    return plays;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    if (engine::FileUtils::instance().writeFileAtomically(path, bytes)) {
        return true;
    }
    std::fprintf(stderr, "velnari: cannot write the replay %s; it is not kept\n", path.c_str());
    return false;
}

}  // namespace

std::string KeptReplays::folder() {
    return engine::FileUtils::instance().writablePath() + kFolder;
}

unsigned long KeptReplays::nextNumber() {
    const auto plays = lastPlays(folder());
    // One past the highest number rather than the file count, since pruning removes the low
    // numbers.
    return plays.empty() ? 1 : plays.back().first + 1;
}

void KeptReplays::dropOldest() {
    auto plays = lastPlays(folder());
    // With 23 files this removes indexes 0 to 2. The sum avoids a subtraction that would wrap when
    // there are fewer than kLastPlays files.
    for (size_t i = 0; i + kLastPlays < plays.size(); ++i) {
        std::error_code ec;
        fs::remove(plays[i].second, ec);
    }
}

std::string KeptReplays::keep(const std::string& replay, int songId, int difficulty, bool best) {
    if (!engine::FileUtils::instance().createDirectory(folder())) {
        Vornix::sayDataFolderProblem("cannot create the folder " + folder() + "; the replay is not kept");
        return {};
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s%06lu-%d-%d%s", kPlayPrefix, nextNumber(), songId, difficulty,
                  kExtension);
    const std::string relative = std::string(kFolder) + name;
    const bool kept = writeFile(folder() + name, replay);
    // The best copy is tried even if the numbered file failed; the return value speaks for the
    // numbered file alone.
    if (best) {
        writeFile(bestPath(songId, difficulty), replay);
    }
    dropOldest();
    return kept ? relative : std::string{};
}

std::string KeptReplays::bestPath(int songId, int difficulty) {
    char name[48];
    std::snprintf(name, sizeof name, "best-%d-%d%s", songId, difficulty, kExtension);
    return folder() + name;
}

bool KeptReplays::hasBest(int songId, int difficulty) {
    std::error_code ec;
    return fs::is_regular_file(bestPath(songId, difficulty), ec);
}
