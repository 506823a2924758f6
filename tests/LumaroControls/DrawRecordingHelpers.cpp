/*
 * Records what controls draw instead of drawing it, so tests can compare the result. The draw
 * service stores most drawing calls twice: as a DrawCall in calls, for checks on single fields,
 * and as a line of text in log, for checks on order. Layers made by the service are given that
 * same log, so their clear and add lines fall between the draw lines in the order they happened.
 * Text objects keep their layout from SetText and reach the service only on Draw, through
 * DrawText. Take and TakeLines each empty their own list, so a test can look at one step at a
 * time.
 */
#include "LumaroControls/DrawRecordingHelpers.h"

#include "Lumaro/ui/drawing/TextLayerScroll.h"
#include "idl/DrawRecords.h"
#include "idl/TextObject.h"

#include <algorithm>

namespace controls_test {

namespace {

// Reads the handle itself as zero-terminated wide text, so the images and fonts given to this
// service must really point to such text. Null gives "-".
std::string NameOf(const void* handle)
{
    return handle ? Narrow(static_cast<const wchar_t*>(handle)) : "-";
}

// Built by appending: GCC 12 warns falsely on a literal plus a temporary string.
std::string LayerName(int index)
{
    std::string name = "L";
    name += std::to_string(index);
    return name;
}

// "L-" means no layer was passed, "L?" a stack of another type or one with a negative index, and
// otherwise the name carries the index, as in "L2".
std::string LayerOf(IEffectStack* effects)
{
    if (!effects)
        return "L-";
    const auto* layer = dynamic_cast<RecordingEffectStack*>(effects);
    return layer && layer->Index() >= 0 ? LayerName(layer->Index()) : "L?";
}

// Position, then size: 10, 20, 300, 40 gives "10,20 300x40".
std::string Box(LONG x, LONG y, LONG width, LONG height)
{
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
}

// The order is left, right, top, bottom, then the anchors after a slash: 1, 2, 3, 4, 5 gives
// "margin 1,2,3,4/5".
std::string Margin(LONG left, LONG right, LONG top, LONG bottom, DWORD anchors)
{
    std::string text = "margin ";
    text += std::to_string(left) + "," + std::to_string(right) + "," + std::to_string(top) + ","
        + std::to_string(bottom) + "/" + std::to_string(anchors);
    return text;
}

} // namespace

// Cuts each wide character to one char, so only ASCII text comes through readable. Null gives an
// empty string.
std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; text && *text; ++text)
        narrow.push_back(static_cast<char>(*text));
    return narrow;
}

// The copy is built from the log and the name alone; the running state and the scroll values set
// on this effect don't carry over. QueryInterface takes the caller's reference before the local
// one is released.
HRESULT TestControlEffect::Clone(IEffect** effect)
{
    ComPtr<TestControlEffect> copy = MakeComObject<TestControlEffect>(log_, name_);
    return copy->QueryInterface(IEffect::Iid, reinterpret_cast<void**>(effect));
}

HRESULT TestControlEffect::Start(LONG)
{
    running = true;
    log_.push_back(name_ + " start");
    return S_OK;
}

HRESULT TestControlEffect::Stop()
{
    running = false;
    log_.push_back(name_ + " stop");
    return S_OK;
}

HRESULT TestControlEffect::IsRunning(LONG* value)
{
    *value = running ? 1 : 0;
    return S_OK;
}

// Without a preset scroll value the scroll jumps straight to its target.
HRESULT TestControlEffect::ApplyScroll(float from, float to, float* value)
{
    lastFrom = from;
    *value = hasScrollValue ? scrollValue : to;
    return S_OK;
}

HRESULT RecordingEffectStack::ClearEffects()
{
    effects.clear();
    ++clears;
    if (log_)
        log_->push_back(LayerName(index_) + " clear");
    return S_OK;
}

HRESULT RecordingEffectStack::AddEffect(IEffect* effect)
{
    if (effect)
        effects.push_back(effect);
    if (log_) {
        // A null effect and one of a foreign type both fail this cast and are logged as "?",
        // though a null one is not stored.
        const auto* known = dynamic_cast<TestControlEffect*>(effect);
        log_->push_back(LayerName(index_) + " add " + (known ? known->Name() : std::string("?")));
    }
    return S_OK;
}

HRESULT RecordingDrawService::IsTextureOutput(BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = textures;
    return S_OK;
}

