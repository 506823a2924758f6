/*
 * Keeps an item's picture going from draw to draw: a slot gets its host objects, notes the path
 * asked for, sends the request, and counts the draws spent waiting. The wait count belongs to one
 * path, so AskSlotFor has to run before the count is updated for a new one.
 */
#include "LumaroControls/ItemPictures.h"

#include "Lumaro/ui/OsdServices.h"
#include "platform/com/AsciiCase.h"

void FillPictureSlot(PictureSlot& slot, IOsdDrawService& service, const SkinEffect& switchEffect, bool wide)
{
    // What is still null is tried again at the next call, and what exists is kept.
    if (!slot.picture)
        service.CreateImageLayer(&slot.picture);
    if (wide && !slot.widePicture)
        service.CreateImageLayer(&slot.widePicture);
    if (!slot.switchEffect && switchEffect.effect)
        switchEffect.effect->Clone(&slot.switchEffect);
}

void AskSlotFor(PictureSlot& slot, const std::wstring& path)
{
    if (slot.askedFor == path)
        return;
    slot.askedFor = path;
    slot.waits = 0;
}

bool RequestItemPicture(IOsdPictureObject& picture, const ItemPictureAsk& ask)
{
    PictureObjectRequest request;
    request.path = ask.path;
    request.fallback = ask.fallback;
    request.mask = ask.mask ? ask.mask->handle : nullptr;
    request.mat = ask.mat ? ask.mat->handle : nullptr;
    request.width = ask.width;
    request.height = ask.height;
    // Null margins leave the request's own defaults in place.
    if (const SkinMargin* margin = ask.margin) {
        request.margins[0] = margin->left;
        request.margins[1] = margin->right;
        request.margins[2] = margin->top;
        request.margins[3] = margin->bottom;
        request.marginMask = margin->relativeSides;
    }
    if (const SkinMargin* margin = ask.matMargin) {
        request.matMargins[0] = margin->left;
        request.matMargins[1] = margin->right;
        request.matMargins[2] = margin->top;
        request.matMargins[3] = margin->bottom;
    }
    request.crop = ask.crop ? TRUE : FALSE;
    // A list or grid asks for many pictures in one frame: they load off the interface
    // thread, the item's class image standing in until each arrives.
    request.asynchronous = TRUE;
    return picture.Request(&request) == S_OK;
}

// With lateAfter 3, three draws not ready count 1, 2, 3 and the picture then comes late; after two
// it does not. The cap keeps the count from growing past lateAfter.
bool PictureArrivedLate(LONG& waits, bool ready, LONG lateAfter, bool countWait)
{
    if (!ready) {
        if (countWait && waits < lateAfter)
            ++waits;
        return false;
    }
    const bool late = waits >= lateAfter;
    waits = 0;
    return late;
}
