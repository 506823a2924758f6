#pragma once
// A device on the surfaceless EGL platform for tests, and pictures read back from
// it. Every test that makes a device runs it in a child process (RunChild): EGL
// reads its platform once per process.
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3D9.h"

#include <cstdint>
#include <vector>

namespace d3d_test {

// The vertex of the interface layers: XYZ | DIFFUSE | TEX3, 40 bytes.
struct LayerVertex {
    float x, y, z;
    std::uint32_t diffuse;
    float tu0, tv0, tu1, tv1, tu2, tv2;
};
constexpr DWORD kLayerFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3;

struct TestDevice {
    ComPtr<IDirect3D9> direct3D;
    ComPtr<IDirect3DDevice9> device;
};

// Unsets DISPLAY, WAYLAND_DISPLAY and EGL_PLATFORM so that the display is the
// surfaceless one, then makes a device whose back buffer has the size.
bool MakeTestDevice(UINT width, UINT height, TestDevice* out, bool depth = false);

// The render target's pixels as 0xAARRGGBB words, through GetRenderTargetData.
std::vector<std::uint32_t> ReadBack(IDirect3DDevice9* device, IDirect3DSurface9* renderTarget);
std::vector<std::uint32_t> ReadBackBuffer(IDirect3DDevice9* device);

// A managed texture of one colour.
ComPtr<IDirect3DTexture9> SolidTexture(IDirect3DDevice9* device, D3DCOLOR colour, UINT size = 4);

// The quad (-1, 1)..(1, -1) in clip space with texture coordinates 0..1 in all
// three sets, as two triangles of a triangle strip.
std::vector<LayerVertex> FullQuad();

// The lit-sphere scene: the eye at (0, 0, -4) looking at the origin, a white point
// light at (-5, 0, -2), a grey shiny material, lighting, specular, normalised normals
// and the depth test on, the given cull mode, and the target and depth cleared.
void SetUpLitScene(IDirect3DDevice9* device, DWORD cullMode);

// The mixer's colour-adjustment shader, tabs and all: c4 desaturates, c5 lowers the
// contrast and c6 adds brightness, then studio range is stretched to full range.
inline constexpr char kColourAdjustment[] = "ps.1.1\t\t\t\t\t\tdef c0, 0.0625, 0.0625, 0.0625, 0.0\t\t"
                                            "def c1, 0.582192, 0.582192, 0.582192, 0.5\tdef c2, 0.5, 0.5, 0.5, 0.0\t"
                                            "def c3, 0.30, 0.59, 0.11, 0.0 tex t0\t\t\t\t\t\tdp3 r0, t0, c3\t\t\t\t"
                                            "lrp r0, c4, r0, t0\t\t\tlrp r0, c5, c2, r0\t\t\tadd r0.rgb, r0, c6\t\t\t"
                                            "+ mov r0.a, t0\t\t\t\tsub r0, r0, c0\t\t\t\tmul_x2 r0, r0, c1\t\t\t";

// The shader above made on the device, or null.
ComPtr<IDirect3DPixelShader9> ColourAdjustmentShader(IDirect3DDevice9* device);

// What the shader makes of a colour channel (0..1) of a pixel whose channels give
// `grey` by the shader's weights.
float AdjustedChannel(float channel, float grey, float desaturation, float contrast, float brightness);

// Whether two channels of words differ by at most the tolerance in every channel.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance);
int Channel(std::uint32_t word, int shift);

}

namespace d3d_test {
// A child's failure: says what on standard error and gives the exit code.
int Failed(int code, const char* what);
}
