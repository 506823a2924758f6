/*
 * Draws one frame of the player's picture area: the layered video streams if there are any, else
 * the client's slideshow picture, else the client's video texture while the last picture fades
 * out. Layers enter through AddStream and leave through RemoveStream, and DrawStreams refreshes
 * their quads from the streams for each frame. What was drawn last is remembered, so it can still
 * fade once its source has gone. SetDevice must come first, as drawing and layer calls are refused
 * until then, and lock_ guards the layers and the remembered picture.
 */
#include "Lumaro/display/VideoMixer.h"

#include "Lumaro/display/VideoStream.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/dshow/core/Codes.h"
#include "platform/gfx/PictureControls.h"

#include <algorithm>

namespace {
// Packs opacity into the top byte: 0.5 gives 127, so 0x7FFFFFFF. The value must lie in 0..1, which
// SetStreamAlpha ensures by clamping.
D3DCOLOR AlphaWhite(float alpha)
{
    return (DWORD(alpha * 255.0f) << 24) | 0xFFFFFF;
}

D3DCOLOR OpaqueGrey(float level)
{
    const DWORD grey = DWORD(level * 255.0f) & 0xFF;
    return 0xFF000000 | grey << 16 | grey << 8 | grey;
}

// One colour-adjustment factor in four equal components.
void SetFactorConstant(IDirect3DDevice9* device, UINT index, float factor)
{
    const float constant[4] = {factor, factor, factor, factor};
    device->SetPixelShaderConstantF(index, constant, 1);
}

// world := translation (-cx, -cy) × scale × translation (cx, cy) × saved.
D3DXMATRIX AboutCentre(const D3DXMATRIX& scale, float cx, float cy, const D3DXMATRIX& saved)
{
    // D3DX multiplies row vectors, so the leftmost matrix acts first: the centre moves to the
    // origin, is scaled there and moves back, before the saved transform applies.
    D3DXMATRIX toOrigin, back, world;
    D3DXMatrixTranslation(&toOrigin, -cx, -cy, 0);
    D3DXMatrixTranslation(&back, cx, cy, 0);
    D3DXMatrixMultiply(&world, &toOrigin, &scale);
    D3DXMatrixMultiply(&world, &world, &back);
    D3DXMatrixMultiply(&world, &world, &saved);
    return world;
}

void PictureQuad(const PlayerPictureQuad& picture, VideoVertex* vertices)
{
    const float x = picture.x, y = picture.y, w = picture.width, h = picture.height;
    // Corners run top left, top right, bottom left, bottom right, the order a two-triangle strip
    // needs. The white is a placeholder that DrawQuad overwrites.
    const float corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    for (int i = 0; i < 4; ++i)
        vertices[i] = {corners[i][0], corners[i][1], 1.0f, 0xFFFFFFFF, picture.u[i], picture.v[i]};
}

// Rotation about the picture's centre in square-pixel space, then its zoom.
D3DXMATRIX PictureWorld(const PlayerPictureQuad& picture, float pixelAspect, const D3DXMATRIX& saved)
{
    // Turning in raw pixels would skew the picture where pixels are not square. With a pixel
    // aspect of 2 and a quarter turn, (10, 0) stretches to (20, 0), turns to (0, 20) and keeps
    // that height: 10 double-width pixels cover the same length as 20 lines.
    D3DXMATRIX transform, step;
    D3DXMatrixScaling(&transform, pixelAspect, 1, 1);
    D3DXMatrixRotationZ(&step, picture.angle);
    D3DXMatrixMultiply(&transform, &transform, &step);
    D3DXMatrixScaling(&step, 1 / pixelAspect, 1, 1);
    D3DXMatrixMultiply(&transform, &transform, &step);
    D3DXMatrixScaling(&step, picture.zoom, picture.zoom, 1);
    D3DXMatrixMultiply(&transform, &transform, &step);
    return AboutCentre(transform, picture.x + picture.width / 2, picture.y + picture.height / 2, saved);
}

// Vertex colour multiplies the texture, so an OpaqueGrey vertex colour dims the picture; the fades
// rely on this.
void ModulateTextureByColour(IDirect3DDevice9* device)
{
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

HRESULT DrawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, const VideoVertex* vertices, D3DCOLOR colour,
                 const D3DXMATRIX& world)
{
    // Colours a copy, since lastVertices_ is drawn again on later frames. The world transform is
    // left changed for the caller to restore.
    VideoVertex coloured[4];
    for (int i = 0; i < 4; ++i) {
        coloured[i] = vertices[i];
        coloured[i].colour = colour;
    }
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTexture(0, texture);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, coloured, sizeof(VideoVertex));
}

