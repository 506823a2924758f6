// The theme's background picture behind the pages in the overlay mode: the quad the
// video mixer draws it with, the atlas page that holds it, and its capture into a
// caller's buffer; with the video overscan the player's picture geometry asks for.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/skin/Theme.h"
#include "idl/LumaroPlayer.h"
#include "platform/gfx/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The background image and its place for the display, when it is packed on a page.
const ImageAtlasPlace* BackgroundPlace(const ImageResource* image, bool fullScreen)
{
    if (!image)
        return nullptr;
    // Each image has two places, index 1 for the full-screen display and index 0 for the window.
    const ImageAtlasPlace& place = image->places[fullScreen ? 1 : 0];
    // A negative page or an empty size means the image is not packed for this display, which
    // callers see as null. The pointer answered points into the image itself.
    return place.page >= 0 && place.width > 0 && place.height > 0 ? &place : nullptr;
}

// The part of the atlas page the picture is drawn from: its own cell, or the background
// quad's texture range.
RectF BackgroundSource(const ImageAtlasPlace& place, const DibSurface& page, bool ownCell, const VideoVertex* quad)
{
    // The cell is already in page pixels and needs no scaling.
    if (ownCell)
        return {static_cast<float>(place.cellX), static_cast<float>(place.cellY), static_cast<float>(place.cellWidth),
                static_cast<float>(place.cellHeight)};
    const auto pageWidth = static_cast<float>(page.Width);
    const auto pageHeight = static_cast<float>(page.Height);
    // Corners 0 and 3 are opposite ones, and their texture coordinates are scaled to page pixels.
    // On a page 1024 wide, u from 0.25 to 0.75 gives X 256 and width 512.
    return {quad[0].u * pageWidth, quad[0].v * pageHeight, (quad[3].u - quad[0].u) * pageWidth,
            (quad[3].v - quad[0].v) * pageHeight};
}

} // namespace

bool FrameRenderer::VideoCdPlaying()
{
    ComPtr<ILumaroPlayer> player;
    // A missing player, or one without this interface, counts as no video CD.
    if (!player_ || FAILED(player_->QueryInterface(ILumaroPlayer::Iid, reinterpret_cast<void**>(player.GetAddressOf())))
        || !player)
        return false;
    LONG mode = playermodeSingle;
    VARIANT_BOOL playing = VARIANT_FALSE;
    // The chain stops at the first failed call, so an error also answers false and the background
    // picture stays visible.
    return SUCCEEDED(player->GetPlayerMode(&mode)) && mode == playermodeVCD && SUCCEEDED(player->get_playing(&playing))
        && playing != VARIANT_FALSE;
}

DibSurface* FrameRenderer::BackgroundSourceOnPage(float b, LONG width, LONG height, RectF* source)
{
    FrameState& state = *drawing_;
    // Outside the overlay mode the place stays null, and the method returns without writing
    // *source; callers must check the page before using it.
    const ImageAtlasPlace* place = displayMode_ == osmOverlay
        ? BackgroundPlace(engine_.Resources().GlobalTheme().backgroundImage, engine_.Input().FullScreenDisplay())
        : nullptr;
    DibSurface* page = place ? state.atlas.Page(static_cast<size_t>(place->page)) : nullptr;
    if (!page)
        return nullptr;
    // Refills the shared backgroundQuad for this target before its texture range is read below.
    // The 0 selects the image's own aspect. A picture in its own cell needs no quad.
    if (!state.backgroundInOwnCell)
        ComputeVideoQuad(0.0f, b, width, height);
    *source = BackgroundSource(*place, *page, state.backgroundInOwnCell, state.backgroundQuad);
    return page;
}

void FrameRenderer::GetVideoOverscanFractions(float* left, float* right, float* top, float* bottom)
{
    CriticalSectionLock hold(engineLock_);
    *left = *right = *top = *bottom = 0.0f;
    // The four values are already zero here, so a window or an unset raster answers zeros and the
    // divisions below never meet a zero size.
    if (!engine_.Input().FullScreenDisplay() || rasterWidth_ <= 0 || rasterHeight_ <= 0)
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    // The raster size turns pixel settings into fractions: a left overscan of 36 on a raster 720
    // wide gives 0.05.
    const auto width = static_cast<float>(rasterWidth_);
    const auto height = static_cast<float>(rasterHeight_);
    *left = static_cast<float>(static_cast<LONG>(settings.overscanVideoLeft)) / width;
    *right = static_cast<float>(static_cast<LONG>(settings.overscanVideoRight)) / width;
    *top = static_cast<float>(static_cast<LONG>(settings.overscanVideoTop)) / height;
    *bottom = static_cast<float>(static_cast<LONG>(settings.overscanVideoBottom)) / height;
}

