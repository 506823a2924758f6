/*
 * Puts one layer on the screen and fills in a layer's matrices and colours from an effect stack.
 * Layer::Draw picks the path by mode: the device path sends the quads with five shader constants,
 * the software path builds each rectangle's pixels in the scratch and blends them into the target.
 * ApplyEffectStack writes the same matrices, effects and third texture coordinates that both paths
 * draw from, so it has to run on a layer before Draw. The constants' order in DrawOnDevice and the
 * registers named in LayerShaderText belong together and must change together.
 */
#include "Lumaro/ui/drawing/LayerDraw.h"

#include "Lumaro/ui/drawing/LayerEffects.h"
#include "Lumaro/ui/resources/ImageTexture.h"
#include "idl/OSDScreenMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Position, diffuse colour and three texture coordinate pairs, in the order Direct3D fixes for
// these flags; DrawVertex must keep the same layout, since its size is passed as the stride.
// Positions are untransformed, so the world and projection matrices apply to them.
constexpr DWORD kLayerFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3;

// A bitwise comparison: a matrix holding -0.0 counts as not identity. That costs an extra
// multiplication but does not change the picture.
bool IsIdentity(const D3DXMATRIX& matrix)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return std::memcmp(&matrix, &identity, sizeof identity) == 0;
}

// Draws the layer's quads with the shader the device has set. The shader samples all three stages,
// so a layer lacking a texture is not drawn. Both matrices are put back afterwards, while the
// textures, the vertex format and the constants stay set on the device.
void DrawOnDevice(const Layer& layer, IDirect3DDevice9* device)
{
    if (!device || !layer.texture0 || !layer.texture1 || !layer.texture2 || layer.vertices.empty())
        return;
    device->SetTexture(0, layer.texture0.Get());
    device->SetTexture(1, layer.texture1.Get());
    device->SetTexture(2, layer.texture2.Get());
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    device->SetFVF(kLayerFvf);

    const size_t quads = layer.vertices.size() / 4;
    std::vector<std::uint16_t> indices;
    indices.reserve(quads * 6);
    for (size_t quad = 0; quad < quads; ++quad) {
        const auto first = static_cast<std::uint16_t>(quad * 4);
        // Two triangles share the edge between corners 1 and 2 and run the same way round; quad 2
        // gives 8, 9, 10 and 9, 11, 10. Indices have 16 bits, so a layer can hold at most 16384
        // quads.
        for (int offset : {0, 1, 2, 1, 3, 2})
            indices.push_back(static_cast<std::uint16_t>(first + offset));
    }

    D3DXMATRIX savedProjection, savedWorld;
    const bool projected = layer.hasProjection;
    if (projected) {
        device->GetTransform(D3DTS_PROJECTION, &savedProjection);
        device->SetTransform(D3DTS_PROJECTION, &layer.projection);
    }
    const bool moved = !IsIdentity(layer.world);
    if (moved) {
        device->GetTransform(D3DTS_WORLD, &savedWorld);
        D3DXMATRIX world;
        // Direct3D multiplies row vectors, so the layer's own world on the left acts first and the
        // world already set on the device after it.
        D3DXMatrixMultiply(&world, &layer.world, &savedWorld);
        device->SetTransform(D3DTS_WORLD, &world);
    }
    const LayerEffects& effects = layer.effects;
    // Row n becomes constant register cn of the layer shader: c0 colour add, c1 grey weights, c2
    // saturation, c3 cross-fade, c4 modulation.
    const float constants[5][4] = {
        {effects.colourAdd[0], effects.colourAdd[1], effects.colourAdd[2], 1},
        {effects.greyWeights[0], effects.greyWeights[1], effects.greyWeights[2], 1},
        {effects.saturation[0], effects.saturation[1], effects.saturation[2], effects.saturation[3]},
        {effects.crossFade[0], effects.crossFade[1], effects.crossFade[2], effects.crossFade[3]},
        {effects.modulate[0], effects.modulate[1], effects.modulate[2], effects.modulate[3]},
    };
    device->SetPixelShaderConstantF(0, &constants[0][0], 5);
    if (quads > 0)
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(layer.vertices.size()),
                                       static_cast<UINT>(quads * 2), indices.data(), D3DFMT_INDEX16,
                                       layer.vertices.data(), sizeof(DrawVertex));
    if (projected)
        device->SetTransform(D3DTS_PROJECTION, &savedProjection);
    if (moved)
        device->SetTransform(D3DTS_WORLD, &savedWorld);
}

