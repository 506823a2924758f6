#pragma once
// The picture object the engine hands controls: one image layer of the engine whose
// picture (with its fallback) is requested from the control's request record, placed,
// masked and matted as the record says, or made from a text, and drawn into the frame's
// draw list. The layer stays in the engine's image-layer list while the object lives;
// controls let their objects go before the engine goes.
#include "Lumaro/ui/drawing/ImageLayer.h"
#include "idl/PictureObject.h"
#include "platform/com/ComObject.h"

#include <memory>

class HostPictureObject final : public ComObject<IOsdPictureObject> {
public:
    explicit HostPictureObject(OsdEngine& engine) : engine_(engine), layer_(engine) {}

    HRESULT Draw(LONG x, LONG y, IEffectStack* layer) override;
    HRESULT DrawClipped(LONG x, LONG y, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                        IEffectStack* layer) override;
    HRESULT Request(const PictureObjectRequest* request) override;
    HRESULT RequestText(const PictureTextRequest* request) override;
    HRESULT InvalidateCache() override;

private:
    OsdEngine& engine_;
    ImageLayer layer_;
    // The mask and mat of the last request, which the layer's placement points at; a
    // new one is made when they change, so that the layer sees a changed placement.
    std::unique_ptr<ImageLayerStyle> style_ = std::make_unique<ImageLayerStyle>();
};
