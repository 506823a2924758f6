#pragma once
// What a text layer asks of its engine while it measures, renders and uploads: the
// drawing spaces, the reading direction, the display mode, whether outlines are drawn
// thick, the load counter that versions its textures, and the engine's list of text
// layers, which the layer joins while it lives.
#include "Lumaro/ui/drawing/ControlQuads.h"

#include <cstdint>
#include <memory>

class OsdEngine;
class TextLayer;

class TextLayerHost {
public:
    virtual ~TextLayerHost() = default;

    virtual DrawingScale Scale() const = 0;
    virtual bool RightToLeft() const = 0;
    // An OSDScreenMode.
    virtual LONG DisplayMode() const = 0;
    // "ThickTextOutline" is set and the display is full-screen.
    virtual bool ThickOutline() const = 0;
    virtual std::int64_t NextLoadVersion() = 0;
    virtual void AddTextLayer(TextLayer* layer) = 0;
    virtual void RemoveTextLayer(TextLayer* layer) = 0;
};

// The engine's host of its text layers.
std::unique_ptr<TextLayerHost> MakeEngineTextHost(OsdEngine& engine);
