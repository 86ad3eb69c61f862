#include "shared/SaveFile.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/FileUtils.h"
#include "engine/PropertyList.h"
#include "shared/Vornix.h"

namespace {

// A name beside the file that no earlier kept copy has: DATE is the local time, and a second
// broken file within the same second gets a number after it.
std::string freeBrokenName(const std::string& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file + ".broken-" + stamp;
    std::error_code ec;
    constexpr int kMaxSameSecond = 1000;
    for (int n = 1; n <= kMaxSameSecond; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (!std::filesystem::exists(name, ec) && !ec) {
            return name;
        }
    }
    return {};
}

}  // namespace

std::string SaveFile::path() {
    return engine::FileUtils::instance().writablePath() + kRelativePath;
}

engine::VariantList SaveFile::read(bool* broken) {
    const std::string file = path();
    std::error_code ec;
    const bool present = std::filesystem::exists(file, ec);
    std::string error;
    engine::VariantList records =
        present ? engine::PropertyList::readList(file, &error) : engine::VariantList{};
    if (broken) {
        *broken = present && !error.empty();
    }
    return records;
}

bool SaveFile::keepBrokenFile(const std::string& file) {
    const std::string kept = freeBrokenName(file);
    std::error_code ec;
    if (!kept.empty()) {
        std::filesystem::rename(file, kept, ec);
    }
    if (kept.empty() || ec) {
        std::fprintf(stderr,
                     "velnari: the save file %s cannot be read and cannot be kept aside (%s); it is left "
                     "as it is and this result is not saved\n",
                     file.c_str(), ec ? ec.message().c_str() : "no free name");
        return false;
    }
    std::fprintf(stderr,
                 "velnari: the save file %s cannot be read; it is kept as %s and a new one is started\n",
                 file.c_str(), kept.c_str());
    return true;
}

bool SaveFile::write(const engine::VariantList& records) {
    engine::FileUtils& files = engine::FileUtils::instance();
    const std::string file = path();
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (!files.createDirectory(folder)) {
        Vornix::sayDataFolderProblem("cannot create the folder " + folder + "; the result is not saved");
        return false;
    }
    bool broken = false;
    read(&broken);
    if (broken && !keepBrokenFile(file)) {
        return false;
    }
    if (!engine::PropertyList::writeList(file, records)) {
        Vornix::sayDataFolderProblem("cannot write the save file " + file + "; the previous one is kept");
        return false;
    }
    return true;
}