// Goes to calls only, with no line in log, so the two lists need not have matching indexes.
HRESULT RecordingDrawService::SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second)
{
    DrawCall call;
    call.kind = DrawKind::GroupRect;
    call.rect = {left, top, width, height};
    call.second = second != FALSE;
    calls.push_back(call);
    return S_OK;
}

// An unclipped image gets its own rectangle as the clip. The z value and the flag are not
// recorded.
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
    log.push_back("image " + NameOf(a) + "/" + NameOf(b) + " " + Box(x, y, width, height) + " " + LayerOf(effects));
    return S_OK;
}

HRESULT RecordingDrawService::DrawImageTransformed(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y,
                                                   LONG width, LONG height, LONG z, const float* matrix,
                                                   IEffectStack* effects)
{
    // Recorded as DrawImage, with the matrix, and "world" before the layer in its line.
    DrawImage(a, b, x, y, width, height, z, FALSE, effects);
    // DrawImage has just appended this entry and its log line, so the last element of each list
    // belongs to this call.
    DrawCall& call = calls.back();
    call.transformed = matrix != nullptr;
    if (matrix)
        std::copy(matrix, matrix + 16, call.world);
    // Layer names hold no space, so the last space is the one before the layer: "image a/b 0,0 8x8
    // L0" becomes "image a/b 0,0 8x8 world L0". This happens with a null matrix too.
    log.back().insert(log.back().rfind(' '), " world");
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
    // Element 0 is the z value, which is not recorded; the clip rectangle starts at element 1.
    call.clip = {placement[1], placement[2], placement[3], placement[4]};
    call.clipped = true;
    call.stack = effects;
    calls.push_back(call);
    log.push_back("image " + NameOf(a) + "/" + NameOf(b) + " " + Box(x, y, width, height) + " clip "
                  + Box(placement[1], placement[2], placement[3], placement[4]) + " " + LayerOf(effects));
    return S_OK;
}

// Unrolls the list into one DrawImageRef per item, so the records look the same as for separate
// calls. All items share the one layer.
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

// The clip rectangle is found only in the DrawCall, while the anchors and the aspect flag are
// found only in the log line.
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
    log.push_back("icon " + NameOf(rect.a) + "/" + NameOf(rect.b) + " " + Box(rect.x, rect.y, rect.width, rect.height)
                  + " " + Margin(rect.left, rect.right, rect.top, rect.bottom, rect.anchors)
                  + (rect.keepAspect ? " keep " : " ") + LayerOf(rect.effects));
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

namespace {

// Holds a reference to the service, which keeps the service's maps and lists alive for as long as
// the text object exists.
class RecordingServiceText final : public ComObject<IOsdTextObject> {
public:
    explicit RecordingServiceText(RecordingDrawService& service) : service_(&service) {}
    // The map is keyed by address, so the entry must go before another text object can be created
    // at the same place.
    ~RecordingServiceText() override { service_->textSliding.erase(this); }

