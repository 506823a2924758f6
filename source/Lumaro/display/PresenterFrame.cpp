// The presenter's two halves of a frame: Compose draws the interface (when it changed)
// and the wait cursor into their textures; RenderFrame lays the video, the interface
// texture and the wait cursor onto the back buffer and presents it.
#include "Lumaro/display/D3DPresenter.h"
#include "platform/d3d/RenderTexture.h"

namespace {
// Position, colour and three texture coordinate sets (vertex format 0x342, 40 bytes).
struct InterfaceVertex {
    float x, y, z;
    D3DCOLOR colour;
    // FillQuad writes the same pair into all three sets, so a texture stage reads the same
    // coordinates whichever set it is pointed at.
    float u0, v0, u1, v1, u2, v2;
};
// Position 12 bytes, colour 4 and six texture floats 24 make 40. The draw calls pass this size as
// the vertex stride, so padding would shift every vertex after the first.
static_assert(sizeof(InterfaceVertex) == 40);
// Direct3D fixes the order of the parts as position, diffuse colour, texture coordinates; the
// struct's fields have to keep that order.
constexpr DWORD InterfaceVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3;

// Maps vertices in pixels of a target of the size to clip space.
D3DXMATRIX PixelWorld(float width, float height)
{
    // With row vectors the left matrix applies first: scale, then shift. For a width of 800, x = 0
    // goes to -1, 400 to 0 and 800 to 1. The negative y scale turns pixel rows, which count
    // downwards, into clip space, which counts upwards.
    D3DXMATRIX scale, shift, world;
    D3DXMatrixScaling(&scale, 2 / width, -2 / height, 1);
    D3DXMatrixTranslation(&shift, -1, 1, 0);
    D3DXMatrixMultiply(&world, &scale, &shift);
    return world;
}

// Writes four vertices, so the array behind quad must hold at least that many. u0, v0 belong to
// the top left corner and u1, v1 to the bottom right.
void FillQuad(InterfaceVertex* quad, float left, float top, float right, float bottom, float z, float u0, float v0,
              float u1, float v1)
{
    // Top left, top right, bottom left, bottom right is triangle strip order: two triangles
    // sharing the diagonal cover the rectangle. Another order would leave part of it uncovered.
    const float corners[4][4] = {
        {left, top, u0, v0}, {right, top, u1, v0}, {left, bottom, u0, v1}, {right, bottom, u1, v1}};
    for (int i = 0; i < 4; ++i) {
        const float u = corners[i][2], v = corners[i][3];
        quad[i] = {corners[i][0], corners[i][1], z, 0xFFFFFFFF, u, v, u, v, u, v};
    }
}

// Clamping keeps linear filtering at a picture's border from mixing in texels of the opposite
// border. With filters false the sampler's present filters stay as they are.
void SetClampedLinearSampler(IDirect3DDevice9* device, DWORD sampler, bool filters)
{
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    if (filters) {
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
}

// The states both halves draw with, apart from blending.
void SetPlainDrawing(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    // Without culling a quad shows whichever way its corners wind, also after a transform that
    // mirrors it.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// Leaves the separate alpha blending state alone. While that is off, the two factors apply to
// colour and alpha alike.
void SetBlend(IDirect3DDevice9* device, DWORD source, DWORD destination)
{
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, source);
    device->SetRenderState(D3DRS_DESTBLEND, destination);
}

// Passes the texel on unchanged; the vertex colour has no part in the result.
void TextureAsItIs(IDirect3DDevice9* device, DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// A null texture gives a null surface, which SetRenderTarget refuses for target 0, so callers meet
// a lost texture as a failed call there.
ComPtr<IDirect3DSurface9> LevelZero(IDirect3DTexture9* texture)
{
    ComPtr<IDirect3DSurface9> level;
    if (texture)
        texture->GetSurfaceLevel(0, &level);
    return level;
}
}

// The texture's size is written first and stands when there is no video source; otherwise the
// source may overwrite it with the client size.
void D3DPresenter::InterfaceArea(LONG* width, LONG* height)
{
    *width = LONG(interfaceWidth_);
    *height = LONG(interfaceHeight_);
    if (videoSource_)
        videoSource_->GetClientSize(width, height);
}

// Wipes the whole interface texture to transparent black and marks it stale, so that the next
// Compose draws the pages even if they report no change.
HRESULT D3DPresenter::ClearInterface()
{
    CriticalSectionLock hold(deviceLock_);
    if (!device_ || !ready_)
        return S_OK;
    ComPtr<IDirect3DSurface9> level = LevelZero(interfaceTexture_.Get());
    HRESULT hr = device_->SetRenderTarget(0, level.Get());
    if (SUCCEEDED(hr))
        hr = device_->SetDepthStencilSurface(nullptr);
    if (SUCCEEDED(hr))
        hr = device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Both flags are raised even when the clear failed, so a redraw follows in either case.
    interfaceStale_ = true;
    composedSinceFrame_ = true;
    return hr;
}

// Draws in two independent passes under deviceLock_: the wait cursor on each call, then the
// interface if it is stale or the source reports a change. The results stay in the textures and in
// the waitCursor members, from which RenderFrame takes them.
HRESULT D3DPresenter::Compose()
{
    CriticalSectionLock hold(deviceLock_);
    if (!device_ || !ready_)
        return S_OK;
    IDirect3DDevice9* device = device_.Get();

    // Wait cursor: a failure here still lets the interface be drawn. Its picture changes
    // while it shows, and once more when it goes. Its target is cleared only after
    // something was drawn into it, and resolved only then.
    const LONG cursorWasVisible = waitCursorVisible_;
    if (SUCCEEDED(device->SetRenderTarget(0, waitCursorTarget_.Get()))
        && SUCCEEDED(device->SetDepthStencilSurface(waitCursorDepth_.Get()))
        && (waitCursorTargetClear_
            || SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0)))
        && SUCCEEDED(device->BeginScene())) {
        // At this point the target is empty, either left so by the last call or cleared just now;
        // the flag falls again below if something is drawn.
        waitCursorTargetClear_ = true;
        // Stands for nothing drawn, so without a source the target still counts as clear.
        HRESULT drawn = S_FALSE;
        if (videoSource_)
            drawn = videoSource_->RenderWaitCursor(device, waitCursorSize_, &waitCursorVisible_, &waitCursorWidth_,
                                                   &waitCursorHeight_, &waitCursorAlpha_, &waitCursorZoom_);
        device->EndScene();
        // A failure code counts as drawn too, because it may have left part of a picture that the
        // next call must clear.
        if (drawn != S_FALSE) {
            waitCursorTargetClear_ = false;
            ComPtr<IDirect3DSurface9> resolved = LevelZero(waitCursorTexture_.Get());
            device->StretchRect(waitCursorTarget_.Get(), nullptr, resolved.Get(), nullptr, D3DTEXF_LINEAR);
        }
    }
    if (waitCursorVisible_ || cursorWasVisible)
        composedSinceFrame_ = true;