// Moves the quad's corners onto the whole client area of the size.
void CoverClient(VideoVertex* vertices, LONG width, LONG height)
{
    const float corners[4][2] = {{0, 0}, {float(width), 0}, {0, float(height)}, {float(width), float(height)}};
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = corners[i][0];
        vertices[i].y = corners[i][1];
    }
}

// Adds the source to what is already there, so two pictures dimmed to levels that sum to 1 make a
// cross-fade of constant brightness.
void SetBlendOneOne(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}
}

HRESULT VideoMixer::SetPresenter(ID3DPresenter* presenter)
{
    CriticalSectionLock hold(lock_);
    presenter_ = presenter;
    return S_OK;
}

HRESULT VideoMixer::GetPresenter(ID3DPresenter** presenter)
{
    if (!presenter)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *presenter = nullptr;
    if (!presenter_)
        return VFW_E_NOT_FOUND;
    return presenter_.CopyTo(presenter);
}

// The device itself is not kept, as Draw is handed one for each frame; the call only opens the
// mixer for use.
HRESULT VideoMixer::SetDevice(IDirect3DDevice9* device)
{
    if (!device)
        return E_POINTER;
    ready_ = 1;
    return S_OK;
}

HRESULT VideoMixer::IsReady()
{
    return ready_ ? S_OK : VFW_E_WRONG_STATE;
}

// Handle 0 stands for the first layer, the one at the bottom. The pointer leads into the vector,
// so it holds only under lock_ and until a layer is added, moved or removed.
VideoLayer* VideoMixer::FindLayer(StreamHandle handle)
{
    if (handle == 0)
        return layers_.empty() ? nullptr : &layers_.front();
    auto found = std::find_if(layers_.begin(), layers_.end(), [&](const VideoLayer& l) { return l.handle == handle; });
    return found == layers_.end() ? nullptr : &*found;
}

void VideoMixer::RenumberLayers()
{
    // The list runs from the highest z to 0: three layers get 2, 1, 0. DrawStreams paints in that
    // order, so z 0 ends up on top.
    auto z = LONG(layers_.size());
    for (VideoLayer& layer : layers_)
        layer.z = --z;
}

HRESULT VideoMixer::GetStreamVideoSize(StreamHandle handle, LONG* width, LONG* height)
{
    if (!width || !height)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    VideoLayer* layer = FindLayer(handle);
    if (!layer)
        return VFW_E_NOT_FOUND;
    // A listed layer's stream lives until RemoveStream takes the layer away.
    VideoStream::FromCheckedHandle(layer->handle)->GetVideoSize(width, height);
    return S_OK;
}

HRESULT VideoMixer::GetStreamSourceRect(StreamHandle handle, RECT* rect)
{
    if (!rect)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    VideoLayer* layer = FindLayer(handle);
    if (!layer)
        return VFW_E_NOT_FOUND;
    *rect = layer->source;
    return S_OK;
}

HRESULT VideoMixer::GetStreamDestRect(StreamHandle handle, RECT* rect)
{
    if (!rect)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    VideoLayer* layer = FindLayer(handle);
    if (!layer)
        return VFW_E_NOT_FOUND;
    *rect = layer->destination;
    return S_OK;
}

HRESULT VideoMixer::GetStreamZOrder(StreamHandle handle, LONG* z)
{
    if (!z)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    VideoLayer* layer = FindLayer(handle);
    if (!layer)
        return VFW_E_NOT_FOUND;
    *z = layer->z;
    return S_OK;
}

