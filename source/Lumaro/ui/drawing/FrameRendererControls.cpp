/*
 * Turns the renderer's sizes and a skin's image records into the plain values that the control
 * drawing functions take, and passes both control draw calls on to them. The control space is
 * built anew for each call, so a changed raster, output or layout size counts from the next
 * control drawn. No method here takes the engine lock itself.
 */
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/resources/ImageResource.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"

#include <algorithm>
#include <iterator>

ControlImage FrameRenderer::ControlImageOf(const ImageDefinition* definition, const ImageResource* image) const
{
    ControlImage result;
    // With either half missing, the result goes back just as it was constructed, so a control may
    // have no second image.
    if (!definition || !image)
        return result;
    result.layout.drawMode = definition->drawMode;
    std::copy(std::begin(definition->placement), std::end(definition->placement), result.layout.slices);
    result.layout.tileHorizontal = definition->tileHorizontal != 0;
    result.layout.tileVertical = definition->tileVertical != 0;
    result.layout.designWidth = image->designWidth;
    result.layout.designHeight = image->designHeight;
    // Index 1 is the place for the full-screen display, index 0 the one for the window. The
    // pointer leads into the image resource, so the result must not outlive it.
    result.place = &image->places[engine_.Input().FullScreenDisplay() ? 1 : 0];
    return result;
}

ControlDrawSpace FrameRenderer::ControlSpace() const
{
    ControlDrawSpace space;
    space.scale.rasterWidth = rasterWidth_;
    space.scale.rasterHeight = rasterHeight_;
    space.scale.outputWidth = outputWidth_;
    space.scale.outputHeight = outputHeight_;
    space.scale.layoutWidth = layoutSizes_[0];
    space.scale.layoutHeight = layoutSizes_[1];
    space.displayMode = displayMode_;
    space.viewport = viewport_;
    space.pageWidth = atlasPageSize_;
    space.pageHeight = atlasPageSize_;
    // The callback keeps a pointer to this renderer and must not outlive it. A negative page gives
    // null: cast to size_t it would become a huge index.
    space.atlasPage = [this](LONG page) -> const DibSurface* {
        return page < 0 ? nullptr : drawing_->atlas.Page(static_cast<size_t>(page));
    };
    return space;
}

HRESULT FrameRenderer::DrawControlScaled(const ImageDefinition* a, const ImageResource* imageA,
                                         const ImageDefinition* b, const ImageResource* imageB,
                                         std::vector<DrawVertex>* vertices, LONG x, LONG y, LONG width, LONG height,
                                         float z, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                                         Graphics* surface)
{
    return DrawControlImage(ControlSpace(), ControlImageOf(a, imageA), ControlImageOf(b, imageB), vertices, x, y, width,
                            height, z, clipX, clipY, clipWidth, clipHeight, surface);
}

HRESULT FrameRenderer::DrawControl(Graphics* surface, const std::vector<ControlQuad>& quads, float z, const RECT& clip,
                                   std::vector<DrawVertex>* vertices)
{
    return DrawControlQuads(ControlSpace(), surface, quads, z, clip, vertices);
}
