#pragma once
// Item pictures of the list, the grid and the strip: what a row or cell keeps between
// frames for its picture (the engine's picture object, its own clone of the switch effect
// that brings a late picture in, and how many draws the picture has been waiting), the
// request that asks the engine for an item's picture, and the wait count.
#include "LumaroControls/ControlNotify.h"
#include "LumaroControls/ImageList.h"
#include "LumaroControls/ListChildren.h"
#include "LumaroControls/SkinFields.h"
#include "idl/Effect.h"
#include "idl/PictureObject.h"
#include "platform/com/ComPtr.h"

#include <string>
#include <string_view>

struct IOsdDrawService;

struct PictureSlot {
    ComPtr<IOsdPictureObject> picture;
    // The strip's second picture object, for its wide (focused) cell.
    ComPtr<IOsdPictureObject> widePicture;
    ComPtr<IEffect> switchEffect;
    LONG waits = 0;
    // The picture the slot last asked for, whose waits the count holds.
    std::wstring askedFor;
};

// Makes what the slot lacks: the picture object (and the wide one when asked), and the
// clone of the switch effect when the skin has one. A slot whose objects cannot be made
// draws no picture.
void FillPictureSlot(PictureSlot& slot, IOsdDrawService& service, const SkinEffect& switchEffect, bool wide = false);

// What one item picture request hands the engine: the picture and the picture shown in
// its place while it is missing, the mask and mat (none when null), the box the picture
// is placed in with its margins, the mat's margins and the crop flag.
struct ItemPictureAsk {
    const wchar_t* path = nullptr;
    const wchar_t* fallback = nullptr;
    const SkinHandle* mask = nullptr;
    const SkinHandle* mat = nullptr;
    LONG width = 0;
    LONG height = 0;
    const SkinMargin* margin = nullptr;
    const SkinMargin* matMargin = nullptr;
    bool crop = false;
};

// The ask for an item's own picture in a List row or a grid cell, from the control's
// picture values (imageMatMask, imageMat, marginMat, crop): the class image stands in
// while the picture is missing, else the picture itself; a ".png" brings its own
// transparency, so it takes neither mask nor mat.
template <typename PictureValues>
ItemPictureAsk ItemPictureAskFor(const PictureValues& values, const std::wstring& image, const ClassImage* classImage,
                                 const ControlRect& rect, const SkinMargin& margin)
{
    ItemPictureAsk ask;
    ask.path = image.c_str();
    ask.fallback = classImage && classImage->source.HasName() ? classImage->source.name : image.c_str();
    const bool png = IsPngName(image);
    ask.mask = png ? nullptr : &values.imageMatMask;
    ask.mat = png ? nullptr : &values.imageMat;
    ask.width = rect.width;
    ask.height = rect.height;
    ask.margin = &margin;
    ask.matMargin = &values.marginMat;
    ask.crop = values.crop != 0;
    return ask;
}

// Notes the picture the slot asks for now. A slot that asks for another picture (its
// row scrolled away and the entry serves another, or the item's picture changed) has
// dropped its old request, since the picture object takes the new one in its place:
// the old picture's waits no longer count, so the new one starts at 0.
void AskSlotFor(PictureSlot& slot, const std::wstring& path);

// True when the picture is ready to be drawn; a failed request counts as not ready.
bool RequestItemPicture(IOsdPictureObject& picture, const ItemPictureAsk& ask);

// A request answered: true when the picture came late (it waited lateAfter draws or
// more) and comes in through the switch effect; the count returns to 0. A picture not
// ready counts one more draw (up to lateAfter) when countWait is set.
bool PictureArrivedLate(LONG& waits, bool ready, LONG lateAfter, bool countWait = true);
