// Showing a device's back buffer on its window. The back buffer stays a
// renderbuffer with row 0 at GL's y = 0, as every other surface; the window's
// framebuffer has its first row at the bottom, so the copy turns the rows over.
#include "platform/d3d/DeviceCore.h"
#include "platform/screen/DisplayLoss.h"

bool DeviceCore::AttachWindow(EGLNativeWindowType window)
{
    window_ = display_->MakeWindowSurfaceCurrent(window);
    return window_ != EGL_NO_SURFACE;
}

bool DeviceCore::WindowSize(int* width, int* height) const
{
    return window_ != EGL_NO_SURFACE && display_->SurfaceSize(window_, width, height);
}

HRESULT DeviceCore::PresentToWindow(const RECT* from, const RECT* to)
{
    // The window surface lives on the display's connection: once that is lost nothing
    // reaches the window, and Mesa's copy to it would never return.
    if (IsDisplayLost())
        return D3D_OK;
    int windowWidth = 0;
    int windowHeight = 0;
    if (backBuffer_ == nullptr || !WindowSize(&windowWidth, &windowHeight))
        return D3DERR_INVALIDCALL;
    glGetError();
    const RECT wholeBuffer{0, 0, static_cast<LONG>(backBuffer_->width), static_cast<LONG>(backBuffer_->height)};
    const RECT source = from != nullptr ? *from : wholeBuffer;
    const RECT target = to != nullptr ? *to : RECT{0, 0, windowWidth, windowHeight};
    // A multisampled buffer is resolved 1:1 first: GL copies it only unscaled and unturned.
    std::shared_ptr<SurfaceStore> resolved;
    SurfaceStore* read = backBuffer_.get();
    if (backBuffer_->samples > 1) {
        resolved = NewStore(backBuffer_->width, backBuffer_->height, backBuffer_->format, D3DPOOL_DEFAULT,
                            D3DUSAGE_RENDERTARGET);
        if (FAILED(MakeRenderbuffer(*resolved))
            || FAILED(Blit(*backBuffer_, wholeBuffer, *resolved, wholeBuffer, D3DTEXF_NONE)))
            return D3DERR_OUTOFVIDEOMEMORY;
        read = resolved.get();
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(*read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    const bool scaled = source.right - source.left != target.right - target.left
        || source.bottom - source.top != target.bottom - target.top;
    glBlitFramebuffer(source.left, source.top, source.right, source.bottom, target.left, windowHeight - target.top,
                      target.right, windowHeight - target.bottom, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawTargetDirty_ = true;
    const HRESULT result = GlResult();
    if (FAILED(result))
        return result;
    return display_->SwapBuffers(window_) ? D3D_OK : D3DERR_DEVICELOST;
}
