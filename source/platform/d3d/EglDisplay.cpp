/*
 * Opens the EGL display of the process and makes an OpenGL ES context current on it, at first
 * without a surface and then, when asked, with a window surface. The calls build on each other:
 * the context needs an opened display and the window surface needs a context, and each gives a
 * plain failure when its forerunner is absent. Objects share a count of holders under one lock,
 * and the destructor that brings it to zero terminates the display. A window surface belongs to
 * the caller, who gives it back through DestroySurface, since the object keeps no record of it.
 */
#include "platform/d3d/EglDisplay.h"

#include <EGL/eglext.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A variable that is set but empty counts as not set, so DISPLAY="" does not select the default
// display.
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// EGL has one display per platform in a process, and eglTerminate ends it for every
// holder: the last holder ends it.
std::mutex displayLock;
// Read and changed only under displayLock: one more for a successful Open, one less for the
// destructor of an opened object.
int displayHolders = 0;

EGLDisplay GetDisplay()
{
    if (IsSet("EGL_PLATFORM") || IsSet("WAYLAND_DISPLAY") || IsSet("DISPLAY"))
        return eglGetDisplay(EGL_DEFAULT_DISPLAY);
    // The surfaceless platform is reached through an extension function, looked up at run time;
    // without it the default display is the fallback.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Keeps the GL driver that an initialised display loaded ("*_dri.so") for the rest of the
// process: the last eglTerminate would unload it, while allocations it keeps until exit
// and thread-local state of threads that used it still point into it.
void KeepDriverLoaded()
{
    static std::once_flag once;
    // Runs after the first successful eglInitialize, since the driver is not in the process before
    // that. The names are gathered first and opened after the walk, so that the loader is not
    // entered again from within its own iteration.
    std::call_once(once, [] {
        std::vector<std::string> drivers;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* found) {
                const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
                // Seven is the length of "_dri.so"; the size test also keeps the substr start
                // within the name.
                if (name.size() > 7 && name.substr(name.size() - 7) == "_dri.so")
                    static_cast<std::vector<std::string>*>(found)->emplace_back(name);
                return 0;
            },
            &drivers);
        // RTLD_NOLOAD finds only a library that is already loaded, and RTLD_NODELETE then pins it;
        // the handle is not needed afterwards.
        for (const std::string& driver : drivers)
            dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

}

EglDisplay::~EglDisplay()
{
    // An object whose Open failed or was never called holds no share in the count and must not
    // lower it.
    if (display_ == EGL_NO_DISPLAY)
        return;
    if (context_ != EGL_NO_CONTEXT) {
        // The context is released from the thread and destroyed while the display is still
        // initialised, so this comes before the count may end the display.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    const std::lock_guard<std::mutex> lock(displayLock);
    if (--displayHolders == 0) {
        eglTerminate(display_);
        eglReleaseThread();
    }
}

bool EglDisplay::Open()
{
    EGLDisplay display = GetDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLint major = 0;
    EGLint minor = 0;
    // Held over both the initialisation and the count: otherwise the last holder could terminate
    // the display between the two, and this object would keep a dead one.
    const std::lock_guard<std::mutex> lock(displayLock);
    if (!eglInitialize(display, &major, &minor))
        return false;
    KeepDriverLoaded();
    display_ = display;
    ++displayHolders;
    return true;
}

bool EglDisplay::MakeContextCurrent(int minimumMajor)
{
    // A context once made is kept, and a later call does not bind it again; it only tells whether
    // the version is enough. With a version 2 context, asking for 3 gives false.
    if (context_ != EGL_NO_CONTEXT)
        return contextMajor_ >= minimumMajor;
    if (display_ == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    // A minimum of 2 tries 3 and then 2, a minimum of 3 tries 3 alone, and a minimum above 3 tries
    // nothing and fails.
    for (int major = 3; major >= minimumMajor && major >= 2; --major) {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, major, EGL_NONE};
        EGLContext context = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT)
            continue;
        // A context that cannot be current without a surface is of no use here, so it is destroyed
        // and the next lower version gets its turn.
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            eglDestroyContext(display_, context);
            continue;
        }
        context_ = context;
        contextMajor_ = major;
        return true;
    }
    return false;
}

EGLSurface EglDisplay::MakeWindowSurfaceCurrent(EGLNativeWindowType window)
{
    if (context_ == EGL_NO_CONTEXT)
        return EGL_NO_SURFACE;
    // An opaque 8-bit colour config: a window of the default visual has no alpha.
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_NONE};
    EGLint count = 0;
    // The first call only counts the matching configs; the second fills an array of that size.
    if (!eglChooseConfig(display_, wanted, nullptr, 0, &count) || count <= 0)
        return EGL_NO_SURFACE;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display_, wanted, configs.data(), count, &count);
    // A matching config may still not suit the visual of this window, so each is tried until one
    // gives a surface that can also be made current.
    for (EGLint i = 0; i < count; ++i) {
        EGLSurface surface = eglCreateWindowSurface(display_, configs[static_cast<size_t>(i)], window, nullptr);
        if (surface == EGL_NO_SURFACE)
            continue;
        if (eglMakeCurrent(display_, surface, surface, context_)) {
            // Keep what lies outside a presented rectangle, where the driver can.
            eglSurfaceAttrib(display_, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
            return surface;
        }
        eglDestroySurface(display_, surface);
    }
    return EGL_NO_SURFACE;
}

bool EglDisplay::SwapBuffers(EGLSurface surface)
{
    return eglSwapBuffers(display_, surface) == EGL_TRUE;
}

bool EglDisplay::SurfaceSize(EGLSurface surface, int* width, int* height) const
{
    EGLint w = 0;
    EGLint h = 0;
    // The outputs are written only when both queries succeed, so on failure the caller's values
    // stay as they were.
    if (!eglQuerySurface(display_, surface, EGL_WIDTH, &w) || !eglQuerySurface(display_, surface, EGL_HEIGHT, &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

void EglDisplay::DestroySurface(EGLSurface surface)
{
    if (surface == EGL_NO_SURFACE)
        return;
    // EGL puts off destroying a surface that is current, so it is detached first. The context
    // stays current without a surface.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    eglDestroySurface(display_, surface);
}

std::string EglDisplay::DrmCardName() const
{
    auto queryDisplay =
        reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
    auto queryDevice = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (display_ == EGL_NO_DISPLAY || queryDisplay == nullptr || queryDevice == nullptr)
        return {};
    EGLAttrib device = 0;
    if (!queryDisplay(display_, EGL_DEVICE_EXT, &device) || device == 0)
        return {};
    const char* file = queryDevice(reinterpret_cast<EGLDeviceEXT>(device), EGL_DRM_DEVICE_FILE_EXT);
    if (file == nullptr)
        return {};
    // Only the part after the last slash is kept: "/dev/dri/card0" gives "card0".
    const char* name = std::strrchr(file, '/');
    return name != nullptr ? name + 1 : file;
}
