#pragma once
// The page engine's private interfaces, in their slot orders: what control sites,
// controls and effects ask of the engine (drawing, screen geometry and resources,
// effect creation) and what the engine's helpers call back (wait windows, printing and
// image loading now). Effects receive IOsdScreenService when they are created.
#include "idl/DrawRecords.h"
#include "platform/com/Unknown.h"
#include "platform/window/WindowTypes.h"

struct ChildPropertyTable;
struct IControlElement;
struct IXMLDOMElement;
struct ImageLoadJob;
struct PrintJob;
struct ResourceResolver;
struct ImageDefinition;
struct ImageTexture;
struct IEffectStack;
struct IQueryProgressSink;
struct IOsdTextObject;
struct IOsdPictureObject;

struct IOsdScreenService : IUnknown {
    static constexpr GUID Iid = MakeGuid("DB2965A8-D5FD-44F9-B5A1-5E797441594D");

    // Loads the element's own attributes (the first of the first count tables without
    // a child name) into target; S_OK when there is none.
    virtual HRESULT LoadElementAttributes(IXMLDOMElement* element, ResourceResolver* resolverA,
                                          ResourceResolver* resolverB, void* target, LONG count,
                                          const ChildPropertyTable* tables) = 0;
    // The page time of the control, in seconds, as its site gives it.
    virtual HRESULT GetPageTime(IControlElement* control, float* seconds) = 0;
    // A raster position in centred screen units.
    virtual HRESULT RasterToScreen(float x, float y, float* screenX, float* screenY) = 0;
    virtual HRESULT GetRasterSize(LONG* width, LONG* height) = 0;
    // The group rectangle, or the second one when second is set.
    virtual HRESULT GetStoredRect(BOOL second, LONG* x, LONG* y, LONG* width, LONG* height) = 0;
    // The shared image texture of that name; none for an empty name.
    virtual HRESULT InternImageTexture(const wchar_t* name, ImageTexture** texture) = 0;
    // The texture-coordinate extents recorded in an image texture: the picture's share of
    // its texture once the texture exists, else the picture's size; nothing for none.
    virtual HRESULT GetImageExtent(const ImageTexture* texture, float* u, float* v) = 0;
    virtual HRESULT IsAnimationDisabled(BOOL* disabled) = 0;
    // 1 when flag is set and the display is not Direct3D, else 0.
    virtual HRESULT UsesSurfaceOutput(BOOL flag, BOOL* result) = 0;
};

// A control's attribute tables and the object their records fill. Entries marked
// repeated describe sub-items that live elsewhere, not fields of the object.
struct PropertyTableList {
    void* target;
    LONG count;
    const ChildPropertyTable* tables;
};

struct IOsdEffectService : IUnknown {
    static constexpr GUID Iid = MakeGuid("1BD9535C-9CA2-43B3-9B0C-FAF539D77F5E");

    // For every effect record of the object's own entries whose text is set, replaces
    // the record's effect by the effect list of the text made through the current
    // theme, its state by whether the text is additive ("+" first). Nothing while no
    // effect plug-in is loaded. S_OK; E_POINTER without tables.
    virtual HRESULT CreateEffects(PropertyTableList* tables) = 0;
};

struct IOsdDrawService : IUnknown {
    static constexpr GUID Iid = MakeGuid("B66BA276-E3FE-4472-A29F-AB0B70F9461B");

    // TRUE unless the display is the Xcard one.
    virtual HRESULT IsTextureOutput(BOOL* textures) = 0;
    virtual HRESULT SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second) = 0;
    // The draw calls return the result of the last layer appended, S_OK when none was.
    // One item at depth z clipped to its own rectangle.
    virtual HRESULT DrawImage(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                              LONG height, LONG z, BOOL texturesOnly, IEffectStack* effects) = 0;
    // One item with its depth and clip (z, clip x, y, width, height).
    virtual HRESULT DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                                 LONG height, const LONG placement[5], BOOL texturesOnly, IEffectStack* effects) = 0;
    // Animated definitions show their frame for the page clock; texturesOnly draws
    // nothing outside the Direct3D display.
    virtual HRESULT DrawImageList(const DrawImageItem* items, LONG count, BOOL texturesOnly, IEffectStack* effects) = 0;
    // The record without its extra margins and clip, without its clip, without its
    // extra margins, and whole.
    virtual HRESULT DrawImageInRect(const DrawImageRect* rect) = 0;
    virtual HRESULT DrawImageInRectInset(const DrawImageRect* rect) = 0;
    virtual HRESULT DrawImageInRectClipped(const DrawImageRect* rect) = 0;
    virtual HRESULT DrawImageInRectEx(const DrawImageRect* rect) = 0;
    // A text object or a picture object of the engine, with a reference the caller
    // releases before the engine goes.
    virtual HRESULT CreateTextLayer(IOsdTextObject** layer) = 0;
    virtual HRESULT CreateImageLayer(IOsdPictureObject** layer) = 0;
    // Lays the text out in a text layer of its own, draws it once without a clip and
    // lets the layer go.
    virtual HRESULT DrawText(const TextDrawRequest* request) = 0;
    // As DrawImage, with the quad moved by a world matrix (sixteen floats, row vectors,
    // raster pixels) before the effects' own; null draws as DrawImage. The matrix
    // applies where effects do: with an effect stack, outside the Xcard display.
    virtual HRESULT DrawImageTransformed(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                                         LONG height, LONG z, const float* matrix, IEffectStack* effects) = 0;
};

struct IOsdHostCallback : IUnknown {
    static constexpr GUID Iid = MakeGuid("B58D3173-0237-4EC0-9B72-9C5DF6F3D00A");

    // A wait window for the current script context (the context in force, else the
    // chrome's, else the current entry's), listed by that entry and attached to the
    // engine; S_OK with null when there is no context.
    virtual HRESULT CreateWaitWindow(IQueryProgressSink** window) = 0;
    virtual HRESULT PrintNow(const PrintJob* job) = 0;
    virtual HRESULT LoadImageNow(ImageLoadJob* job) = 0;
};
