#include "LumaroControls/DrawRecordingHelpers.h"

#include "idl/DrawRecords.h"

namespace controls_test {

HRESULT RecordingDrawService::IsTextureOutput(BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = textures;
    return S_OK;
}

HRESULT RecordingDrawService::SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second)
{
    DrawCall call;
    call.kind = DrawKind::GroupRect;
    call.rect = {left, top, width, height};
    call.second = second != FALSE;
    calls.push_back(call);
    return S_OK;
}

HRESULT RecordingDrawService::DrawImage(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                                        LONG height, LONG, BOOL, IEffectStack* effects)
{
    DrawCall call;
    call.image = a;
    call.from = b;
    call.rect = {x, y, width, height};
    call.clip = call.rect;
    call.stack = effects;
    calls.push_back(call);
    return S_OK;
}

HRESULT RecordingDrawService::DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y,
                                           LONG width, LONG height, const LONG placement[5], BOOL,
                                           IEffectStack* effects)
{
    DrawCall call;
    call.image = a;
    call.from = b;
    call.rect = {x, y, width, height};
    call.clip = {placement[1], placement[2], placement[3], placement[4]};
    call.clipped = true;
    call.stack = effects;
    calls.push_back(call);
    return S_OK;
}

HRESULT RecordingDrawService::DrawImageList(const DrawImageItem* items, LONG count, BOOL texturesOnly,
                                            IEffectStack* effects)
{
    for (LONG index = 0; index < count; ++index) {
        const DrawImageItem& item = items[index];
        const LONG placement[5] = {item.z, item.clipX, item.clipY, item.clipWidth, item.clipHeight};
        DrawImageRef(item.a, item.b, item.x, item.y, item.width, item.height, placement, texturesOnly, effects);
    }
    return S_OK;
}

void RecordingDrawService::RecordPlaced(const DrawImageRect& rect, bool clipped)
{
    DrawCall call;
    call.kind = DrawKind::PlacedImage;
    call.image = rect.a;
    call.from = rect.b;
    call.rect = {rect.x, rect.y, rect.width, rect.height};
    if (clipped)
        call.clip = {rect.clipX, rect.clipY, rect.clipWidth, rect.clipHeight};
    call.clipped = clipped;
    call.margins[0] = rect.left;
    call.margins[1] = rect.right;
    call.margins[2] = rect.top;
    call.margins[3] = rect.bottom;
    call.stack = rect.effects;
    calls.push_back(call);
}

HRESULT RecordingDrawService::DrawImageInRect(const DrawImageRect* rect)
{
    RecordPlaced(*rect, false);
    return S_OK;
}

HRESULT RecordingDrawService::DrawImageInRectInset(const DrawImageRect* rect)
{
    RecordPlaced(*rect, false);
    return S_OK;
}

HRESULT RecordingDrawService::DrawImageInRectClipped(const DrawImageRect* rect)
{
    RecordPlaced(*rect, true);
    return S_OK;
}

HRESULT RecordingDrawService::DrawImageInRectEx(const DrawImageRect* rect)
{
    RecordPlaced(*rect, true);
    return S_OK;
}

HRESULT RecordingDrawService::CreateTextLayer(std::unique_ptr<TextLayer>*)
{
    return E_NOTIMPL;
}

HRESULT RecordingDrawService::CreateImageLayer(std::unique_ptr<ImageLayer>*)
{
    return E_NOTIMPL;
}

HRESULT RecordingDrawService::DrawText(const TextDrawRequest* request)
{
    DrawCall call;
    call.kind = DrawKind::Text;
    call.image = request->style;
    call.text = request->text ? request->text : L"";
    call.rect = {request->x, request->y, request->boxWidth, request->boxHeight};
    call.margins[0] = request->left;
    call.margins[1] = request->right;
    call.margins[2] = request->top;
    call.margins[3] = request->bottom;
    call.stack = request->effects;
    calls.push_back(call);
    return S_OK;
}

std::vector<DrawCall> RecordingDrawService::Take()
{
    std::vector<DrawCall> taken;
    taken.swap(calls);
    return taken;
}

HRESULT RecordingEffectStack::ClearEffects()
{
    effects.clear();
    ++clears;
    return S_OK;
}

HRESULT RecordingEffectStack::AddEffect(IEffect* effect)
{
    if (effect)
        effects.push_back(effect);
    return S_OK;
}

} // namespace controls_test
