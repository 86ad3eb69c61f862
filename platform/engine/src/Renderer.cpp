/*
 * Gives each texture a serial number, counted up from 1.
 */
#include "engine/Renderer.h"

#include <atomic>

namespace engine {

Texture::Texture() {
    static std::atomic<uint64_t> made{0};
    serial_ = ++made;
}

}  // namespace engine