    HRESULT SetText(const TextObjectLayout* layout, TextObjectSize* size) override
    {
        ++service_->textLayouts;
        text_ = layout->text ? layout->text : L"";
        request_.style = static_cast<const ThemeFont*>(layout->font);
        secondFont_ = layout->secondFont;
        offsetX_ = layout->offsetX;
        request_.boxWidth = layout->boxWidth;
        request_.boxHeight = layout->boxHeight;
        request_.left = layout->left;
        request_.right = layout->right;
        request_.top = layout->top;
        request_.bottom = layout->bottom;
        request_.anchors = static_cast<DWORD>(layout->insetMask);
        request_.rangeFirst = layout->highlightFirst;
        request_.rangeCount = layout->highlightCount;
        // Keyed by the text, so two objects showing the same text share one entry and the later
        // layout wins.
        service_->textOffsets[text_] = layout->offsetX;
        // The scroll gets a made-up text size of 10 per character by 20, free of any real font.
        // With a box 200 wide and margins of 10 on both sides, an eight-character text is 80
        // against 180.
        const float box = static_cast<float>(layout->boxWidth - layout->left - layout->right);
        scroll_.SetLayout(box, static_cast<float>(layout->boxHeight), 10.0f * static_cast<float>(text_.size()), 20.0f,
                          false, false);
        // The scroll counts its position the other way round from the layout offset, hence the
        // minus here and again in Tick.
        scroll_.SetOffset(-layout->offsetX, 0);
        *size = {};
        return S_OK;
    }
    HRESULT Draw(LONG x, LONG y, IEffectStack* layer) override
    {
        TextDrawRequest request = request_;
        // The request kept from SetText has no text pointer; it is set for this call only, and
        // DrawText copies the characters.
        request.text = text_.c_str();
        request.x = x;
        request.y = y;
        request.effects = layer;
        const HRESULT hr = service_->DrawText(&request);
        // DrawText appends exactly one call, so the last one is this text. It leaves these two
        // fields alone, and from carries the second font here.
        service_->calls.back().from = secondFont_;
        service_->calls.back().offsetX = offsetX_;
        return hr;
    }
    // The clip values are dropped, so a clipped text is recorded just like an unclipped one.
    HRESULT DrawClipped(LONG x, LONG y, LONG, LONG, LONG, LONG, IEffectStack* layer) override
    {
        return Draw(x, y, layer);
    }
    HRESULT SetSliding(BOOL on, LONG start, LONG stop, LONG step) override
    {
        service_->textSliding[this] = on != FALSE;
        // A zero step keeps the offset still in the plain mode of Tick once sliding is off.
        step_ = on ? step : 0;
        offset_ = 0;
        scroll_.Set(on ? 1 : 0, start, stop, step);
        return S_OK;
    }
    HRESULT Tick(DWORD elapsed, BOOL* wrapped, float* offset, BOOL* changed) override
    {
        // With marquee set, the real scroll logic decides the offset and the wrap. Otherwise the
        // text slides evenly and never wraps, ignoring start and stop.
        if (service_->marquee) {
            float scrolled = 0;
            scroll_.Advance(elapsed, wrapped, &scrolled, changed);
            *offset = -scrolled;
            return S_OK;
        }
        // The step is a distance per second: step 50 over 200 ms moves 10, so the offset goes from
        // 0 to -10.
        const float moved = static_cast<float>(step_) * static_cast<float>(elapsed) / 1000.0f;
        offset_ -= moved;
        *wrapped = FALSE;
        *offset = offset_;
        *changed = moved != 0;
        return S_OK;
    }

private:
    ComPtr<RecordingDrawService> service_;
    std::wstring text_;
    TextDrawRequest request_;
    const void* secondFont_ = nullptr;
    LONG step_ = 0;
    float offset_ = 0;
    TextLayerScroll scroll_;
    float offsetX_ = 0;
};

} // namespace

// Detach hands the object's reference to the caller, who must release it.
HRESULT RecordingDrawService::CreateTextLayer(IOsdTextObject** layer)
{
    *layer = MakeComObject<RecordingServiceText>(*this).Detach();
    return S_OK;
}

HRESULT RecordingDrawService::CreateImageLayer(IOsdPictureObject** layer)
{
    return MakeRecordingPicture(pictures, static_cast<IOsdDrawService*>(this), layer);
}

// The style goes into the image field of the call. Anchors and the range appear only in the log
// line.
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
    std::string line = "text '" + Narrow(request->text) + "' " + NameOf(request->style) + " "
        + Box(request->x, request->y, request->boxWidth, request->boxHeight) + " "
        + Margin(request->left, request->right, request->top, request->bottom, request->anchors);
    // First 0 with count -1 stands for no separate range and is left out; first 3 with count 2
    // adds " range 3,2".
    if (request->rangeFirst != 0 || request->rangeCount != -1) {
        line += " range ";
        line += std::to_string(request->rangeFirst) + "," + std::to_string(request->rangeCount);
    }
    log.push_back(line + " " + LayerOf(request->effects));
    return S_OK;
}

// The swap leaves calls empty, so the next Take returns only what was drawn since. The log is not
// touched.
std::vector<DrawCall> RecordingDrawService::Take()
{
    std::vector<DrawCall> taken;
    taken.swap(calls);
    return taken;
}

std::vector<std::string> RecordingDrawService::TakeLines()
{
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
}

// The index goes up with each layer and is not reset by Take or TakeLines, so layers of one
// service keep distinct names.
ComPtr<RecordingEffectStack> RecordingDrawService::MakeLayer()
{
    return MakeComObject<RecordingEffectStack>(log, layers_++);
}

} // namespace controls_test