// The highlight's texture range, clamped to its surface, stretched by nearest pixels
// over the width x height scratch.
void StretchHighlight(const DibSurface& highlight, const DrawVertex& a, const DrawVertex& b, int width, int height,
                      std::vector<std::uint32_t>& scratch)
{
    const float left = std::clamp(a.tu2, 0.0f, static_cast<float>(highlight.Width));
    const float right = std::clamp(b.tu2, 0.0f, static_cast<float>(highlight.Width));
    const float top = std::clamp(a.tv2, 0.0f, static_cast<float>(highlight.Height));
    const float bottom = std::clamp(b.tv2, 0.0f, static_cast<float>(highlight.Height));
    // An empty or mirrored range leaves the scratch as it was, which the caller has cleared to
    // transparent.
    if (right <= left || bottom <= top)
        return;
    for (int y = 0; y < height; ++y) {
        // Samples at pixel centres: a range of 0 to 10 over 4 pixels reads 1, 3, 6 and 8. The
        // minimum catches a float that rounds up to the surface's edge.
        const int sy = std::min(static_cast<int>(top + (bottom - top) * (y + 0.5f) / height), highlight.Height - 1);
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(static_cast<int>(left + (right - left) * (x + 0.5f) / width), highlight.Width - 1);
            scratch[static_cast<size_t>(y) * width + x] =
                highlight.Bits[static_cast<size_t>(sy) * highlight.Width + sx];
        }
    }
}

void DrawBySoftware(const Layer& layer, const LayerDrawContext& context)
{
    DibSurface* target = context.target;
    const DibSurface* source = layer.source0;
    if (!source || !source->Bits || !target || !target->Bits || !context.scratch)
        return;
    std::vector<std::uint32_t>& scratch = *context.scratch;
    const std::vector<RECT> rects = LayerScreenRects(layer, context.mapping);
    for (size_t quad = 0; quad < rects.size(); ++quad) {
        const RECT& rect = rects[quad];
        const Rect targetRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        // Tested before any pixel work, so a rectangle outside the visible region costs nothing
        // more.
        if (!target->Dc || !target->Dc->RectVisible(targetRect))
            continue;
        // The pair gives the source range by two corners, a at the left top and b at the right
        // bottom, in surface pixels. The range is cut to the first surface, so the copy below
        // cannot read outside it.
        const DrawVertex& a = layer.vertices[quad * 2];
        const DrawVertex& b = layer.vertices[quad * 2 + 1];
        const int x = std::max<LONG>(0, NearestPixel(a.tu0));
        const int y = std::max<LONG>(0, NearestPixel(a.tv0));
        const int width = std::min<LONG>(NearestPixel(b.tu0), source->Width) - x;
        const int height = std::min<LONG>(NearestPixel(b.tv0), source->Height) - y;
        if (width <= 0 || height <= 0)
            continue;
        // The scratch is shared between rectangles and layers. It must be cleared here because
        // CombineOverlayPixels may add to what it holds, and old pixels would show through.
        scratch.assign(static_cast<size_t>(width) * height, 0);
        std::uint8_t constantAlpha = 255;
        const bool combine = context.mode == osmOverlay && (layer.highlightSurface || layer.effects.NeedsCombining());
        if (combine) {
            // The highlight goes in first, for the combining step to add the picture onto it.
            if (layer.highlightSurface && layer.highlightSurface->Bits)
                StretchHighlight(*layer.highlightSurface, a, b, width, height, scratch);
            CombineOverlayPixels(layer.effects, *source, layer.source1, x, y, width, height, scratch);
        } else {
            // Surfaces hold premultiplied pixels already.
            for (int row = 0; row < height; ++row)
                std::copy_n(source->Bits + static_cast<size_t>(y + row) * source->Width + x, width,
                            scratch.data() + static_cast<size_t>(row) * width);
        }
        if (context.mode == osmOverlay)
            constantAlpha =
                static_cast<std::uint8_t>(std::clamp(std::lround(layer.effects.modulate[3] * 255.0f), 0L, 255L));
        AlphaBlendWithAlpha(constantAlpha, target, rect, scratch.data(), width, width, height);
    }
}

} // namespace

void Layer::Draw(const LayerDrawContext& context) const
{
    if (context.mode == osmVMR9)
        DrawOnDevice(*this, context.device);
    else
        DrawBySoftware(*this, context);
}

