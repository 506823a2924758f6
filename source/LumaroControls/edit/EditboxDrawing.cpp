// The edit box's two drawing passes: the box with its face, its text scrolled so that
// the end and the caret stay in view, and the caret; then the dropdown over what lies
// below the box, with its rows, dividers and scroll bar.
#include "Lumaro/ui/OsdServices.h"
#include "LumaroControls/edit/Editbox.h"
#include "idl/EffectStack.h"

#include <algorithm>
#include <cmath>

namespace {

// Draw uses layers 0 and 1 and DrawOverlay uses 2 to 5. Each pass clears the effects of its own
// layers before it adds new ones, so a number shared by both passes would let one wipe the other's
// effects.
constexpr int kBoxLayer = 0;
constexpr int kBoxFaceLayer = 1;
constexpr int kFocusedRowLayer = 2;
constexpr int kPreviousRowLayer = 3;
constexpr int kThumbLayer = 4;
constexpr int kDropdownLayer = 5;

// The handle is untyped, so the cast is right only for handles that hold an ImageDefinition. A
// null handle stays null.
const ImageDefinition* ImageOf(const SkinHandle& image)
{
    return static_cast<const ImageDefinition*>(image.handle);
}

// A failed creation shows up only as a null pointer. DrawBoxText tests for it and tries again on
// the next pass.
ComPtr<IOsdTextObject> MakeTextObject(IOsdDrawService* context)
{
    ComPtr<IOsdTextObject> object;
    context->CreateTextLayer(&object);
    return object;
}

} // namespace

ComPtr<IOsdDrawService> Editbox::DrawingContext()
{
    ComPtr<IOsdDrawService> context;
    if (site_)
        site_->GetDrawingContext(&context);
    return context;
}

// The box text and the caret both go through here, so they share the same box, margins and font
// line placement rules. That is what lets the caret be positioned by offsetX alone.
void Editbox::LayOutBoxText(IOsdTextObject& object, const std::wstring& text, const SkinHandle& font, float offsetX,
                            bool measureOnly, TextObjectSize* size)
{
    const ControlRect box = Rect();
    const SkinMargin& margin = values_.margin;
    TextObjectLayout layout;
    // This points into the caller's string, which has to stay unchanged until SetText returns.
    layout.text = text.c_str();
    layout.font = font.handle;
    layout.boxWidth = box.width;
    layout.boxHeight = box.height;
    layout.left = margin.left;
    layout.right = margin.right;
    layout.top = margin.top;
    layout.bottom = margin.bottom;
    layout.insetMask = margin.relativeSides;
    layout.offsetX = offsetX;
    layout.noBreak = TRUE;
    layout.measureOnly = measureOnly;
    // SetText is given a real size structure even when the caller passes null because it has no
    // use for the result.
    TextObjectSize ignored;
    object.SetText(&layout, size ? size : &ignored);
}

// A missing site is an error, while a site that gives no drawing context just means there is
// nothing to draw in this pass.
HRESULT Editbox::Draw()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> context = DrawingContext();
    if (!context)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*context.Get());
    if (effectsEnabled) {
        // The effects are attached afresh in each pass, so one that has been replaced or released
        // does not linger on a layer.
        for (int layer : {kBoxLayer, kBoxFaceLayer}) {
            if (Layer(layer))
                Layer(layer)->ClearEffects();
        }
        if (Layer(kBoxFaceLayer) && editEffect_.effect)
            Layer(kBoxFaceLayer)->AddEffect(editEffect_.effect->effect);
    }
    const ControlRect box = Rect();
    context->DrawImage(ImageOf(values_.imageBack), nullptr, box.x, box.y, box.width, box.height, 0, FALSE,
                       Layer(kBoxLayer));
    const SkinHandle& face = focused_ ? values_.imageFocus : values_.imageNosel;
    // While the effect runs, the look being left is passed as a second image: kind 1 leaves
    // imageNosel, any other kind leaves imageFocus. Otherwise it stays null and the current face
    // is drawn alone.
    const SkinHandle* leaving = nullptr;
    if (effectsEnabled && editEffect_.IsRunning())
        leaving = editEffect_.kind == 1 ? &values_.imageNosel : &values_.imageFocus;
    context->DrawImage(ImageOf(face), leaving ? ImageOf(*leaving) : nullptr, box.x, box.y, box.width, box.height, 0,
                       FALSE, Layer(kBoxFaceLayer));
    DrawBoxText(context.Get(), box);
    return S_OK;
}