HRESULT FrameRenderer::ComputeVideoQuad(float a, float b, LONG width, LONG height)
{
    CriticalSectionLock hold(engineLock_);
    const ImageResource* image =
        displayMode_ == osmOverlay ? engine_.Resources().GlobalTheme().backgroundImage : nullptr;
    // The stored quad keeps its earlier values in this case.
    if (!image)
        return S_FALSE;
    FrameState& state = *drawing_;
    // An image not packed yet has an empty place: the quad then has no texture range.
    const ImageAtlasPlace& place = image->places[engine_.Input().FullScreenDisplay() ? 1 : 0];
    // Both cases divide by b, so it must not be 0. An image aspect of 1.5 with b 0.75 gives 2.
    const float aspect = a != 0.0f ? a / b : image->aspectRatio / b;
    // The quad is left in the frame state, where GetVideoQuad and BackgroundSourceOnPage read it.
    FillVideoQuad(place, state.atlas.Atlas().PageWidth(), state.atlas.Atlas().PageHeight(), aspect, width, height,
                  state.backgroundQuad);
    return S_OK;
}

void FrameRenderer::GetVideoQuad(VideoVertex vertices[4])
{
    CriticalSectionLock hold(engineLock_);
    // The size comes from the member because the array parameter is really a pointer; the caller
    // must provide room for the whole quad.
    std::memcpy(vertices, drawing_->backgroundQuad, sizeof drawing_->backgroundQuad);
}

HRESULT FrameRenderer::GetBackgroundImage(IDirect3DTexture9** texture)
{
    if (!texture)
        return E_POINTER;
    *texture = nullptr;
    // The player and its host are asked before the engine lock is taken, so these outside calls do
    // not run under it.
    if (displayMode_ != osmOverlay || VideoCdPlaying())
        return S_FALSE;
    if (PlayerHostInterface* host = frame_ ? frame_->GetPlayerHost() : nullptr; host && host->IsInVideoTransition())
        return S_FALSE;
    CriticalSectionLock hold(engineLock_);
    const FrameState& state = *drawing_;
    const ImageAtlasPlace* place =
        BackgroundPlace(engine_.Resources().GlobalTheme().backgroundImage, engine_.Input().FullScreenDisplay());
    // A picture can be packed before its page has a texture, so both the index and the pointer are
    // checked.
    if (!place || static_cast<size_t>(place->page) >= state.pageTextures.size() || !state.pageTextures[place->page])
        return S_FALSE;
    *texture = state.pageTextures[place->page].Get();
    (*texture)->AddRef();
    return S_OK;
}