HRESULT VideoMixer::SetStreamZOrder(StreamHandle handle, LONG z)
{
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    VideoLayer* layer = FindLayer(handle);
    if (!layer)
        return VFW_E_NOT_FOUND;
    // The unsigned comparison also catches negative values: with three layers both -1 and 7 become
    // 2.
    const auto highest = DWORD(layers_.size() - 1);
    if (DWORD(z) > highest)
        z = LONG(highest);
    if (layer->z == z)
        return S_FALSE;
    const LONG oldZ = layer->z;
    const VideoLayer moved = *layer;
    layers_.erase(layers_.begin() + (layer - layers_.data()));
    // The others still carry their old z here. With A2 B1 C0, moving A to 0 finds C and steps past
    // it, giving B C A; moving C to 2 finds A and inserts before it, giving C A B.
    auto holder = std::find_if(layers_.begin(), layers_.end(), [&](const VideoLayer& l) { return l.z == z; });
    if (z < oldZ && holder != layers_.end())
        ++holder;
    layers_.insert(holder, moved);
    RenumberLayers();
    return S_OK;
}

HRESULT VideoMixer::GetStreamAlpha(StreamHandle handle, float* alpha)
{
    if (!alpha)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    VideoLayer* layer = FindLayer(handle);
    if (!layer)
        return VFW_E_NOT_FOUND;
    *alpha = layer->alpha;
    return S_OK;
}

HRESULT VideoMixer::SetStreamAlpha(StreamHandle handle, float alpha)
{
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    VideoLayer* layer = FindLayer(handle);
    if (!layer)
        return VFW_E_NOT_FOUND;
    layer->alpha = std::clamp(alpha, 0.0f, 1.0f);
    // The opacity lives in the vertex colours, which DrawStreams carries over when it replaces the
    // vertices.
    for (VideoVertex& vertex : layer->vertices)
        vertex.colour = AlphaWhite(layer->alpha);
    return S_OK;
}

HRESULT VideoMixer::GetUserValue(LONG* value)
{
    if (!value)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *value = userValue_;
    return S_OK;
}

HRESULT VideoMixer::SetUserValue(LONG value)
{
    CriticalSectionLock hold(lock_);
    userValue_ = value;
    return S_OK;
}

// Puts a new stream on top of the others. The sizes are unused, since GetStreamVideoSize and
// DrawStreams ask the stream itself.
HRESULT VideoMixer::AddStream(StreamHandle handle, LONG, LONG, LONG, LONG)
{
    if (!ready_)
        return VFW_E_WRONG_STATE;
    ComPtr<ID3DPresenter> presenter;
    {
        CriticalSectionLock hold(lock_);
        presenter = presenter_;
    }
    if (!presenter)
        return E_UNEXPECTED;
    // The render loop's lock comes before the mixer's: ask it before taking ours.
    ComPtr<IRenderLoop> renderLoop;
    HRESULT hr = presenter->GetRenderLoop(&renderLoop);
    if (FAILED(hr))
        return hr;
    if (!renderLoop)
        return E_UNEXPECTED;
    hr = renderLoop->ValidateStream(handle);
    if (FAILED(hr))
        return hr;

    CriticalSectionLock hold(lock_);
    VideoLayer fresh;
    fresh.handle = handle;
    for (VideoVertex& vertex : fresh.vertices)
        vertex.colour = AlphaWhite(1.0f);
    auto existing =
        std::find_if(layers_.begin(), layers_.end(), [&](const VideoLayer& l) { return l.handle == handle; });
    // A renderer that sets up its surfaces again comes here with a known handle: the layer keeps
    // its place and only its opacity and vertices start afresh.
    if (existing != layers_.end()) {
        existing->alpha = 1.0f;
        std::copy(std::begin(fresh.vertices), std::end(fresh.vertices), existing->vertices);
        return S_OK;
    }
    // A1 B0 becomes A2 B1 with the new layer at 0, which matches what RenumberLayers would assign.
    for (VideoLayer& layer : layers_)
        ++layer.z;
    fresh.z = 0;
    layers_.push_back(fresh);
    return S_OK;
}

HRESULT VideoMixer::RemoveStream(StreamHandle handle)
{
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    // Searches by itself rather than through FindLayer, where handle 0 would remove the first
    // layer.
    auto found = std::find_if(layers_.begin(), layers_.end(), [&](const VideoLayer& l) { return l.handle == handle; });
    if (found == layers_.end())
        return VFW_E_NOT_FOUND;
    layers_.erase(found);
    RenumberLayers();
    return S_OK;
}