// The stack must not be null. Answers are written straight into the layer, so after a failure it
// is left partly changed. The highlight is handed out as the stack gave it, with no reference
// taken here.
HRESULT ApplyEffectStack(IEffectStack* stack, const D3DXMATRIX* matrix, const LayerStackInput& input, Layer& layer,
                         ImageTexture** highlight)
{
    *highlight = nullptr;
    // With a raster 1280 wide and an output 640 wide this is 2, and the inverse scaling 0.5. A
    // size of zero falls back to 1, so neither scaling divides by zero.
    const float toRasterX = input.outputWidth != 0 ? input.rasterWidth / input.outputWidth : 1;
    const float toRasterY = input.outputHeight != 0 ? input.rasterHeight / input.outputHeight : 1;
    D3DXMATRIX scaling, inverse;
    D3DXMatrixScaling(&scaling, toRasterX, toRasterY, 1);
    D3DXMatrixScaling(&inverse, toRasterX != 0 ? 1 / toRasterX : 1, toRasterY != 0 ? 1 / toRasterY : 1, 1);
    HRESULT hr = stack->ApplyTransform(&layer.world.m[0][0]);
    if (FAILED(hr))
        return hr;
    // layer.world holds the stack's own transform at this point, so the product is built in a
    // separate matrix before replacing it.
    D3DXMATRIX world = scaling;
    if (matrix)
        D3DXMatrixMultiply(&world, &world, matrix);
    D3DXMatrixMultiply(&world, &world, &layer.world);
    D3DXMatrixMultiply(&layer.world, &world, &inverse);

    LONG projected = 0;
    LayerEffects& effects = layer.effects;
    if (FAILED(hr = stack->ApplyProjection(&layer.projection.m[0][0], &projected)))
        return hr;
    layer.hasProjection = projected != 0;
    if (FAILED(hr = stack->ApplyColorOffset(&effects.colourAdd[0], &effects.colourAdd[1], &effects.colourAdd[2])))
        return hr;
    float* four[] = {effects.saturation, effects.crossFade, effects.modulate};
    if (FAILED(hr = stack->ApplyColorScale(&four[0][0], &four[0][1], &four[0][2], &four[0][3])))
        return hr;
    if (FAILED(hr = stack->ApplyCrossfade(&four[1][0], &four[1][1], &four[1][2], &four[1][3])))
        return hr;
    if (FAILED(hr = stack->ApplyAlpha(&four[2][0], &four[2][1], &four[2][2], &four[2][3])))
        return hr;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    ImageTexture* image = nullptr;
    if (FAILED(hr = stack->ApplyHighlight(&u0, &v0, &u1, &v1, &image)))
        return hr;
    // Without a highlight the vertices keep the third coordinates they had.
    if (!image)
        return S_OK;
    *highlight = image;
    const float rasterToOutputX = input.rasterWidth != 0 ? input.outputWidth / input.rasterWidth : 0;
    const float rasterToOutputY = input.rasterHeight != 0 ? input.outputHeight / input.rasterHeight : 0;
    const float gx = input.groupRect[0] * rasterToOutputX, gw = input.groupRect[2] * rasterToOutputX;
    const float gy = input.groupRect[1] * rasterToOutputY, gh = input.groupRect[3] * rasterToOutputY;
    for (DrawVertex& vertex : layer.vertices) {
        // Vertices are in output pixels shifted by half a pixel, as Direct3D 9 needs to match
        // texels to pixels, and 0.5 undoes that. For a group at 50, 100 wide, x = 49.5 gives u0
        // and x = 149.5 gives u1. A group without width gives u0 throughout.
        vertex.tu2 = u0 + (gw != 0 ? (u1 - u0) * (vertex.x + 0.5f - gx) / gw : 0);
        vertex.tv2 = v0 + (gh != 0 ? (v1 - v0) * (vertex.y + 0.5f - gy) / gh : 0);
    }
    return S_OK;
}

// Mixes t0 and t1 by c3, adds the highlight t2 and then c0 to the colour only, mixes the result
// with its grey value (the dot product with c1) by c2, and multiplies by c4. A c3 of 0.25 takes a
// quarter of t0 and three quarters of t1. Instructions with a plus sign run paired with the one
// before and carry the alpha along.
const char* LayerShaderText()
{
    return "ps.1.1\t\t\t\t\t\ttex t0\t\t\t\t\t\ttex t1\t\t\t\t\t\ttex t2\t\t\t\t\t\t"
           "lrp r0, c3, t0, t1\t\t\tadd r0.rgb, r0, t2\t\t\tadd r0.rgb, r0, c0\t\t\t+ mov r0.a, r0\t\t\t\t"
           "dp3 r1.rgb, r0, c1\t\t\t+ mov r1.a, r0\t\t\t\tlrp r0, c2, r0, r1\t\t\tmul r0, r0, c4\t\t\t\t";
}