HRESULT FrameRenderer::CaptureBackgroundPicture(void* buffer, LONG width, LONG height)
{
    if (!buffer)
        return E_POINTER;
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    const float adjusted = GetAdjustedAspectRatio();
    CriticalSectionLock hold(engineLock_);
    // Without a device this still loads and packs the images, so the capture can find a background
    // that no frame has drawn yet.
    SetDevice(nullptr);
    std::unique_ptr<Bitmap> picture;
    if (HRESULT hr = Bitmap::Create(width, height, PixelFormat32bppARGB, &picture); FAILED(hr))
        return hr;

    // The capture's pixels are as tall as a 480-line picture's at its height.
    RectF source;
    // At height 480 the second quad value is the adjusted ratio itself; at height 240 it is half
    // of that.
    const DibSurface* page =
        BackgroundSourceOnPage(adjusted * static_cast<float>(height) / 480.0f, width, height, &source);
    if (page && page->Bits) {
        // The whole pixels the source rectangle touches, copied out of the page.
        const int left = std::max(0, static_cast<int>(std::floor(source.X)));
        const int top = std::max(0, static_cast<int>(std::floor(source.Y)));
        // The edges are rounded outward: X 10.4 with width 20.2 takes pixels 10 up to 31, so the
        // partly covered ones at both ends are included. The page size caps the range.
        const int right = std::min(page->Width, static_cast<int>(std::ceil(source.X + source.Width)));
        const int bottom = std::min(page->Height, static_cast<int>(std::ceil(source.Y + source.Height)));
        std::unique_ptr<Bitmap> cut;
        // The stride stays the page's full row, since the cut's rows lie that far apart in the
        // page. An empty range or a failed cut leaves the picture undrawn, and the call still goes
        // on.
        if (left < right && top < bottom
            && SUCCEEDED(Bitmap::FromScan0(
                right - left, bottom - top, page->Width * 4, PixelFormat32bppRGB,
                reinterpret_cast<const std::uint8_t*>(page->Bits + static_cast<size_t>(top) * page->Width + left),
                &cut))) {
            Graphics graphics(picture.get());
            // Source copy replaces the picture's pixels instead of blending with them.
            graphics.SetCompositingMode(CompositingModeSourceCopy);
            graphics.SetInterpolationMode(InterpolationModeBilinear);
            // The source rectangle is moved into the cut's own coordinates, keeping its fraction:
            // X 10.4 with left 10 becomes 0.4.
            graphics.DrawImage(*cut, RectF{0, 0, static_cast<float>(width), static_cast<float>(height)},
                               RectF{source.X - static_cast<float>(left), source.Y - static_cast<float>(top),
                                     source.Width, source.Height});
        }
    }

    // The caller's buffer holds the rows bottom-up, as a DIB does.
    BitmapData data;
    const Rect whole{0, 0, width, height};
    // On failure the caller's buffer has not been touched.
    if (HRESULT hr = picture->LockBits(&whole, ImageLockModeRead, PixelFormat32bppARGB, &data); FAILED(hr))
        return hr;
    auto* rows = static_cast<std::uint8_t*>(buffer);
    // The buffer has no padding between rows, so it must hold width * 4 * height bytes.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Rows are copied one by one because the order is reversed and the bitmap's stride may differ
    // from rowBytes. With height 3, row 0 lands in row 2.
    for (LONG row = 0; row < height; ++row)
        std::memcpy(rows + static_cast<size_t>(height - 1 - row) * rowBytes,
                    static_cast<const std::uint8_t*>(data.Scan0) + static_cast<size_t>(row) * data.Stride, rowBytes);
    picture->UnlockBits(&data);
    return S_OK;
}

bool FrameRenderer::DrawGdiBackground(DibSurface& target, const RECT& output)
{
    const float adjusted = GetAdjustedAspectRatio();
    CriticalSectionLock hold(engineLock_);
    // The width check also protects the division below.
    if (target.Width <= 0 || target.Height <= 0 || !target.Dc)
        return false;
    // The adjusted ratio is the screen's; the quad wants the aspect of the target's
    // pixels, so that the picture keeps its own shape on the screen.
    RectF source;
    // For a target of 1280 x 720 and an adjusted ratio of 1, the value passed is 0.5625.
    DibSurface* page =
        BackgroundSourceOnPage(adjusted * static_cast<float>(target.Height) / static_cast<float>(target.Width),
                               target.Width, target.Height, &source);
    if (!page || !page->Dc)
        return false;
    // A picture in its own cell fills only the output rectangle. The quad's range was already
    // cropped to the target's shape, so it covers the whole target.
    const RECT destination = drawing_->backgroundInOwnCell
        ? output
        : RECT{0, 0, static_cast<LONG>(target.Width), static_cast<LONG>(target.Height)};
    // Whole source pixels, kept inside the page.
    const int left = std::max(0, static_cast<int>(std::lround(source.X)));
    const int top = std::max(0, static_cast<int>(std::lround(source.Y)));
    // StretchBlt takes whole pixels, so each edge goes to the nearest one: X 10.6 with width 20.2
    // gives 11 up to 31.
    const int right = std::min(page->Width, static_cast<int>(std::lround(source.X + source.Width)));
    const int bottom = std::min(page->Height, static_cast<int>(std::lround(source.Y + source.Height)));
    // An empty source range answers false without drawing, as does a failed StretchBlt.
    return left < right && top < bottom
        && StretchBlt(target.Dc.get(), destination.left, destination.top, destination.right - destination.left,
                      destination.bottom - destination.top, page->Dc.get(), left, top, right - left, bottom - top,
                      SRCCOPY);
}
