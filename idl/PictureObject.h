#pragma once
// The host's picture object: one picture file (or a web picture, or a rendered text)
// loaded, scaled into a box of the control and drawn into a layer. Controls keep one per
// picture or per row; the drawing context's CreateImageLayer makes them.
#include "platform/com/Unknown.h"

struct IEffectStack;

// What one request takes. The picture (else the fallback, which may also be the picture
// shown before) is placed in a box of width x height with its edges inset by margins
// (left, right, top, bottom), each measured from the far side when its bit of marginMask
// is set (1 left, 2 right, 4 top, 8 bottom). The mask (an image definition of the skin)
// gives the picture its alpha, the mat is drawn over it and the picture sits inside the
// mat by matMargins. A second mat (the mat of the look a control leaves) goes over the
// fallback picture, which the layer's effect blends from; null: the mat. keepAspect fits
// the picture into its box, crop fills the box cut to its proportions; the perspective
// pairs bend the left and right edges (top, bottom). With asynchronous a picture file is
// read, decoded and scaled off the calling thread: the request answers S_FALSE until the
// picture is ready, and the engine redraws when it arrives.
struct PictureObjectRequest {
    const wchar_t* path = nullptr;
    const wchar_t* fallback = nullptr;
    const void* mask = nullptr;
    const void* mat = nullptr;
    const void* secondMat = nullptr;
    LONG width = 0;
    LONG height = 0;
    LONG margins[4] = {};
    LONG marginMask = 0;
    LONG matMargins[4] = {};
    BOOL keepAspect = FALSE;
    BOOL crop = FALSE;
    BOOL thumbnail = FALSE;
    BOOL asynchronous = FALSE;
    LONG perspectiveLeft[2] = {};
    LONG perspectiveRight[2] = {};
};

// A text rendered as the picture: in the font (a font handle of the skin values), turned
// by angle degrees and shifted, over the box of width x height; with a mask the text
// keeps only the mask's alpha.
struct PictureTextRequest {
    const wchar_t* text = nullptr;
    const void* font = nullptr;
    const void* mask = nullptr;
    LONG width = 0;
    LONG height = 0;
    LONG angle = 0;
    LONG shiftX = 0;
    LONG shiftY = 0;
};

struct IOsdPictureObject : IUnknown {
    static constexpr GUID Iid = MakeGuid("A6F5BECD-F891-4153-84E7-A77972B85AD1");

    // Draws the prepared picture at the control origin into the layer.
    virtual HRESULT Draw(LONG x, LONG y, IEffectStack* layer) = 0;
    virtual HRESULT DrawClipped(LONG x, LONG y, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                                IEffectStack* layer) = 0;
    // S_OK when the scaled picture is ready, S_FALSE while it is still being loaded (each
    // call continues), or a failure.
    virtual HRESULT Request(const PictureObjectRequest* request) = 0;
    virtual HRESULT RequestText(const PictureTextRequest* request) = 0;
    // Drops the cached picture; the next request makes it again.
    virtual HRESULT InvalidateCache() = 0;
};
