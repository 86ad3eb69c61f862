#include "sdl/Window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "RendererBackend.h"

namespace sdl {

namespace {

// Only one window at a time owns SDL's video; a second open() is refused.
bool windowOpen = false;
// SDL's video, started by the first window and kept, with the GL driver, for the next ones.
bool videoStarted = false;
bool glDriverPinned = false;

void setError(std::string* error, const std::string& message) {
    if (error) {
        *error = message;
    }
}

// SDL numbers its render drivers by what the library was built with, so the index is looked up by
// name. Callers must not pass -1 on to SDL_CreateRenderer, which takes it as "choose any driver".
int driverIndex(const std::string& name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && name == info.name) {
            return i;
        }
    }
    return -1;
}

// Tries the candidates in order and returns the first renderer SDL can create, or null. A named
// kind is the sole candidate: asking for "opengl" does not fall back to software.
SDL_Renderer* createRenderer(SDL_Window* window, const std::string& kind) {
    std::vector<std::string> order;
    if (kind.empty()) {
        order = {"opengl", "opengles2", "software"};
    } else {
        order = {kind};
    }
    for (const std::string& name : order) {
        const int index = driverIndex(name);
        if (index < 0) {
            continue;
        }
        if (name == "software") {
            // The software renderer draws into the window's own pixels. Left to itself SDL may
            // show those through an OpenGL texture (on Mesa that doubled the cost of a frame),
            // which is what a window drawn without OpenGL is meant to do without.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        const Uint32 flags = name == "software" ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, index, flags)) {
            return renderer;
        }
    }
    return nullptr;
}

// Marks every shared object loaded now never to be unmapped. The GL driver does not free all that
// it allocated when it is unloaded; kept in memory, what it still holds stays its own to the end
// of the process instead of turning into memory that nothing points at.
void keepLoadedObjectsMapped() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                // The handle is never closed: the object stays for the process's life.
                (void)dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

// The OpenGL implementation a renderer draws with: "" for one that is not OpenGL.
std::string openGLImplementationOf(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        (std::string(info.name) != "opengl" && std::string(info.name) != "opengles2")) {
        return "";
    }
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's rasterisers that run on the processor: with one of them, SDL's software renderer draws
// the same frames for a third of the processor time.
bool softwareRasteriser(const std::string& implementation) {
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (implementation.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A window as tall as the display comfortably allows, with the design area's 640 × 1136 shape.
void pickWindowSize(int& width, int& height) {
    SDL_Rect usable{0, 0, 0, 0};
    int available = 1136;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        available = usable.h * 9 / 10;
    }
    // A usable height of 1000 gives 900 and a width of 900 * 640 / 1136 = 507; one of 1400 gives
    // 1260, held to 1136 × 640 wide. If SDL reports no bounds, the full 1136 is used.
    height = std::clamp(available, 480, 1136);
    width = height * 640 / 1136;
}

}  // namespace

engine::Color4B Image::pixel(int x, int y) const {
    // Outside the image reads as transparent black, so callers may sample past the edges.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {0, 0, 0, 0};
    }
    // Widened to size_t before multiplying so a large image cannot overflow int. In an image 10
    // wide, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Image Image::load(const std::string& path) {
    Image image;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        return image;
    }
    // On a little-endian machine ABGR8888 lies in memory as r, g, b, a, the order pixel() reads.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!surface) {
        return image;
    }
    image.width = surface->w;
    image.height = surface->h;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // Copied row by row because SDL may pad its rows: pitch can be more than width * 4, while rgba
    // has no gaps.
    for (int y = 0; y < image.height; ++y) {
        const auto* row =
            static_cast<const uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
        std::copy(row, row + static_cast<ptrdiff_t>(image.width) * 4,
                  image.rgba.begin() + static_cast<ptrdiff_t>(y) * image.width * 4);
    }
    SDL_FreeSurface(surface);
    return image;
}

