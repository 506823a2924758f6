/*
 * Draws the image in a fixed order: text, list and host picture objects are brought up to date,
 * the look is chosen from the press and focus flags, then the background goes on layer 0 and the
 * current picture on layer 1. SwitchedFrom supplies the names that stand in while the new picture
 * is not there yet.
 */
#include "LumaroControls/Image.h"

#include <algorithm>
#include <iterator>

HRESULT Image::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    // With effects enabled the flag is dropped before the look is chosen, so a key press alone
    // gives the pressed look only without effects.
    if (pass.EffectsEnabled())
        pressedPending_ = false;
    // TakeImageText clears parsed_, so it must run before the list is checked.
    if (!taken_)
        TakeImageText();
    if (!parsed_)
        ParseList();
    if (!pass.CanDraw())
        return S_OK;
    for (ImagePicture& entry : pictures_) {
        if (!entry.picture)
            entry.picture = pass.NewPicture();
        if (!entry.fallbackPicture)
            entry.fallbackPicture = pass.NewPicture();
    }
    if (pass.EffectsEnabled()) {
        // Both layers follow the state transition, but only the picture's layer gets the switch
        // effect, so the background does not switch along with the pictures.
        layers_.Reset();
        layers_.AddEffect(0, transition_.Effect());
        layers_.AddEffect(1, transition_.Effect());
        layers_.AddEffect(1, &values_.imageSwitchEffect);
    }
    const LookHandles backs{&values_.imageBack, &values_.imageBackFocus, &values_.imageBackPressed, &values_.imageBack};
    const LookHandles mats{&values_.imageMat, &values_.imageMatFocus, &values_.imageMatPressed, &values_.imageMat};
    const LookState now = pressedPending_ || pointerDown_ ? LookState::Pressed
        : focused_                                        ? LookState::Focused
                                                          : LookState::Normal;
    const LookState before = LeavingLook(now, transition_, pass.EffectsEnabled());
    pass.Image(backs[now], backs[before], pass.Rect(), layers_[0]);
    if (current_ >= 0 && current_ < static_cast<LONG>(pictures_.size()))
        DrawPicture(pass, pictures_[static_cast<std::size_t>(current_)], mats[now], mats[before]);
    return S_OK;
}

// Needs current_ to be in range of a list that is not empty; Draw checks this before it calls
// DrawPicture.
const ImageEntry& Image::SwitchedFrom() const
{
    if (!values_.imageSwitchEffect.IsRunning())
        return pictures_[static_cast<std::size_t>(current_)].names;
    // A single picture has no predecessor in the list, so the names ParseList saved are used.
    if (pictures_.size() < 2)
        return previousPicture_;
    return pictures_[static_cast<std::size_t>(previous_)].names;
}

void Image::DrawPicture(DrawPass& pass, ImagePicture& entry, const SkinHandle& mat, const SkinHandle& matBefore)
{
    // No object could be made at this draw, so only the background shows.
    if (!entry.picture)
        return;
    const ControlRect& rect = pass.Rect();
    // Pictures with their own transparency (".png") go without mat unless the skin asks.
    const bool matted = values_.alwaysUseMat || !IsPngName(entry.names.name);
    PictureObjectRequest request;
    request.mask = matted ? values_.imageMatMask.handle : nullptr;
    request.mat = matted ? mat.handle : nullptr;
    request.secondMat = matted ? matBefore.handle : nullptr;
    request.width = rect.width;
    request.height = rect.height;
    const SkinMargin& margin = values_.margin;
    // Both margin arrays run left, right, top, bottom.
    const LONG margins[4] = {margin.left, margin.right, margin.top, margin.bottom};
    std::copy(std::begin(margins), std::end(margins), request.margins);
    request.marginMask = margin.relativeSides;
    const SkinMargin& matMargin = values_.marginMat;
    const LONG matMargins[4] = {matMargin.left, matMargin.right, matMargin.top, matMargin.bottom};
    std::copy(std::begin(matMargins), std::end(matMargins), request.matMargins);
    std::copy(std::begin(values_.perspectiveLeft), std::end(values_.perspectiveLeft), request.perspectiveLeft);
    std::copy(std::begin(values_.perspectiveRight), std::end(values_.perspectiveRight), request.perspectiveRight);
    request.keepAspect = values_.keepAspect ? TRUE : FALSE;
    request.thumbnail = values_.thumbnail ? TRUE : FALSE;

    // The paths point into strings of the list or of previousPicture_, which stay unchanged
    // through both requests.
    const ImageEntry& from = SwitchedFrom();
    request.path = entry.names.name.c_str();
    request.fallback = from.name.c_str();
    IOsdPictureObject* shown = entry.picture.Get();
    // Any answer but ready means the picture cannot be shown (yet): its fallback is.
    if (entry.picture->Request(&request) != S_OK) {
        if (!entry.fallbackPicture)
            return;
        const std::wstring& fromFallback = from.name.empty() ? from.fallback : from.name;
        request.path = entry.names.fallback.c_str();
        request.fallback = fromFallback.c_str();
        entry.fallbackPicture->Request(&request);
        shown = entry.fallbackPicture.Get();
    }
    shown->Draw(rect.x, rect.y, layers_[1]);
}
