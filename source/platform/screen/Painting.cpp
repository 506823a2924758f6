/*
 * Lends drawing contexts over a bitmap kept for a window and copies that bitmap to the screen when
 * the context is given back. GetDC finds or makes the bitmap and records the open context;
 * ReleaseDC takes the record out and has Flush do the copy. BeginPaint and EndPaint wrap that
 * pair. One table under one lock holds both the pictures and the open contexts, and its pending
 * flag keeps repeated invalidations down to a single posted WM_PAINT.
 */
#include "platform/screen/Painting.h"

#include "platform/kernel/LastError.h"
#include "platform/screen/DisplayLoss.h"
#include "platform/screen/ScreenWindow.h"
#include "platform/screen/VideoSession.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowGeometry.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

struct WindowPicture {
    std::shared_ptr<Bitmap> bitmap;
    // Set by InvalidateWindow and cleared by ValidateRect; while it is set, no further WM_PAINT is
    // posted.
    bool paintPending = false;
};

// Shares the bitmap, so a picture replaced after a resize or forgotten with its window lives until
// this context is released. The context is declared last and so destroyed first, before the bitmap
// it draws on.
struct OpenContext {
    HWND window;
    std::shared_ptr<Bitmap> bitmap;
    std::unique_ptr<DeviceContext> context;
};

struct Pictures {
    std::mutex lock;
    std::unordered_map<HWND, WindowPicture> windows;
    std::unordered_map<DeviceContext*, OpenContext> contexts;
};

Pictures& ThePictures()
{
    static Pictures pictures;
    return pictures;
}

// Copies the picture into the SDL window surface of the window's top-level window at
// the window's place in it, cut to the surface.
void Flush(const WindowRecord& window, Bitmap& bitmap)
{
    const std::shared_ptr<WindowRecord> top = TopLevelOf(FindWindowRecord(window.handle));
    if (!top)
        return;
    const RECT place = ScreenRectOf(window);
    const RECT origin = ScreenRectOf(*top);
    // Held to the end: ReleaseSdlWindow moves the screen out of the record under this lock, so the
    // SDL window stays valid during the copy.
    std::lock_guard guard(VideoLock());
    if (!top->screen || IsDisplayLost())
        return;
    SDL_Window* sdlWindow = top->screen->Window();
    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
    if (surface == nullptr)
        return;
    cairo_surface_t* picture = bitmap.Surface();
    // Cairo must finish its pending drawing before the pixels are read directly.
    cairo_surface_flush(picture);
    // A window sticking out to the left or top loses that part. At offset -10, destX is 0 and
    // sourceX is 10; a picture 100 wide on a surface 80 wide then copies min(90, 80) = 80 columns.
    const int destX = std::max<int>(place.left - origin.left, 0);
    const int destY = std::max<int>(place.top - origin.top, 0);
    const int sourceX = destX - (place.left - origin.left);
    const int sourceY = destY - (place.top - origin.top);
    const int width = std::min(bitmap.GetWidth() - sourceX, surface->w - destX);
    const int height = std::min(bitmap.GetHeight() - sourceY, surface->h - destY);
    if (width <= 0 || height <= 0)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    // Rows are stepped by stride and pitch, not by width, since either side may pad its rows.
    const int stride = cairo_image_surface_get_stride(picture);
    const std::uint8_t* from = cairo_image_surface_get_data(picture) + static_cast<std::ptrdiff_t>(sourceY) * stride
        + static_cast<std::ptrdiff_t>(sourceX) * 4;
    auto* to = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(destY) * surface->pitch
        + static_cast<std::ptrdiff_t>(destX) * surface->format->BytesPerPixel;
    // Converts to the surface's own pixel format and overwrites what is there; nothing is blended.
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, from, stride, surface->format->format, to,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(sdlWindow);
}

}

HDC GetDC(HWND handle)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window)
        return nullptr;
    int width = 0;
    int height = 0;
    {
        // Width and height are read together, so a resize on another thread cannot mix old and
        // new.
        std::lock_guard guard(window->stateLock);
        width = window->width;
        height = window->height;
    }
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Pictures& pictures = ThePictures();
    std::lock_guard guard(pictures.lock);
    WindowPicture& picture = pictures.windows[handle];
    // The bitmap survives from paint to paint while the size stays the same. After a resize a new
    // one takes its place, and the old pixels are not carried over.
    if (!picture.bitmap || picture.bitmap->GetWidth() != width || picture.bitmap->GetHeight() != height) {
        std::unique_ptr<Bitmap> bitmap;
        if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap))) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        picture.bitmap = std::move(bitmap);
    }
    std::unique_ptr<DeviceContext> context;
    if (FAILED(DeviceContext::Create(&context))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    context->SelectBitmap(picture.bitmap.get());
    const HDC result = context.get();
    // The table owns the context; the caller's handle is the bare pointer, which is also the key
    // ReleaseDC looks up.
    pictures.contexts.emplace(result, OpenContext{handle, picture.bitmap, std::move(context)});
    return result;
}

int ReleaseDC(HWND handle, HDC context)
{
    OpenContext open;
    {
        Pictures& pictures = ThePictures();
        std::lock_guard guard(pictures.lock);
        const auto found = pictures.contexts.find(context);
        if (found == pictures.contexts.end() || found->second.window != handle)
            return 0;
        // Moved out so that the copy runs without the table's lock; the context itself is freed on
        // return, after the copy.
        open = std::move(found->second);
        pictures.contexts.erase(found);
    }
    if (const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle))
        Flush(*window, *open.bitmap);
    return 1;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint)
{
    if (paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Cleared before the drawing starts, so an invalidation that arrives during the paint posts a
    // new WM_PAINT.
    ValidateRect(handle, nullptr);
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = GetDC(handle);
    if (paint->hdc != nullptr && paint->hdc->GetBitmap() != nullptr)
        paint->rcPaint = RECT{0, 0, paint->hdc->GetBitmap()->GetWidth(), paint->hdc->GetBitmap()->GetHeight()};
    return paint->hdc;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint)
{
    if (paint != nullptr && paint->hdc != nullptr)
        ReleaseDC(handle, paint->hdc);
    return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT*)
{
    Pictures& pictures = ThePictures();
    std::lock_guard guard(pictures.lock);
    // Looked up with find, so validating a window without a picture adds no entry.
    if (const auto found = pictures.windows.find(handle); found != pictures.windows.end())
        found->second.paintPending = false;
    return TRUE;
}

void InvalidateWindow(HWND handle)
{
    {
        Pictures& pictures = ThePictures();
        std::lock_guard guard(pictures.lock);
        // A window not painted yet gets an entry without a bitmap here, just to hold the flag.
        WindowPicture& picture = pictures.windows[handle];
        if (picture.paintPending)
            return;
        picture.paintPending = true;
    }
    PostMessageW(handle, WM_PAINT, 0, 0);
}

void ForgetWindowPicture(HWND handle)
{
    Pictures& pictures = ThePictures();
    std::lock_guard guard(pictures.lock);
    pictures.windows.erase(handle);
}
