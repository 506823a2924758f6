// Direct3D figures on the surfaceless EGL platform (llvmpipe without a GPU): device
// calls per second through the device's GL thread (a state set and a two-quad
// DrawIndexedPrimitiveUP per call), and milliseconds per frame of 300 interface
// layers at 1280 x 720 through the layer shader.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/Direct3D9.h"

namespace {

struct LayerVertex {
    float x, y, z;
    DWORD diffuse;
    float tu0, tv0, tu1, tv1, tu2, tv2;
};

const char kLayerShader[] = "ps.1.1\t\t\t\t\t\ttex t0\t\t\t\t\t\ttex t1\t\t\t\t\t\ttex t2\t\t\t\t\t\t"
                            "lrp r0, c3, t0, t1\t\t\tadd r0.rgb, r0, t2\t\t\tadd r0.rgb, r0, c0\t\t\t"
                            "+ mov r0.a, r0\t\t\t\tdp3 r1.rgb, r0, c1\t\t\t+ mov r1.a, r0\t\t\t\t"
                            "lrp r0, c2, r0, r1\t\t\tmul r0, r0, c4\t\t\t\t";

struct Bench {
    ComPtr<IDirect3D9> direct3D;
    ComPtr<IDirect3DDevice9> device;
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DPixelShader9> shader;
};

Bench& Device()
{
    static Bench* bench = [] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("EGL_PLATFORM");
        auto* made = new Bench;
        made->direct3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 1280;
        parameters.BackBufferHeight = 720;
        parameters.Windowed = 1;
        if (!made->direct3D
            || FAILED(made->direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &made->device))
            || FAILED(
                made->device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made->texture, nullptr)))
            std::abort();
        ComPtr<ID3DXBuffer> code;
        if (FAILED(D3DXAssembleShader(kLayerShader, sizeof kLayerShader, nullptr, nullptr, 0, &code, nullptr))
            || FAILED(
                made->device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &made->shader)))
            std::abort();
        return made;
    }();
    return *bench;
}

// Quads of the given pixel size in clip space, in a row from the top-left corner.
std::vector<LayerVertex> Quads(int count, float width, float height)
{
    std::vector<LayerVertex> vertices;
    for (int i = 0; i < count; ++i) {
        const float left = -1 + static_cast<float>(i % 8) * 0.2f, top = 1 - static_cast<float>(i / 8 % 8) * 0.2f;
        const float w = width / 640, h = height / 360;
        vertices.push_back({left, top, 0, 0, 0, 0, 0, 0, 0, 0});
        vertices.push_back({left + w, top, 0, 0, 1, 0, 1, 0, 1, 0});
        vertices.push_back({left, top - h, 0, 0, 0, 1, 0, 1, 0, 1});
        vertices.push_back({left + w, top - h, 0, 0, 1, 1, 1, 1, 1, 1});
    }
    return vertices;
}

std::vector<WORD> QuadIndices(int count)
{
    std::vector<WORD> indices;
    for (int i = 0; i < count; ++i) {
        const WORD base = static_cast<WORD>(4 * i);
        indices.insert(indices.end(),
                       {base, static_cast<WORD>(base + 1), static_cast<WORD>(base + 2), static_cast<WORD>(base + 1),
                        static_cast<WORD>(base + 3), static_cast<WORD>(base + 2)});
    }
    return indices;
}

void SetLayerState(IDirect3DDevice9* device, const Bench& bench)
{
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTexture(stage, bench.texture.Get());
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3);
    device->SetPixelShader(bench.shader.Get());
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void WaitForDevice(IDirect3DDevice9* device)
{
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
}

void BM_StateSetAndTwoQuadDraw(benchmark::State& state)
{
    Bench& bench = Device();
    IDirect3DDevice9* device = bench.device.Get();
    SetLayerState(device, bench);
    const std::vector<LayerVertex> vertices = Quads(2, 16, 16);
    const std::vector<WORD> indices = QuadIndices(2);
    // Batches of calls, each waited for, so that the figure includes the GL thread's work.
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 8, 4, indices.data(), D3DFMT_INDEX16, vertices.data(),
                                           sizeof(LayerVertex));
        }
        WaitForDevice(device);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("calls (state set + draw)");
}
BENCHMARK(BM_StateSetAndTwoQuadDraw)->UseRealTime();

void BM_FrameOf300Layers(benchmark::State& state)
{
    Bench& bench = Device();
    IDirect3DDevice9* device = bench.device.Get();
    SetLayerState(device, bench);
    const std::vector<LayerVertex> vertices = Quads(1, 200, 120);
    const std::vector<WORD> indices = QuadIndices(1);
    const float constants[5][4] = {{0, 0, 0, 1}, {0.3f, 0.59f, 0.11f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 0.9f}};
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        for (int layer = 0; layer < 300; ++layer) {
            device->SetPixelShaderConstantF(0, &constants[0][0], 5);
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices.data(), D3DFMT_INDEX16, vertices.data(),
                                           sizeof(LayerVertex));
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetLabel("frame of 300 layers at 1280 x 720");
}
BENCHMARK(BM_FrameOf300Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

}
