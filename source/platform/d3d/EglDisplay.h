#pragma once
// One initialised EGL display and, on demand, an OpenGL ES context current on the
// calling thread without a surface, both released with the object. The context
// is made without a config, so the same context also draws into window surfaces
// of the display.
#include <EGL/egl.h>

#include <string>

class EglDisplay {
public:
    EglDisplay() = default;
    ~EglDisplay();
    EglDisplay(const EglDisplay&) = delete;
    EglDisplay& operator=(const EglDisplay&) = delete;

    // The default display, or the surfaceless one when the environment names no
    // platform and no screen (EGL_PLATFORM, WAYLAND_DISPLAY, DISPLAY). False when
    // none opens.
    bool Open();
    // Makes an OpenGL ES context of at least minimumMajor current (3 is tried
    // before 2); keeps the first one made. False when none can be made.
    bool MakeContextCurrent(int minimumMajor);
    // The major version of the current context; 0 before one is made.
    int ContextMajor() const { return contextMajor_; }
    // A surface on the native window (an X11 window id on the default display),
    // current with the context made before; EGL_NO_SURFACE when it cannot be made.
    EGLSurface MakeWindowSurfaceCurrent(EGLNativeWindowType window);
    // Shows what was drawn into the window surface.
    bool SwapBuffers(EGLSurface surface);
    // The surface's size in pixels.
    bool SurfaceSize(EGLSurface surface, int* width, int* height) const;
    // Detaches the surface from the context and destroys it.
    void DestroySurface(EGLSurface surface);
    // The DRM card the display renders on ("card0"), or empty.
    std::string DrmCardName() const;

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    int contextMajor_ = 0;
};
