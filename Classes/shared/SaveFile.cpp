/*
 * Reads and replaces the list of clear records on disk. Before writing, write makes sure the
 * folder exists and reads the present file once to learn whether it is damaged; a damaged one is
 * renamed aside first. Each step that fails ends the write with a message on stderr and false.
 */
#include "shared/SaveFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/FileUtils.h"
#include "engine/PropertyList.h"
#include "shared/BrokenFile.h"
#include "shared/Vornix.h"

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
    // A missing file leaves `error` empty and is not broken; it simply gives an empty list.
    if (broken) {
        *broken = present && !error.empty();
    }
    return records;
}

bool SaveFile::keepBrokenFile(const std::string& file) {
    std::string error;
    const std::optional<std::string> kept = BrokenFile::keepAside(file, &error);
    if (!kept) {
        std::fprintf(stderr,
                     "velnari: the save file %s cannot be read and cannot be kept aside (%s); it is left "
                     "as it is and this result is not saved\n",
                     file.c_str(), error.c_str());
        return false;
    }
    std::fprintf(stderr,
                 "velnari: the save file %s cannot be read; it is kept as %s and a new one is started\n",
                 file.c_str(), kept->c_str());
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
    // Only the flag matters here; the records read are dropped, since `records` replaces the whole
    // list.
    read(&broken);
    // This has to come before writeList, which would otherwise replace the damaged file and lose
    // its contents.
    if (broken && !keepBrokenFile(file)) {
        return false;
    }
    if (!engine::PropertyList::writeList(file, records)) {
        Vornix::sayDataFolderProblem("cannot write the save file " + file + "; the previous one is kept");
        return false;
    }
    return true;
}
