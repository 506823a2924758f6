// The engine's lists of the text and image layers controls hold, and what a change of
// device or drawing spaces asks of every listed layer.
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/ImageLayer.h"
#include "Lumaro/ui/drawing/TextLayer.h"

#include <vector>

void DrawService::AddImageLayer(ImageLayer* layer)
{
    CriticalSectionLock hold(engineLock_);
    imageLayers_.push_back(layer);
}

void DrawService::RemoveImageLayer(ImageLayer* layer)
{
    CriticalSectionLock hold(engineLock_);
    std::erase(imageLayers_, layer);
}

void DrawService::ReleaseImageLayerTextures()
{
    CriticalSectionLock hold(engineLock_);
    for (ImageLayer* layer : imageLayers_)
        layer->ReleaseTextures();
}

void DrawService::AddTextLayer(TextLayer* layer)
{
    CriticalSectionLock hold(engineLock_);
    textLayers_.push_back(layer);
}

void DrawService::RemoveTextLayer(TextLayer* layer)
{
    CriticalSectionLock hold(engineLock_);
    std::erase(textLayers_, layer);
}

HRESULT DrawService::ReleaseTextTextures()
{
    CriticalSectionLock hold(engineLock_);
    for (TextLayer* layer : textLayers_)
        layer->ReleaseTextures();
    return S_OK;
}