// The text is laid out twice: first to measure it, because the scroll offset depends on its width,
// then again with the new offset for drawing.
void Editbox::DrawBoxText(IOsdDrawService* context, const ControlRect& box)
{
    if (!values_.font.HasName())
        return;
    if (!boxText_)
        boxText_ = MakeTextObject(context);
    if (!boxText_)
        return;
    // One star stands for each wchar_t, so in a password box both the measured width and the
    // scrolling follow the stars, and the text object is not given the real text.
    const std::wstring shown = values_.password ? std::wstring(text_.size(), L'*') : text_;
    // Offsets move the text to the right; the box scrolls it left so that its end and
    // the caret stay inside the right margin.
    TextObjectSize measured;
    LayOutBoxText(*boxText_, shown, values_.font, -scrollOffset_, true, &measured);
    const float room = CaretRoom(measured.ascent);
    const float inside = static_cast<float>(box.width - values_.margin.left - values_.margin.right);
    // With a box 200 wide and margins of 10 and 10, inside is 180. Text 190 wide with a caret room
    // of 5 gives an offset of 15. Text 100 wide gives a negative value, which becomes 0, so short
    // text is not pushed to the right.
    scrollOffset_ = std::max(0.0f, measured.width + room - inside);
    LayOutBoxText(*boxText_, shown, values_.font, -scrollOffset_, false, nullptr);
    boxText_->Draw(box.x, box.y, Layer(kBoxLayer));

    // A limit of zero or less means no limit, and testing that first keeps a negative value out of
    // the unsigned comparison. With a limit of 4, the caret still shows at 4 characters and
    // disappears at 5.
    const bool withinLimit = values_.limit <= 0 || text_.size() <= static_cast<std::size_t>(values_.limit);
    if (!values_.fontCaret.HasName() || !focused_ || !caretVisible_ || !withinLimit)
        return;
    if (!caretText_)
        caretText_ = MakeTextObject(context);
    if (!caretText_)
        return;
    // The caret is itself a piece of text, pending_ in fontCaret, that starts where the scrolled
    // text ends. For text 190 wide scrolled by 15 it starts at 175, which leaves the room of 5
    // inside a width of 180.
    LayOutBoxText(*caretText_, pending_, values_.fontCaret, measured.width - scrollOffset_, false, nullptr);
    caretText_->Draw(box.x, box.y, Layer(kBoxLayer));
}

HRESULT Editbox::DrawOverlay()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> context = DrawingContext();
    if (!context)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*context.Get());
    // The hide effect keeps the dropdown drawn until it ends.
    const bool playingOut = effectsEnabled && dropdownEffect_ && dropdownEffect_->IsRunning();
    if (!dropdownShown_ && !playingOut)
        return S_OK;
    // The dropdown is the overlay area: the rectangle it opens to, then its top edge that
    // it opens from (the zoom effects travel between the two).
    const ControlRect area = DropdownRect();
    context->SetGroupRect(area.x, area.y, area.width, area.height, FALSE);
    context->SetGroupRect(area.x, area.y, area.width, 0, TRUE);
    if (effectsEnabled) {
        // The open or close effect goes on all four layers so that the background, rows and thumb
        // move as one. The effects of single parts are added after it.
        for (int layer : {kFocusedRowLayer, kPreviousRowLayer, kThumbLayer, kDropdownLayer}) {
            if (!Layer(layer))
                continue;
            Layer(layer)->ClearEffects();
            if (dropdownEffect_)
                Layer(layer)->AddEffect(dropdownEffect_->effect);
        }
        if (Layer(kFocusedRowLayer) && rowEffect_.effect)
            Layer(kFocusedRowLayer)->AddEffect(rowEffect_.effect->effect);
        // MoveRowEffects uses focusOutEffect for the row that was left. When the focused row
        // itself plays this effect, previousRow_ is -1 and no row is drawn on this layer.
        if (Layer(kPreviousRowLayer))
            Layer(kPreviousRowLayer)->AddEffect(values_.dropdown.focusOutEffect.effect);
        if (Layer(kThumbLayer) && barEffect_.effect)
            Layer(kThumbLayer)->AddEffect(barEffect_.effect->effect);
    }
    const float topRow = static_cast<float>(TopRow());
    float top = topRow;
    // With effects on, the list glides from effectStartTop_ to the new top row. With effects off,
    // overshoot_ shifts it by half a row: for a top row of 3, a value of 1 draws from 2.5 and -1
    // draws from 3.5.
    if (effectsEnabled) {
        if (values_.dropdown.scrollEffect.IsRunning())
            top = values_.dropdown.scrollEffect.ApplyScroll(effectStartTop_, topRow);
    } else {
        top = topRow - static_cast<float>(overshoot_) * 0.5f;
    }
    // ScrollList starts its next glide from this value, so a scroll that interrupts another
    // carries on from what is on screen.
    drawnTop_ = top;
    context->DrawImage(ImageOf(values_.dropdown.imageBack), nullptr, area.x, area.y, area.width, area.height, 0, FALSE,
                       Layer(kDropdownLayer));
    // A fractional top shows parts of one more row than VisibleRows, hence the extra text object.
    // With this many, the rows in view do not share an object under the modulo in
    // DrawDropdownRows.
    const std::size_t wanted = static_cast<std::size_t>(VisibleRows()) + 1;
    bool added = false;
    while (rowTexts_.size() < wanted) {
        rowTexts_.emplace_back().Make(*context.Get());
        added = true;
    }
    // A larger vector changes which object a row maps to: row 7 uses index 2 of 5 objects but
    // index 1 of 6. The sliding state therefore has to be handed out again.
    if (added)
        RefreshTexts();
    DrawDropdownRows(context.Get(), effectsEnabled, top);
    DrawDropdownBar(context.Get(), effectsEnabled);
    return S_OK;
}