    // The interface texture keeps its picture while the pages draw the same.
    if (!interfaceStale_ && (!videoSource_ || videoSource_->InterfaceChanged(device) != S_OK))
        return S_OK;
    // Reached only for a stale texture or an answer of exactly S_OK; S_FALSE and error codes both
    // keep the old picture.
    ComPtr<IDirect3DSurface9> level = LevelZero(interfaceTexture_.Get());
    HRESULT hr = device->SetRenderTarget(0, level.Get());
    if (FAILED(hr))
        return hr;
    hr = device->SetDepthStencilSurface(nullptr);
    if (FAILED(hr))
        return hr;
    // The world transform is device state shared with other drawing, so it is put back after the
    // scene.
    D3DXMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    const D3DXMATRIX world = PixelWorld(float(interfaceWidth_), float(interfaceHeight_));
    device->SetTransform(D3DTS_WORLD, &world);

    for (DWORD sampler = 0; sampler < 3; ++sampler)
        SetClampedLinearSampler(device, sampler, sampler < 2);
    // The texture ends up holding premultiplied colour: colour blends by source
    // alpha, alpha by one and inverse source alpha.
    SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // Half opaque white over the cleared texture gives colour 1 * 0.5 = 0.5 and alpha 0.5 * 1 =
    // 0.5. With the colour factors used for alpha as well, alpha would come out as 0.5 * 0.5 =
    // 0.25 and the layer would later cover too little of the video.
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    SetPlainDrawing(device);

