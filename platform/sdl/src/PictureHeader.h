#pragma once

#include <string>

namespace sdl {

// What a picture file says of itself before it is decoded.
struct PictureHeader {
    enum class Kind {
        Sized,     // a PNG or a JPEG whose size was read
        TooLarge,  // a PNG that says it is larger than `maxSide` on a side
        Unknown,   // anything else: only decoding can tell
    };
    Kind kind = Kind::Unknown;
    int width = 0;
    int height = 0;
};

// Reads the size from a PNG's first chunk or a JPEG's frame header, looking no further than a
// bounded start of the file.
PictureHeader readPictureHeader(const std::string& path, int maxSide);

}  // namespace sdl