bool Image::savePNG(const std::string& path) const {
    // The surface below reads width * height * 4 bytes straight from rgba, so a buffer of another
    // size must be turned away first.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return false;
    }
    // The surface borrows rgba's memory instead of copying it, and freeing the surface leaves that
    // memory alone. The const_cast is there because SDL takes a non-const pointer; saving does not
    // write through it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) {
        return false;
    }
    // Written beside the target and then renamed over it, so a failed save leaves an existing file
    // as it was. The process id keeps two processes saving the same path from sharing a temporary
    // file.
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    const bool saved = IMG_SavePNG(surface, temp.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!saved || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<Window> Window::open(const WindowSettings& settings, std::string* error) {
    if (windowOpen) {
        setError(error, "a window is already open");
        return nullptr;
    }
    if (settings.headless) {
        // Headless means offscreen, whatever SDL_VIDEODRIVER says.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    }
    // Touches arrive as touches only; the mouse is handled on its own.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!videoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            setError(error, std::string("cannot start the video system: ") + SDL_GetError());
            return nullptr;
        }
        videoStarted = true;
    }
    // The GL driver is loaded once for the whole run: loading and unloading it with each window
    // costs time and loses memory inside the driver.
    if (!glDriverPinned && !settings.drawsNothing) {
        glDriverPinned = SDL_GL_LoadLibrary(nullptr) == 0;
    }
    std::unique_ptr<Window> window(new Window());
    window->headless_ = settings.headless;
    windowOpen = true;

    const SurfaceAttributes& s = settings.surface;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, s.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, s.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, s.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, s.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, s.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, s.multisamples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, s.multisamples);

    int width = settings.width, height = settings.height;
    if (width <= 0 || height <= 0) {
        pickWindowSize(width, height);
    }
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= settings.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
    SDL_Window* sdlWindow = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!sdlWindow) {
        setError(error, std::string("cannot create the window: ") + SDL_GetError());
        return nullptr;  // the destructor shuts the video system down again
    }
    window->window_ = sdlWindow;
    SDL_SetWindowMinimumSize(sdlWindow, 160, 160);

    // The program's variable (software or opengl) picks the renderer when the program does not.
    const char* chosen =
        settings.rendererVariable.empty() ? nullptr : std::getenv(settings.rendererVariable.c_str());
    const std::string kind = settings.drawsNothing            ? "software"
                             : !settings.rendererKind.empty() ? settings.rendererKind
                             : chosen                         ? chosen
                                                              : "";
    SDL_Renderer* renderer = createRenderer(sdlWindow, kind);
    window->openGLImplementation_ = openGLImplementationOf(renderer);
    if (kind.empty() && !settings.headless && softwareRasteriser(window->openGLImplementation_)) {
        SDL_DestroyRenderer(renderer);
        renderer = createRenderer(sdlWindow, "software");
        window->softwareInsteadOf_ = std::exchange(window->openGLImplementation_, {});
    }
    if (!renderer) {
        setError(error, std::string("cannot create a renderer: ") + SDL_GetError());
        return nullptr;
    }
    window->backend_ = std::make_unique<RendererBackend>(renderer);

    if (TTF_WasInit() == 0) {
        if (TTF_Init() != 0) {
            setError(error, std::string("cannot start the font system: ") + SDL_GetError());
            return nullptr;
        }
        window->ownsTtf_ = true;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_StopTextInput();
    return window;
}

// Also runs for a window that open() gave up on, so the backend, window and font system may each
// be absent.
Window::~Window() {
    backend_.reset();  // the renderer, with its textures, before the window
    if (ownsTtf_) {
        TTF_Quit();
    }
    if (window_) {
        SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    }
    IMG_Quit();
    // SDL's video system stays up for the next window, with the GL driver pinned above.
    windowOpen = false;
}

void Window::closeVideo() {
    if (windowOpen || !videoStarted) {
        return;
    }
    keepLoadedObjectsMapped();
    if (glDriverPinned) {
        SDL_GL_UnloadLibrary();
        glDriverPinned = false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoStarted = false;
}

engine::Renderer& Window::renderer() {
    return *backend_;
}

void Window::setDesignSize(engine::Size design) {
    backend_->setDesignSize(design);
}

engine::Size Window::designSize() const {
    return backend_->designSize();
}

engine::Size Window::frameSize() const {
    return backend_->outputSize();
}

// In SDL's window units, which on a high-DPI display can be fewer than the pixels the renderer
// draws.
engine::Size Window::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

std::string Window::rendererName() const {
    return backend_->name();
}

void Window::requestCapture() {
    backend_->requestCapture();
}

bool Window::hasCapture() const {
    return backend_->hasCapture();
}

Image Window::takeCapture() {
    return backend_->takeCapture();
}

size_t Window::framesInFlight() const {
    return backend_->framesInFlight().framesQueued();
}

// Full screen is asked of the window manager, which makes the window cover the display; where
// there is none (a bare X server) nothing would cover it, while SDL takes the window for the
// display's size and draws a picture of that size into the smaller window. So the window is also
// made to cover the display itself, borderless, before, and given back its place and size after.
void Window::setFullscreen(bool fullscreen) {
    if (headless_ || fullscreen == isFullscreen()) {
        return;
    }
    auto* window = static_cast<SDL_Window*>(window_);
    if (fullscreen) {
        SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &display) == 0) {
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, display.x, display.y);
            SDL_SetWindowSize(window, display.w, display.h);
        }
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_TRUE);
    if (windowed_.w > 0 && windowed_.h > 0) {
        SDL_SetWindowSize(window, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
    }
}

bool Window::isFullscreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the plain SDL_WINDOW_FULLSCREEN bit, so either kind
    // of fullscreen counts.
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::setTextInputActive(bool active) {
    if (active) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

}  // namespace sdl
