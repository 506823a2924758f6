#pragma once
// The device state that the fixed-function pipeline and the pixel shader read,
// kept on the device's GL thread, and the GLSL ES 3.00 programs made from it.
#include "platform/d3d/D3D9Types.h"

#include <array>
#include <string>

constexpr int kMaxLights = 8;
constexpr int kTextureStages = 4;

enum class PlanarSampling : int { Colour, Separate, Interleaved };

// The texture units a stage's planar picture adds: its first chroma plane (U, or
// NV12's pairs) and its second (V), after the stages' own units.
constexpr int FirstChromaUnit(int stage)
{
    return kTextureStages + 2 * stage;
}

struct TextureStageState {
    DWORD colourOp = D3DTOP_DISABLE;
    DWORD colourArg1 = D3DTA_TEXTURE;
    DWORD colourArg2 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_DISABLE;
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD alphaArg2 = D3DTA_CURRENT;
    DWORD texCoordIndex = 0;
};

struct PipelineState {
    DWORD fvf = 0;
    bool lighting = true;
    bool specular = false;
    bool localViewer = true;
    bool normalizeNormals = false;
    bool colourVertex = true;
    DWORD diffuseSource = D3DMCS_COLOR1;
    DWORD specularSource = D3DMCS_COLOR2;
    DWORD ambientSource = D3DMCS_MATERIAL;
    DWORD emissiveSource = D3DMCS_MATERIAL;
    std::array<bool, kMaxLights> lightEnabled{};
    std::array<D3DLIGHT9, kMaxLights> lights{};
    std::array<TextureStageState, kTextureStages> stages{};
    std::array<bool, kTextureStages> textureBound{};
    // What each stage's level holds: a colour texture, or a planar picture not yet
    // converted, sampled through the conversion (see PlanarConversion.h).
    std::array<PlanarSampling, kTextureStages> planarStages{};
    // The GLSL statements of the pixel shader set, empty for the fixed stages.
    std::string pixelShader;
};

// A default state as Direct3D's: stage 0 modulates texture and diffuse and
// selects the texture's alpha, the other stages are off.
PipelineState DefaultPipelineState();

// The vertex attribute layout of a flexible vertex format.
struct VertexLayout {
    bool valid = false;
    int stride = 0;
    int normalOffset = -1;
    int diffuseOffset = -1;
    int specularOffset = -1;
    int texCoordCount = 0;
    int texCoordOffset = 0;
};
VertexLayout LayoutOfFvf(DWORD fvf);

std::string VertexProgramSource(const PipelineState& state);
// The fragment program: each stage's texel comes from its function SampleN(coordinates),
// which the fixed stages and the pixel shader's statements call; for a planar stage it
// samples Y at uSamplerN and chroma at uChromaAN and uChromaBN and converts with the
// uniforms uYuvRedN, uYuvGreenN, uYuvBlueN, uYuvOffsetN and uChromaScaleN.
std::string FragmentProgramSource(const PipelineState& state);
