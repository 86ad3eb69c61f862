/*
 * Limits how many presented frames an OpenGL driver may still have unfinished. The constructor
 * picks one of three modes from the renderer and its context: fences, glFinish after each frame,
 * or nothing at all. framePresented() then acts on that choice after every present, and a null
 * fenceSync_ is what marks fences as unavailable. The GL calls need the renderer's context to be
 * current, the destructor's included.
 */
#include "FramesInFlight.h"

#include <cstdlib>
#include <cstring>

namespace sdl {

namespace {

// The version of the current context as major × 10 + minor, from its version text
// ("4.5 (Compatibility Profile) Mesa ..." or "OpenGL ES 3.2 Mesa ...").
int contextVersion() {
    using GetString = const GLubyte*(APIENTRYP)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* version = getString ? reinterpret_cast<const char*>(getString(GL_VERSION)) : nullptr;
    if (version == nullptr) {
        return 0;
    }
    // Skips any words before the number, as in "OpenGL ES 3.2".
    const char* digits = version;
    while (*digits != '\0' && (*digits < '0' || *digits > '9')) {
        ++digits;
    }
    char* end = nullptr;
    const long major = std::strtol(digits, &end, 10);
    const long minor = end != nullptr && *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    // 4.5 gives 45 and 3.2 gives 32; text without digits gives 0, which passes no version check.
    return static_cast<int>(major * 10 + minor);
}

}  // namespace

FramesInFlight::FramesInFlight(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) {
        return;
    }
    const bool desktop = std::strcmp(info.name, "opengl") == 0;
    const bool embedded = std::strcmp(info.name, "opengles2") == 0;
    if ((!desktop && !embedded) || SDL_GL_GetCurrentContext() == nullptr) {
        return;
    }
    opengl_ = true;
    finish_ = reinterpret_cast<void(APIENTRYP)()>(SDL_GL_GetProcAddress("glFinish"));
    // Fences: OpenGL 3.2 or ARB_sync on a desktop, OpenGL ES 3.0 on a phone.
    const int version = contextVersion();
    const bool fences = desktop ? version >= 32 || SDL_GL_ExtensionSupported("GL_ARB_sync") : version >= 30;
    if (!fences) {
        return;
    }
    fenceSync_ = reinterpret_cast<PFNGLFENCESYNCPROC>(SDL_GL_GetProcAddress("glFenceSync"));
    clientWaitSync_ = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(SDL_GL_GetProcAddress("glClientWaitSync"));
    deleteSync_ = reinterpret_cast<PFNGLDELETESYNCPROC>(SDL_GL_GetProcAddress("glDeleteSync"));
    // The three functions are useful only together. Clearing fenceSync_ alone is enough, since no
    // fence is then ever queued for the other two.
    if (fenceSync_ == nullptr || clientWaitSync_ == nullptr || deleteSync_ == nullptr) {
        fenceSync_ = nullptr;
    }
}

FramesInFlight::~FramesInFlight() {
    if (deleteSync_ != nullptr && SDL_GL_GetCurrentContext() != nullptr) {
        for (GLsync fence : fences_) {
            deleteSync_(fence);
        }
    }
}

void FramesInFlight::framePresented() {
    if (!opengl_ || SDL_GL_GetCurrentContext() == nullptr) {
        return;
    }
    // Without fences, glFinish blocks until the driver has completed everything, so no frame stays
    // queued.
    if (fenceSync_ == nullptr) {
        if (finish_ != nullptr) {
            finish_();
        }
        return;
    }
    if (GLsync fence = fenceSync_(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {
        fences_.push_back(fence);
    }
    // The third present leaves three fences, so the first is waited for and two remain.
    while (fences_.size() > kMaxFrames) {
        // A driver that never signals would hang the program: after a second the frame is let go.
        constexpr GLuint64 kOneSecond = 1000000000;
        // The flush bit sends the fence to the driver; unflushed, it might never signal. The
        // result is not checked, because the fence is dropped after a timeout too.
        clientWaitSync_(fences_.front(), GL_SYNC_FLUSH_COMMANDS_BIT, kOneSecond);
        deleteSync_(fences_.front());
        fences_.pop_front();
    }
}

}  // namespace sdl
