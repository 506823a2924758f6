/*
 * Builds an engine whose program folder, plugin folder and image cache lie under one temporary
 * folder, and keeps its start result for the caller to check. BeginLayers has to come before a
 * case adds layers, since it stores the device and the transforms in the frame state and opens the
 * list entry.
 */
#include "Lumaro/ui/drawing/DrawingTestHelpers.h"

#include "Lumaro/ui/drawing/FrameState.h"
#include "platform/text/Utf.h"

DrawingTestEngine::DrawingTestEngine(LONG mode, LONG width, LONG height, ComPtr<IUnknown> player)
        : width(width),
          height(height)
{
    OsdEngineLinks links;
    links.displayMode = mode;
    links.player = std::move(player);
    engine = std::make_unique<OsdEngine>(std::move(links));
    OsdEngineStartValues values;
    values.programFolder = Utf8ToWide(root.Path());
    values.pluginFolder = Utf8ToWide(root.Path());
    values.imageCachePath = Utf8ToWide(root.Path() + "imagecache.db");
    started = SUCCEEDED(engine->Start(values));
    engine->Frame().SetViewport(false, 0, static_cast<float>(width) / height, width, height, width, height, width,
                                height);
}

DrawingTestEngine::~DrawingTestEngine()
{
    // Runs before the members are destroyed, so the threads stop while the engine and its folders
    // still exist.
    engine->StopWorkerThreads(false);
}

void DrawingTestEngine::BeginLayers(IDirect3DDevice9* device)
{
    D3DXMATRIX scaling, translation, world;
    D3DXMatrixScaling(&scaling, 2.0f / width, -2.0f / height, 1);
    D3DXMatrixTranslation(&translation, -1, 1, 0);
    // Scaling comes first, then the shift: at width 32, x = 32 becomes 2 - 1 = 1 and y = 32
    // becomes -2 + 1 = -1.
    D3DXMatrixMultiply(&world, &scaling, &translation);
    FrameState& state = engine->Frame().Drawing();
    state.renderDevice = device;
    state.transform =
        SetRectTransform(world, 0, 0, static_cast<float>(width), static_cast<float>(height), width, height);
    if (device) {
        device->SetTransform(D3DTS_WORLD, &state.transform.world);
        device->SetTransform(D3DTS_VIEW, &state.transform.view);
        device->SetTransform(D3DTS_PROJECTION, &state.transform.projection);
        device->SetPixelShader(state.layerShader.Get());
    }
    engine->Frame().AddToDrawList(nullptr);
}