HRESULT VideoMixer::IsMoving()
{
    CriticalSectionLock hold(lock_);
    // S_FALSE also counts as success, so a caller has to compare with S_OK. A picture still fading
    // out counts as movement even with no layer left.
    return !layers_.empty() || (fadeCounter_ > 0 && lastTexture_) ? S_OK : S_FALSE;
}

HRESULT VideoMixer::ReleaseDeviceResources()
{
    CriticalSectionLock hold(lock_);
    lastTexture_ = nullptr;
    fadeCounter_ = 0;
    return S_OK;
}

void VideoMixer::RememberPicture(IDirect3DTexture9* texture, const VideoVertex* vertices, const D3DXMATRIX& world)
{
    lastTexture_ = texture;
    std::copy(vertices, vertices + 4, lastVertices_);
    lastWorld_ = world;
    // Restarts the fade for each frame drawn, so the countdown in DrawWithoutPicture begins with
    // the first frame that has no picture.
    fadeCounter_ = FadeFrames;
}

HRESULT VideoMixer::Draw(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, float pixelAspect,
                         IRenderClient* client, LONG width, LONG height, LONG* picturePacing)
{
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return VFW_E_WRONG_STATE;
    if (!device)
        return E_POINTER;
    if (!presenter_)
        return E_UNEXPECTED;
    LONG layoutValue = 0;
    LONG fullClient = 0;
    if (client)
        client->GetVideoLayout(&layoutValue, &fullClient);

    if (!layers_.empty()) {
        if (picturePacing)
            *picturePacing = 0;
        return DrawStreams(device, shader, fullClient, width, height);
    }
    if (!client)
        return S_OK;

    LONG hasPicture = 0;
    PlayerPictureQuad a, b;
    float progress = 1.0f;
    client->GetPicture(width, height, pixelAspect, &hasPicture, &a, &b, &progress);
    HRESULT hr = S_OK;
    if (hasPicture) {
        if (picturePacing)
            *picturePacing = 1;
        hr = DrawSlideshow(device, pixelAspect, a, b, progress);
    } else {
        if (picturePacing)
            *picturePacing = 0;
        hr = DrawWithoutPicture(device, pixelAspect, client, layoutValue, fullClient, width, height);
    }
    // GetPicture hands over a reference with each texture, dropped here once drawing is done;
    // lastTexture_ holds one of its own.
    if (a.texture)
        a.texture->Release();
    if (b.texture)
        b.texture->Release();
    return hr;
}