void Editbox::DrawDropdownRows(IOsdDrawService* context, bool effectsEnabled, float top)
{
    const EditDropdownValues& dropdown = values_.dropdown;
    const ControlRect area = RowArea();
    const LONG count = RowCount();
    // A height of at least 1 makes y advance in the loop below.
    const LONG rowHeight = std::max<LONG>(dropdown.rowHeight, 1);
    // For a top of 2.5 and rows 30 high, first is 2 and y starts 15 above the area. For a top of
    // -0.5, first is 0 and y starts 15 below the area's upper edge.
    const LONG first = std::max<LONG>(0, static_cast<LONG>(std::trunc(top)));
    const SkinMargin& divider = dropdown.marginDivider;
    // The divider margins move the edges of the clip. With top and bottom both -1 it begins one
    // above the row area and is two taller, so row images may reach as far as the dividers do.
    const LONG clip[5] = {0, area.x, area.y + divider.top, area.width, area.height - divider.top - divider.bottom};
    const LONG focus = FocusRow();
    LONG y = area.y - static_cast<LONG>((top - static_cast<float>(first)) * static_cast<float>(rowHeight));
    for (LONG row = first; row < count && y < area.y + area.height; ++row, y += rowHeight) {
        const SkinHandle* image = &dropdown.imageNosel;
        const SkinHandle* font = &dropdown.fontNosel;
        const SkinHandle* leavingImage = nullptr;
        const SkinHandle* leavingFont = nullptr;
        int layer = kDropdownLayer;
        // A focus of -1 matches no row, since rows count from 0. A press outranks the other looks,
        // and the Sel look marks the row while the input is elsewhere, for example on the scroll
        // bar.
        if (row == focus) {
            layer = kFocusedRowLayer;
            if (pressedRow_) {
                image = &dropdown.imagePressed;
                font = &dropdown.fontPressed;
            } else if (!focused_ || barFocused_) {
                image = &dropdown.imageSel;
                font = &dropdown.fontSel;
            } else {
                image = &dropdown.imageFocus;
                font = &dropdown.fontFocus;
            }
            if (effectsEnabled && rowEffect_.IsRunning()) {
                // Kinds 1, 2 and 3 name the look being left: normal, focused and pressed. The
                // clamp keeps any other kind inside the arrays.
                const int look = std::clamp(rowEffect_.kind, 1, 3) - 1;
                const SkinHandle* leaving[] = {&dropdown.imageNosel, &dropdown.imageFocus, &dropdown.imagePressed};
                const SkinHandle* leavingFonts[] = {&dropdown.fontNosel, &dropdown.fontFocus, &dropdown.fontPressed};
                leavingImage = leaving[look];
                leavingFont = leavingFonts[look];
            }
        } else if (row == previousRow_) {
            layer = kPreviousRowLayer;
            if (effectsEnabled && dropdown.focusOutEffect.IsRunning()) {
                leavingImage = &dropdown.imageFocus;
                leavingFont = &dropdown.fontFocus;
            }
        }
        // State 1 marks the first drawn row when rows lie above it or it is cut at the top. State
        // 2 marks a row that crosses the lower edge while more rows follow, so the last row of the
        // list does not get it.
        LONG clipState = 0;
        if (row == first && (first > 0 || y < area.y))
            clipState = 1;
        else if (y + rowHeight > area.y + area.height && row + 1 < count)
            clipState = 2;
        context->DrawImageRef(ImageOf(*image), leavingImage ? ImageOf(*leavingImage) : nullptr, area.x, y, area.width,
                              rowHeight, clip, FALSE, Layer(layer));
        const SlidingText* rowText =
            rowTexts_.empty() ? nullptr : &rowTexts_[static_cast<std::size_t>(row) % rowTexts_.size()];
        IOsdTextObject* text = rowText ? rowText->Object() : nullptr;
        BSTR itemText = nullptr;
        // If the text cannot be fetched, the row keeps its image and dividers and just has no
        // text.
        if (text && SUCCEEDED(GetItemText(row, &itemText))) {
            TextObjectLayout layout;
            layout.text = itemText ? itemText : L"";
            layout.font = font->handle;
            layout.secondFont = leavingFont ? leavingFont->handle : nullptr;
            layout.boxWidth = area.width;
            layout.boxHeight = rowHeight;
            layout.left = dropdown.marginText.left;
            layout.right = dropdown.marginText.right;
            layout.top = dropdown.marginText.top;
            layout.bottom = dropdown.marginText.bottom;
            layout.insetMask = dropdown.marginText.relativeSides;
            layout.offsetX = rowText->Offset();
            layout.noBreak = TRUE;
            layout.clipState = clipState;
            TextObjectSize size;
            text->SetText(&layout, &size);
            // The text goes on the dropdown layer whatever layer the row's image uses, so the row
            // effects reach it through secondFont and not through the layer.
            text->DrawClipped(area.x, y, area.x, area.y, area.width, area.height, Layer(kDropdownLayer));
        }
        // SysFreeString ignores null, so this also covers rows for which no text was fetched.
        SysFreeString(itemText);
        // The height is the negated sum of the margins, so they must add up to less than zero for
        // a line to appear. With -1 and -1 it is 2 high and straddles the row's upper edge.
        context->DrawImage(ImageOf(dropdown.imageDivider), nullptr, area.x + divider.left, y + divider.top,
                           area.width - divider.left - divider.right, -(divider.top + divider.bottom), 0, FALSE,
                           Layer(kDropdownLayer));
        // Each row draws the divider above it, so the lower edge of the last row in the list or in
        // view needs one of its own.
        if (row + 1 == count || y + rowHeight >= area.y + area.height)
            context->DrawImage(ImageOf(dropdown.imageDivider), nullptr, area.x + divider.left,
                               y + rowHeight + divider.top, area.width - divider.left - divider.right,
                               -(divider.top + divider.bottom), 0, FALSE, Layer(kDropdownLayer));
    }
}

