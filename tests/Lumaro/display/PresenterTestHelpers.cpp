/*
 * Draws test colours through a Direct3D 9 device and answers a presenter's calls from plain fields
 * a test sets beforehand. FillPixels does the drawing for both the interface and the wait cursor,
 * so those two share its pixel rule and the texture stage state it leaves behind. The slideshow
 * answer comes from the hook when one is set, otherwise from the picture fields, which use up
 * picturesLeft. A test typically makes a hidden window, lets the presenter draw, then reads the
 * back buffer to compare pixels.
 */
#include "PresenterTestHelpers.h"

#include "platform/window/Window.h"

#include "platform/d3d/DeviceTestHelpers.h"

namespace {
struct ColouredVertex {
    float x, y, z;
    D3DCOLOR colour;
};
}

// Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lays the edges
// between pixels. With left 0 and right 4 the quad runs from -0.5 to 3.5 and covers columns 0 to
// 3; right and bottom are therefore exclusive. Without the shift, edges would run through pixel
// centres.
void FillPixels(IDirect3DDevice9* device, float left, float top, float right, float bottom, D3DCOLOR colour)
{
    const ColouredVertex quad[4] = {{left - 0.5f, top - 0.5f, 0, colour},
                                    {right - 0.5f, top - 0.5f, 0, colour},
                                    {left - 0.5f, bottom - 0.5f, 0, colour},
                                    {right - 0.5f, bottom - 0.5f, 0, colour}};
    // Both colour and alpha are taken from the vertex alone, so a texture or stage setting left by
    // earlier drawing can't tint the result. These states are not restored afterwards.
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColouredVertex));
}

HRESULT RecordingClient::OnDeviceCreated(IDirect3DDevice9*)
{
    ++devicesCreated;
    return S_OK;
}

HRESULT RecordingClient::OnDeviceLost()
{
    ++devicesLost;
    return S_OK;
}

// The columns count from x and the full height is filled; the width is ignored. With x 10,
// interfaceLeft 4 and interfaceRight 8, columns 14 to 17 are coloured.
HRESULT RecordingClient::RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG, LONG height)
{
    if (interfaceColour)
        FillPixels(device, float(x + interfaceLeft), float(y), float(x + interfaceRight), float(y + height),
                   interfaceColour);
    return S_OK;
}

HRESULT RecordingClient::GetDeviceOptions(LONG* windowedOut, LONG* maximizedOut)
{
    *windowedOut = windowed;
    *maximizedOut = maximized;
    return S_OK;
}

// The sizes and progress are written even when no cursor is drawn; active and the S_FALSE result
// tell the caller that nothing was.
HRESULT RecordingClient::RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                          float* progressOut, float* easedProgress)
{
    *active = waitCursorColour != 0;
    *width = size;
    *height = size;
    *progressOut = 1.0f;
    *easedProgress = 1.0f;
    if (waitCursorColour) {
        D3DXMATRIX world;
        // Scaling comes first and the shift second, mapping pixels to a -1 to 1 square with y
        // pointing up. For size 64, (0, 0) goes to (-1, 1) and (64, 64) to (1, -1). Swapping the
        // two factors would scale the shift as well.
        D3DXMatrixScaling(&world, 2.0f / float(size), -2.0f / float(size), 1);
        D3DXMATRIX shift;
        D3DXMatrixTranslation(&shift, -1, 1, 0);
        D3DXMatrixMultiply(&world, &world, &shift);
        device->SetTransform(D3DTS_WORLD, &world);
        // Blending is off so that the colour replaces the target whatever its alpha. It is then
        // switched on outright, not put back to an earlier value, and the world matrix stays
        // changed.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        FillPixels(device, 0, 0, float(size), float(size), waitCursorColour);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }
    return waitCursorColour ? S_OK : S_FALSE;
}

HRESULT RecordingClient::GetPixelAspect(float* aspect)
{
    *aspect = 1.0f;
    return S_OK;
}

HRESULT RecordingClient::ComputeVideoQuad(LONG, float, LONG, LONG)
{
    return S_OK;
}

// Success with a null texture means there is no video picture to draw.
HRESULT RecordingClient::GetVideoTexture(IDirect3DTexture9** texture)
{
    *texture = nullptr;
    return S_OK;
}

HRESULT RecordingClient::GetVideoQuad(VideoVertex*)
{
    return S_OK;
}

HRESULT RecordingClient::GetVideoLayout(LONG* layoutValue, LONG* fullClient)
{
    *layoutValue = 0;
    *fullClient = 0;
    return S_OK;
}

HRESULT RecordingClient::GetClientSize(LONG* width, LONG* height)
{
    *width = clientWidth;
    *height = clientHeight;
    return S_OK;
}

HRESULT RecordingClient::GetPicture(LONG width, LONG height, float pixelAspect, LONG* hasPicture, PlayerPictureQuad* a,
                                    PlayerPictureQuad* b, float* progressOut)
{
    // The hook takes precedence, and picturesLeft is neither checked nor lowered on this path.
    if (pictureHook) {
        PlayerPictures pictures;
        pictureHook(width, height, pixelAspect, &pictures);
        *hasPicture = pictures.hasPicture;
        *a = pictures.current;
        *b = pictures.previous;
        *progressOut = pictures.fadeProgress;
        return S_OK;
    }
    // Nothing is written here, so the caller has to preset hasPicture to see that there is no
    // picture.
    if (picturesLeft <= 0)
        return S_OK;
    --picturesLeft;
    *hasPicture = 1;
    // Each side falls back on its own: a 32 wide picture in a 64 wide area starts at 16, while a
    // height of 0 still fills the area's height.
    const float w = pictureWidth > 0 ? pictureWidth : float(width);
    const float h = pictureHeight > 0 ? pictureHeight : float(height);
    const PlayerPictureQuad whole = {
        nullptr, (float(width) - w) / 2, (float(height) - h) / 2, w, h, {0, 1, 0, 1}, {0, 0, 1, 1}, angle, 1.0f};
    *a = whole;
    *b = whole;
    a->texture = pictureA;
    b->texture = pictureB;
    // The caller receives a reference of its own to each texture, and the test's pointers stay
    // valid after it releases them.
    if (pictureA)
        pictureA->AddRef();
    if (pictureB)
        pictureB->AddRef();
    *progressOut = progress;
    return S_OK;
}

HWND MakeHiddenWindow(int width, int height)
{
    static const wchar_t className[] = L"PresenterTestFrame";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = className;
    // A second call fails to register the same name, which is harmless because the first
    // registration still serves CreateWindowExW.
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// Returns empty, with width left unwritten, when there is no device or no back buffer.
std::vector<std::uint32_t> ReadPresenterBackBuffer(ID3DPresenter* presenter, UINT* width)
{
    ComPtr<IDirect3DDevice9> device;
    presenter->GetDevice(&device);
    if (!device)
        return {};
    ComPtr<IDirect3DSurface9> backBuffer;
    if (FAILED(device->GetBackBuffer(0, 0, 0, &backBuffer)))
        return {};
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    *width = desc.Width;
    return d3d_test::ReadBack(device.Get(), backBuffer.Get());
}