    LONG width = 0, height = 0;
    InterfaceArea(&width, &height);
    // Centres the area in the texture: a texture 1920 wide and a client 1280 wide give x = 320.
    // RenderFrame computes the same offsets to find the picture again, so the two must stay alike.
    const LONG x = (LONG(interfaceWidth_) - width) / 2;
    const LONG y = (LONG(interfaceHeight_) - height) / 2;
    // Corner coordinates, not a size, with one extra pixel to the left and above. Texels outside
    // the rectangle keep their old content.
    const D3DRECT area = {x - 1, y - 1, width + x, height + y};
    // Transparent black is the start that premultiplied colour needs; any other colour would show
    // through wherever the pages draw nothing.
    hr = device->Clear(1, &area, D3DCLEAR_TARGET, 0, 1.0f, 0);
    if (SUCCEEDED(hr))
        hr = device->BeginScene();
    if (SUCCEEDED(hr)) {
        if (videoSource_)
            hr = videoSource_->RenderInterface(device, x, y, width, height);
        // BeginScene must be paired with EndScene even if the drawing failed; the drawing's error
        // is the one reported.
        const HRESULT ended = device->EndScene();
        if (SUCCEEDED(hr))
            hr = ended;
    }
    // Has to go off again, because SetBlend does not touch it and the layers of RenderFrame would
    // inherit these alpha factors.
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device->SetTransform(D3DTS_WORLD, &saved);
    // After a failure the texture stays stale, so the next Compose tries again without asking the
    // source.
    interfaceStale_ = FAILED(hr);
    composedSinceFrame_ = true;
    ++interfaceComposeCount_;
    return hr;
}