// The bar's background is drawn even when all rows fit. In that case DropdownThumbRect returns an
// empty rectangle and the thumb is skipped.
void Editbox::DrawDropdownBar(IOsdDrawService* context, bool effectsEnabled)
{
    const EditDropdownValues& dropdown = values_.dropdown;
    const ControlRect area = RowArea();
    context->DrawImage(ImageOf(dropdown.imageScrollBack), nullptr, area.x + area.width, area.y, dropdown.scrollWidth,
                       area.height, 0, FALSE, Layer(kDropdownLayer));
    const ControlRect thumb = DropdownThumbRect();
    if (thumb.height == 0)
        return;
    const SkinHandle& image =
        focused_ && dropdownActive_ && barFocused_ ? dropdown.imageScrollFocus : dropdown.imageScrollNosel;
    const SkinHandle* leaving = nullptr;
    // As with the box face, kind 1 leaves the normal look and any other kind leaves the focused
    // one.
    if (effectsEnabled && barEffect_.IsRunning())
        leaving = barEffect_.kind == 1 ? &dropdown.imageScrollNosel : &dropdown.imageScrollFocus;
    context->DrawImage(ImageOf(image), leaving ? ImageOf(*leaving) : nullptr, thumb.x, thumb.y, thumb.width,
                       thumb.height, 0, FALSE, Layer(kThumbLayer));
}
