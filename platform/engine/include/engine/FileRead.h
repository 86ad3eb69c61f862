#pragma once

#include <cstddef>
#include <string>

namespace engine {

enum class FileRead {
    Read,     // the whole file is in the text
    Missing,  // there is no file at that path
    Refused,  // something is there but is not read; the reason says why
};

// Reads a whole regular file of at most maxBytes from its own path (never through the search
// paths). A directory, a device, a FIFO or a file past the limit is refused before anything of it
// is read, so outside input can never make us read without end.
FileRead readRegularFile(const std::string& path, size_t maxBytes, std::string& text, std::string* reason);

// "16 MiB", "512 KiB", "100 bytes": a size limit as a person reads it.
std::string sizeText(size_t bytes);

}  // namespace engine