HRESULT VideoMixer::DrawStreams(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, LONG fullClient, LONG width,
                                LONG height)
{
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    HRESULT hr = device->SetPixelShader(shader);
    if (FAILED(hr))
        return hr;
    const ColourAdjustFactors factors =
        ColourAdjustFactorsOf(LONG(settings.vmrSaturation), LONG(settings.vmrContrast), LONG(settings.vmrBrightness));
    // Registers 4, 5 and 6 are where the shader has to read these factors, so the numbers must
    // change on both sides together.
    SetFactorConstant(device, 4, factors.saturation);
    SetFactorConstant(device, 5, factors.contrast);
    SetFactorConstant(device, 6, factors.brightness);
    D3DXMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);

    for (VideoLayer& layer : layers_) {
        // A listed layer's stream lives until RemoveStream takes the layer away.
        VideoStream* stream = VideoStream::FromCheckedHandle(layer.handle);
        StreamQuad quad = stream->NextQuad();
        // NextQuad brings vertices with colours of their own; keeping the layer's preserves the
        // opacity SetStreamAlpha chose.
        for (int i = 0; i < 4; ++i) {
            const D3DCOLOR colour = layer.vertices[i].colour;
            layer.vertices[i] = quad.vertices[i];
            layer.vertices[i].colour = colour;
        }
        // Stored for GetStreamSourceRect and GetStreamDestRect, which therefore report the frame
        // drawn last.
        layer.destination = quad.destination;
        layer.source = quad.source;
        layer.zoom = quad.factor;
        ComPtr<IDirect3DTexture9> texture = stream->CurrentTexture();
        device->SetTexture(0, texture.Get());
        // Without a pixel shader these stages take colour from the texture alone and alpha from
        // the vertex, so the layer's opacity is applied.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetFVF(VideoVertexFormat);

        D3DXMATRIX world = saved;
        // Covering the client area ignores the zoom. Otherwise the quad grows about its centre: a
        // destination of 100..500 at factor 1.5 has its centre at 300 and spans 0..600.
        if (fullClient) {
            CoverClient(layer.vertices, width, height);
        } else {
            D3DXMATRIX scale;
            D3DXMatrixScaling(&scale, quad.factor, quad.factor, 1);
            const float cx = float(quad.destination.left + quad.destination.right) / 2;
            const float cy = float(quad.destination.top + quad.destination.bottom) / 2;
            world = AboutCentre(scale, cx, cy, saved);
        }
        device->SetTransform(D3DTS_WORLD, &world);
        hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, layer.vertices, sizeof(VideoVertex));
        // Each layer overwrites the one before, so the topmost is what fades out later.
        RememberPicture(texture.Get(), layer.vertices, world);
        device->SetTransform(D3DTS_WORLD, &saved);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT VideoMixer::DrawSlideshow(IDirect3DDevice9* device, float pixelAspect, const PlayerPictureQuad& a,
                                  const PlayerPictureQuad& b, float progress)
{
    D3DXMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    device->SetFVF(VideoVertexFormat);
    ModulateTextureByColour(device);
    VideoVertex verticesA[4];
    PictureQuad(a, verticesA);
    const D3DXMATRIX worldA = PictureWorld(a, pixelAspect, saved);
    HRESULT hr = S_OK;
    // At progress 0.25 the old picture b is drawn at 0.75 and the new picture a is added at 0.25.
    // Exactly 1 means the change is over, and b is not drawn.
    const bool fading = progress != 1.0f;
    if (fading) {
        VideoVertex verticesB[4];
        PictureQuad(b, verticesB);
        hr = DrawQuad(device, b.texture, verticesB, OpaqueGrey(1.0f - progress), PictureWorld(b, pixelAspect, saved));
        SetBlendOneOne(device);
        if (SUCCEEDED(hr))
            hr = DrawQuad(device, a.texture, verticesA, OpaqueGrey(progress), worldA);
    } else if (a.texture) {
        hr = DrawQuad(device, a.texture, verticesA, 0xFFFFFFFF, worldA);
    }
    if (a.texture || fading)
        RememberPicture(a.texture, verticesA, worldA);
    device->SetTransform(D3DTS_WORLD, &saved);
    return hr;
}

HRESULT VideoMixer::DrawWithoutPicture(IDirect3DDevice9* device, float pixelAspect, IRenderClient* client,
                                       LONG layoutValue, LONG fullClient, LONG width, LONG height)
{
    device->SetFVF(VideoVertexFormat);
    ModulateTextureByColour(device);
    float fadeLevel = 0;
    bool fadingLast = false;
    HRESULT hr = S_OK;
    if (fadeCounter_ > 0 && lastTexture_) {
        // A counter of 5 gives level 0.8, then 0.6, 0.4 and 0.2 on the following frames. The step
        // from 1 to 0 draws nothing, as its level would be 0.
        const LONG before = fadeCounter_--;
        if (before >= 2) {
            fadingLast = true;
            fadeLevel = float(fadeCounter_) * 0.2f;
            D3DXMATRIX saved;
            device->GetTransform(D3DTS_WORLD, &saved);
            hr = DrawQuad(device, lastTexture_.Get(), lastVertices_, OpaqueGrey(fadeLevel), lastWorld_);
            device->SetTransform(D3DTS_WORLD, &saved);
        }
    }

    ComPtr<IDirect3DTexture9> videoTexture;
    client->GetVideoTexture(&videoTexture);
    if (!videoTexture)
        return hr;
    // GetVideoQuad takes no size, so the quad has to be computed for this client area first.
    client->ComputeVideoQuad(layoutValue, pixelAspect, width, height);
    VideoVertex quad[4] = {};
    client->GetVideoQuad(quad);
    if (fullClient)
        CoverClient(quad, width, height);
    // The video is added to the fading picture at the complementary level: 0.2 while the picture
    // is at 0.8. With no fade its level is 1.
    if (fadingLast)
        SetBlendOneOne(device);
    D3DXMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    const HRESULT drawn = DrawQuad(device, videoTexture.Get(), quad, OpaqueGrey(1.0f - fadeLevel), world);
    return FAILED(hr) ? hr : drawn;
}
