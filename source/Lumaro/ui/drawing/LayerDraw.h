#pragma once
// Drawing one layer: through the layer shader into the device in the Direct3D mode, or
// by software blending into a surface in the overlay and Xcard modes; and a layer's
// world, projection, colour effects and highlight taken from an effect stack.
#include "Lumaro/ui/drawing/DrawList.h"
#include "idl/EffectStack.h"

#include <cstdint>
#include <vector>

struct ImageTexture;

struct LayerDrawContext {
    LONG mode = 0;
    // The Direct3D mode's device, the software modes' target and work pixels.
    IDirect3DDevice9* device = nullptr;
    DibSurface* target = nullptr;
    std::vector<std::uint32_t>* scratch = nullptr;
    ScreenMapping mapping;
};

// The raster and output sizes and the rectangle (left, top, width, height, raster
// pixels) of the group being drawn.
struct LayerStackInput {
    float rasterWidth = 0, rasterHeight = 0;
    float outputWidth = 0, outputHeight = 0;
    float groupRect[4] = {};
};

// The layer's world becomes S x matrix (when given) x the stack's world x S', S taking
// output to raster pixels; then the projection, colour add, saturation, cross-fade and
// modulation, and the highlight, whose texture range is spread over the group's
// rectangle into each vertex's third coordinates. The first failing answer is returned.
HRESULT ApplyEffectStack(IEffectStack* stack, const D3DXMATRIX* matrix, const LayerStackInput& input, Layer& layer,
                         ImageTexture** highlight);

// The layer shader's text, instructions separated by runs of tabs as the assembler is
// given it.
const char* LayerShaderText();