// Paints back to front, each layer blending over the ones before it. If the back buffer or its
// depth surface cannot be set, the drawing is skipped but the back buffer is still presented; a
// scene that fails to begin or end returns without presenting.
HRESULT D3DPresenter::RenderFrame()
{
    if (!device_ || !ready_)
        return S_OK;
    IDirect3DDevice9* device = device_.Get();
    LONG width = 0, height = 0;
    InterfaceArea(&width, &height);
    const LONG x0 = (LONG(interfaceWidth_) - width) / 2;
    const LONG y0 = (LONG(interfaceHeight_) - height) / 2;
    float pixelAspect = 1.0f;
    if (videoSource_)
        videoSource_->GetPixelAspect(&pixelAspect);

    if (SUCCEEDED(device->SetRenderTarget(0, backBuffer_.Get()))
        && SUCCEEDED(device->SetDepthStencilSurface(depthSurface_.Get()))) {
        SetClampedLinearSampler(device, 0, true);
        SetPlainDrawing(device);
        SetBlend(device, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
        // Only the client sized corner of the back buffer is used, the same part that windowed
        // presenting copies.
        const D3DRECT whole = {0, 0, width, height};
        device->Clear(1, &whole, D3DCLEAR_TARGET, 0, 1.0f, 0);
        D3DXMATRIX saved;
        device->GetTransform(D3DTS_WORLD, &saved);
        // Scaled by the back buffer, not the client, so that one unit stays one pixel when the two
        // differ. With a back buffer 1920 wide, a client edge at 1280 lands at 1280 * 2 / 1920 - 1
        // = 0.33.
        const D3DXMATRIX pixelWorld =
            PixelWorld(float(presentParameters_.BackBufferWidth), float(presentParameters_.BackBufferHeight));
        device->SetTransform(D3DTS_WORLD, &pixelWorld);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        ComPtr<IRenderClient> client;
        if (videoSource_)
            videoSource_->GetClient(&client);

        HRESULT hr = device->BeginScene();
        if (FAILED(hr)) {
            device->SetTransform(D3DTS_WORLD, &saved);
            return hr;
        }
        if (mixer_)
            mixer_->Draw(device, colourShader_.Get(), pixelAspect, client.Get(), width, height, &picturePacing_);
        // Set once more, so that the layers do not depend on the blending, shader and transform
        // the mixer leaves behind. ONE as source factor suits the premultiplied interface texture.
        SetBlend(device, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
        device->SetPixelShader(nullptr);
        device->SetTransform(D3DTS_WORLD, &pixelWorld);
        if (videoSource_)
            DrawInterfaceLayer(width, height, x0, y0);
        if (waitCursorVisible_)
            DrawWaitCursorLayer(width, height, pixelWorld);
        device->SetTransform(D3DTS_WORLD, &saved);
        hr = device->EndScene();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        if (FAILED(hr))
            return hr;
    }
    return PresentBackBuffer(width, height);
}

// Copies the centred part of the interface texture one to one onto the client area. With a texture
// 1920 wide, a client 1280 wide and x0 = 320, u runs from 0.167 to 0.833.
void D3DPresenter::DrawInterfaceLayer(LONG width, LONG height, LONG x0, LONG y0)
{
    IDirect3DDevice9* device = device_.Get();
    const auto textureWidth = float(interfaceWidth_);
    const auto textureHeight = float(interfaceHeight_);
    InterfaceVertex quad[4];
    // Direct3D 9 puts pixel centres at whole coordinates but texel centres at halves. Moving the
    // quad by half a pixel makes them meet; otherwise linear filtering would blur the interface.
    FillQuad(quad, -0.5f, -0.5f, float(width) - 0.5f, float(height) - 0.5f, 0, float(x0) / textureWidth,
             float(y0) / textureHeight, float(x0 + width) / textureWidth, float(y0 + height) / textureHeight);
    device->SetTexture(0, interfaceTexture_.Get());
    TextureAsItIs(device, 0);
    device->SetFVF(InterfaceVertexFormat);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(InterfaceVertex));
}

void D3DPresenter::DrawWaitCursorLayer(LONG width, LONG height, const D3DXMATRIX& pixelWorld)
{
    IDirect3DDevice9* device = device_.Get();
    // A zoom of 0 shows the cursor at half size, a zoom of 1 at full size.
    const float s = (waitCursorZoom_ + 1) * 0.5f;
    D3DXMATRIX world, step;
    // Moves the client's centre to the origin, scales there and moves back, so the cursor grows
    // about the centre instead of the top left corner. The pixel to clip space step must come
    // last.
    D3DXMatrixTranslation(&world, -float(width) / 2, -float(height) / 2, 0);
    D3DXMatrixScaling(&step, s, s, 1);
    D3DXMatrixMultiply(&world, &world, &step);
    D3DXMatrixTranslation(&step, float(width) / 2, float(height) / 2, 0);
    D3DXMatrixMultiply(&world, &world, &step);
    D3DXMatrixMultiply(&world, &world, &pixelWorld);
    device->SetTransform(D3DTS_WORLD, &world);
    // The fade below changes alpha alone, so colour has to be weighted by source alpha here; with
    // ONE the cursor would not fade.
    SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);

    // Expects an alpha from 0 to 1: 0.5 gives 127, hence 0x7FFFFFFF.
    const D3DCOLOR alphaColour = (DWORD(waitCursorAlpha_ * 255.0f) << 24) | 0xFFFFFF;
    // The small texture is made at the first need and kept; later draws only refill it with the
    // current alpha.
    if (!alphaTexture_) {
        UINT realWidth = 0, realHeight = 0;
        CreateRenderTexture(device, 2, 2, D3DFMT_A8R8G8B8, alphaColour, &alphaTexture_, &realWidth, &realHeight);
    }
    ComPtr<IDirect3DSurface9> alphaLevel = LevelZero(alphaTexture_.Get());
    if (alphaLevel)
        device->ColorFill(alphaLevel.Get(), nullptr, alphaColour);

    device->SetTexture(0, waitCursorTexture_.Get());
    TextureAsItIs(device, 0);
    device->SetTexture(1, alphaTexture_.Get());
    // Stage 1 hands the colour of stage 0 on and multiplies its alpha by the constant alpha of the
    // small texture.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);

    const auto side = float(waitCursorSize_);
    const auto pictureWidth = float(waitCursorWidth_);
    const auto pictureHeight = float(waitCursorHeight_);
    const float left = (float(width) - pictureWidth) / 2 - 0.5f;
    const float top = (float(height) - pictureHeight) / 2 - 0.5f;
    InterfaceVertex quad[4];
    // The picture sits in the middle of the square cursor texture. With side 256 and a picture 128
    // wide, u runs from 128 / 512 = 0.25 to 384 / 512 = 0.75.
    FillQuad(quad, left, top, left + pictureWidth, top + pictureHeight, 1.0f, (side - pictureWidth) / (2 * side),
             (side - pictureHeight) / (2 * side), (side + pictureWidth) / (2 * side),
             (side + pictureHeight) / (2 * side));
    device->SetFVF(InterfaceVertexFormat);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(InterfaceVertex));

    // Stage 1 must be off again, or the next interface layer, which sets up stage 0 only, would be
    // faded along with the cursor.
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

HRESULT D3DPresenter::PresentBackBuffer(LONG width, LONG height)
{
    // Full screen shows the whole back buffer; rectangles are allowed only with the copy swap
    // effect.
    if (!presentParameters_.Windowed)
        return device_->Present(nullptr, nullptr, nullptr, nullptr);
    // Locking the back buffer makes the driver finish the frame before it is shown;
    // a back buffer that cannot be locked is shown all the same.
    ComPtr<IDirect3DSurface9> backBuffer;
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, 0, &backBuffer))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            backBuffer->UnlockRect();
    }
    // Source and destination are the same rectangle, so the client part is shown unscaled even if
    // the back buffer is larger.
    const RECT rect = {0, 0, width, height};
    return device_->Present(&rect, &rect, nullptr, nullptr);
}
