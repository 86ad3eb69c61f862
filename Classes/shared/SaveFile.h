#pragma once

#include <string>

#include "engine/Variant.h"

// The clear records on disk: "save/save.plist" in the writable directory, a property list whose
// root is a list of records. A file that cannot be read is never written over: the next write
// first keeps it beside the new one, so a damaged file costs no record that can still be rescued.
class SaveFile {
  public:
    SaveFile() = delete;

    static constexpr const char* kRelativePath = "save/save.plist";

    // The absolute path of the file.
    static std::string path();
    // The records; an empty list when the file is missing or cannot be read as a list. `broken`
    // tells the second case apart from the first.
    static engine::VariantList read(bool* broken = nullptr);
    // Replaces the file with `records` atomically, creating "save/" when it is missing. A file
    // there that cannot be read is first kept as "save/save.plist.broken-DATE"; when it cannot be
    // kept, nothing is written. Every failure is reported on stderr; false when the file was not
    // written (the previous one stays whole).
    static bool write(const engine::VariantList& records);

  private:
    static bool keepBrokenFile(const std::string& file);
};
