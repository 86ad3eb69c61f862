#pragma once

#include <string>
#include <string_view>

#include "engine/Variant.h"

namespace engine {

// XML property lists, the format other tools (plistlib, plutil) read and write. Supported values:
// dict (VariantMap), array (VariantList), integer, real, string, true/false; a date is read as its
// text and data as its decoded bytes. A value that has no property-list form (a null) is left out
// when writing.
class PropertyList {
  public:
    // The whole document's root value; Null with `error` set when the text is not a property list.
    static Variant parse(std::string_view xml, std::string* error = nullptr);
    static std::string serialize(const Variant& root);

    // A file whose root is a list. A missing file, a malformed one or one whose root is not a list
    // reads as an empty list, with the reason in `error`.
    static VariantList readList(const std::string& path, std::string* error = nullptr);
    // Replaces the file atomically; false when it could not be written (the old file stays).
    static bool writeList(const std::string& absolutePath, const VariantList& list);
};

}  // namespace engine
