// The Text control's measuring, drawing and timing: runs measured through the host's
// text objects, the four layouts drawn into the control's layers, the marquee and the
// multistring rotation advanced by the clock.
#include "Lumaro/ui/OsdServices.h"
#include "LumaroControls/ControlDrawing.h"
#include "LumaroControls/text/Text.h"
#include "LumaroControls/text/TextContent.h"
#include "idl/EffectStack.h"

#include <algorithm>
#include <cmath>

namespace {

// Each layer is an effect stack of its own, so the focused link, the one being left and the thumb
// can animate without moving the text. The indexes must match the order the layers are created in.
constexpr int kMainLayer = 0;
constexpr int kFocusedLinkLayer = 1;
constexpr int kPreviousLinkLayer = 2;
constexpr int kScrollBarLayer = 3;
// Runs of the multilinelink layout are measured unbroken and wrapped by the control.
constexpr LONG kUnboundedWidth = 65536;

// The handle itself carries no type, so pass only fields the skin table loads as ptImage.
const ImageDefinition* ImageOf(const SkinHandle& image)
{
    return static_cast<const ImageDefinition*>(image.handle);
}

} // namespace

// The result is empty without a site or when the host gives no context, so callers test it before
// use.
ComPtr<IOsdDrawService> Text::DrawingContext()
{
    ComPtr<IOsdDrawService> context;
    if (site_)
        site_->GetDrawingContext(&context);
    return context;
}

// The scroll column is taken off whether or not a bar shows, so the wrapping stays the same when
// the content grows past the view. A control 400 wide with a column of 20 leaves 380.
LONG Text::TextWidth()
{
    return Rect().width - values_.scrollWidth;
}

void Text::MeasureRuns(IOsdDrawService* context)
{
    const LONG width = Layout() == TextLayoutKind::MultilineLink ? kUnboundedWidth : TextWidth();
    // The old runs are measured too, since a slide still draws them beside the new ones.
    for (std::vector<TextRun>* runs : {&runs_, &oldRuns_}) {
        for (TextRun& run : *runs) {
            if (run.IsSeparator())
                continue;
            // A text object is made once and then kept, so sliding is set up only on a new one,
            // after its first layout. If creation fails, the run keeps the sizes it had.
            const bool created = !run.textObject;
            if (created && FAILED(context->CreateTextLayer(&run.textObject)))
                continue;
            LayOut(run, width, 0, 0, 0, true);
            if (created && values_.slidingStep != 0)
                run.textObject->SetSliding(TRUE, values_.slidingStart, values_.slidingStop, values_.slidingStep);
        }
    }
}

// Serves two purposes. With measureOnly the sizes go back into the run for the layout code;
// without it the object is prepared for drawing at the given offsets and the run's sizes stay
// untouched.
void Text::LayOut(TextRun& run, LONG width, float offsetX, float offsetY, LONG clipState, bool measureOnly)
{
    if (!run.textObject)
        return;
    TextObjectLayout layout;
    layout.text = run.text.c_str();
    // Font numbers start at 1 and the array at 0. Numbers out of range take the nearest font: 0
    // gives fonts[0] and 9 gives fonts[4].
    layout.font = values_.fonts[std::clamp(run.font, 1, 5) - 1].handle;
    layout.sizeDelta = run.sizeDelta;
    layout.boxWidth = width;
    layout.boxHeight = ViewHeight();
    layout.offsetX = offsetX;
    layout.offsetY = offsetY;
    layout.wrap = IsMultilineLayout();
    layout.noBreak = values_.noBreak;
    layout.pathEllipsis = values_.path;
    layout.clipState = clipState;
    layout.measureOnly = measureOnly;
    TextObjectSize size;
    // On failure the run keeps its earlier measurements.
    if (FAILED(run.textObject->SetText(&layout, &size)) || !measureOnly)
        return;
    run.lineCount = size.lineCount;
    run.width = size.width;
    run.height = size.height;
    run.ascent = size.ascent;
}

// The order matters: parsing makes the runs, measuring gives them sizes, and the heights and
// places come from those sizes. Without a context the last measurements are used.
void Text::UpdateContent()
{
    PrepareRuns();
    if (ComPtr<IOsdDrawService> context = DrawingContext())
        MeasureRuns(context.Get());
    // Multistring has no branch below, because there run.x holds the slide offset kept by
    // OnTimeElapsed and must survive. Both single-row layouts end with a content height of 0.
    TextContentHeight height;
    if (Layout() == TextLayoutKind::Multiline)
        height = MultilineHeight(runs_, values_.sepHeight);
    else if (Layout() == TextLayoutKind::MultilineLink)
        height = BuildLinkLines(runs_, TextWidth());
    else if (Layout() == TextLayoutKind::SingleLine)
        LayOutRow(runs_, TextWidth());
    contentHeight_ = height.content;
    averageLineHeight_ = height.averageLine;
}

float Text::DrawnPosition(bool effectsEnabled)
{
    float position = scrollPos_;
    if (effectsEnabled) {
        // Animates from effectStartPos_ to scrollPos_. The start is clamped because the content
        // may have become shorter since it was stored.
        if (values_.scrollEffect.IsRunning())
            position = values_.scrollEffect.ApplyScroll(ClampedPosition(effectStartPos_), scrollPos_);
        return position;
    }
    LONG disabled = 0;
    // Shows an in-between position for a tick: with overshoot_ 1, an average line of 20 and
    // scrollPos_ 60, the text is drawn at 50, and at 60 once the tick has taken overshoot_ to 0.
    if (!site_ || FAILED(site_->IsAnimationDisabled(&disabled)) || !disabled)
        position -= static_cast<float>(overshoot_) * averageLineHeight_ * 0.5f;
    return ClampedPosition(position);
}

HRESULT Text::Draw()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> context = DrawingContext();
    if (!context)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*context.Get());
    if (effectsEnabled) {
        // pressed_ is a flag for one tick that serves displays without effects, so it is dropped
        // here before the backgrounds look at it.
        pressed_ = false;
        // The layers are emptied and given their effects before anything is drawn into them. The
        // bar's layer gets one only in the layouts that can have a bar.
        layers_.Reset();
        if (Layer(kFocusedLinkLayer) && linkEffect_.effect)
            Layer(kFocusedLinkLayer)->AddEffect(linkEffect_.effect->effect);
        if (Layer(kPreviousLinkLayer))
            Layer(kPreviousLinkLayer)->AddEffect(values_.focusOutEffect.effect);
        if (IsMultilineLayout() && Layer(kScrollBarLayer) && barEffect_.effect)
            Layer(kScrollBarLayer)->AddEffect(barEffect_.effect->effect);
    }
    const ControlRect rect = Rect();
    const LONG width = TextWidth();
    UpdateContent();
    // The multistring drawing below indexes runs_ without a test for emptiness, so an empty text
    // must stop here.
    if (runs_.empty())
        return S_OK;
    switch (Layout()) {
    case TextLayoutKind::Multiline:
        DrawMultiline(context.Get(), rect, width, effectsEnabled);
        break;
    case TextLayoutKind::MultilineLink:
        DrawMultilineLink(context.Get(), rect, width, effectsEnabled);
        break;
    default:
        DrawSingleLine(context.Get(), rect, width, effectsEnabled);
        break;
    }
    return S_OK;
}

void Text::DrawMultiline(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled)
{
    const float height = static_cast<float>(rect.height);
    // The content may have shrunk since the last draw, so the stored position is brought back into
    // range first.
    scrollPos_ = ClampedPosition(scrollPos_);
    const float drawn = DrawnPosition(effectsEnabled);
    drawnPos_ = drawn;
    float top = 0;
    bool inTopRuns = true;
    for (TextRun& run : runs_) {
        const float runHeight = MultilineRunHeight(run, values_.sepHeight, averageLineHeight_);
        const float runTop = top;
        top += runHeight;
        // Runs wholly above the view are skipped, and the first one wholly below ends the loop, as
        // the runs come in order from top to bottom.
        if (runTop + runHeight <= drawn)
            continue;
        if (runTop >= drawn + height)
            break;
        // clipState tells the text object which edges cut the run: 2 when it passes the bottom, 1
        // for a top run in a scrolled view, 3 for both.
        const bool pastBottom = runTop + runHeight > drawn + height;
        LONG clipState = pastBottom ? 2 : 0;
        if (inTopRuns) {
            if (drawn != 0)
                clipState = pastBottom ? 3 : 1;
            // A run that leaves 3 pixels or less in view does not use up the top place. With drawn
            // 100 and a run ending at 102, the next run is treated as a top run too.
            inTopRuns = runTop + runHeight - drawn <= 3;
        }
        if (run.IsSeparator()) {
            context->DrawImage(ImageOf(values_.imageSeparator), nullptr, rect.x,
                               rect.y + static_cast<LONG>(runTop - drawn), width, values_.sepHeight, 0, FALSE,
                               Layer(kMainLayer));
        } else {
            // The object is drawn at the control's corner, and offsetY says how far the view lies
            // past the run's top: a run starting at 80 with drawn 100 gives 20.
            LayOut(run, width, 0, drawn - runTop, clipState, false);
            if (run.textObject)
                run.textObject->Draw(rect.x, rect.y, Layer(kMainLayer));
        }
    }
    DrawScrollBar(context, rect, width, effectsEnabled);
}

void Text::DrawMultilineLink(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled)
{
    const float height = static_cast<float>(rect.height);
    scrollPos_ = ClampedPosition(scrollPos_);
    const float drawn = DrawnPosition(effectsEnabled);
    // Must be set before the link backgrounds are drawn, as LinkRect places their boxes from
    // drawnPos_.
    drawnPos_ = drawn;
    DrawLinkBackgrounds(context, rect, width, effectsEnabled, false);
    for (std::size_t first = 0; first < runs_.size();) {
        const float lineTop = static_cast<float>(runs_[first].y);
        const float lineHeight = static_cast<float>(runs_[first].lineStart);
        std::size_t end = first + 1;
        // A line runs from a run with a nonzero lineStart up to the next such run, as
        // BuildLinkLines marked them.
        while (end < runs_.size() && runs_[end].lineStart == 0)
            ++end;
        if (lineTop >= drawn + height)
            break;
        if (lineTop + lineHeight > drawn) {
            for (std::size_t i = first; i < end; ++i) {
                TextRun& run = runs_[i];
                // The runs were measured unbroken, so they are laid out with the same unbounded
                // width; the clip rectangle cuts what passes the control's edges.
                LayOut(run, kUnboundedWidth, run.x, 0, 0, false);
                if (run.textObject)
                    run.textObject->DrawClipped(rect.x, rect.y + run.y - static_cast<LONG>(std::trunc(drawn)), rect.x,
                                                rect.y, width, rect.height, Layer(kMainLayer));
            }
        }
        first = end;
    }
    DrawScrollBar(context, rect, width, effectsEnabled);
}

// Places the runs side by side. With width 300, right-align and runs of 100 and 50, free is 150:
// left to right they stand at 150 and 250, right to left at 50 and 0.
void Text::LayOutRow(std::vector<TextRun>& runs, LONG width)
{
    LONG rightToLeft = 0;
    if (site_)
        site_->IsRightToLeft(&rightToLeft);
    float total = 0;
    for (const TextRun& run : runs)
        total += std::ceil(run.width);
    // A row that does not fit has no free space and starts at the near edge even when right-align
    // is set.
    const float free = values_.rightAlign && total < static_cast<float>(width) ? static_cast<float>(width) - total : 0;
    float used = 0;
    for (TextRun& run : runs) {
        // Each run's box from the near edge of the reading direction; right alignment
        // moves the whole row to the far edge.
        run.x = rightToLeft ? static_cast<float>(width) - free - used - run.width : free + used;
        used += run.width;
    }
}

void Text::DrawRunsOnRow(std::vector<TextRun>& runs, const ControlRect& rect, LONG width, float offsetX, float offsetY)
{
    // UpdateContent places only runs_, so the old runs get their places here.
    LayOutRow(runs, width);
    for (TextRun& run : runs) {
        LayOut(run, width, run.x + offsetX, offsetY, 0, false);
        if (run.textObject)
            run.textObject->Draw(rect.x, rect.y, Layer(kMainLayer));
    }
}

void Text::DrawSingleLine(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled)
{
    // While a new text slides in, v runs from one full extent to 0 and the old text stays exactly
    // one extent away. With a height of 40 and v at 10, the new row is offset by 10 and the old by
    // -30.
    if (effectsEnabled && values_.scrollEffect.IsRunning()) {
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(rect.height);
        float v = 0;
        switch (slideDirection_) {
        case mdirUp:
            v = values_.scrollEffect.ApplyScroll(h, 0);
            DrawRunsOnRow(runs_, rect, width, 0, v);
            DrawRunsOnRow(oldRuns_, rect, width, 0, v - h);
            break;
        case mdirDown:
            v = values_.scrollEffect.ApplyScroll(-h, 0);
            DrawRunsOnRow(runs_, rect, width, 0, v);
            DrawRunsOnRow(oldRuns_, rect, width, 0, h + v);
            break;
        // Sideways slides use the text width as the extent in place of the control's height.
        case mdirLeft:
            v = values_.scrollEffect.ApplyScroll(w, 0);
            DrawRunsOnRow(runs_, rect, width, v, 0);
            DrawRunsOnRow(oldRuns_, rect, width, v - w, 0);
            break;
        default:
            v = values_.scrollEffect.ApplyScroll(-w, 0);
            DrawRunsOnRow(runs_, rect, width, v, 0);
            DrawRunsOnRow(oldRuns_, rect, width, w + v, 0);
            break;
        }
        // Link backgrounds are left out until the slide has ended.
        return;
    }
    if (Layout() == TextLayoutKind::Multistring) {
        // The text may have fewer strings than before, so the index is checked before use.
        if (stringIndex_ >= runs_.size())
            stringIndex_ = 0;
        TextRun& run = runs_[stringIndex_];
        // run.x is the slide offset here, not a place in a row.
        LayOut(run, width, run.x, 0, 0, false);
        if (run.textObject)
            run.textObject->Draw(rect.x, rect.y, Layer(kMainLayer));
        return;
    }
    DrawLinkBackgrounds(context, rect, width, effectsEnabled, true);
    for (TextRun& run : runs_) {
        // The place in the row and the marquee's shift are kept apart and added only for drawing.
        LayOut(run, width, run.x + run.slideOffset, 0, 0, false);
        if (run.textObject)
            run.textObject->Draw(rect.x, rect.y, Layer(kMainLayer));
    }
}

ControlRect Text::LinkRect(LONG link)
{
    // A link index left over from an earlier text gives an empty rectangle.
    if (link < 0 || link >= static_cast<LONG>(runs_.size()))
        return {};
    const TextRun& run = runs_[static_cast<std::size_t>(link)];
    const ControlRect rect = Rect();
    const LONG width = TextWidth();
    if (Layout() == TextLayoutKind::MultilineLink) {
        // Uses the position drawn last, not the scroll target, so the box matches what is on the
        // screen during an animation.
        ControlRect box = LinkBox(run, rect.x, rect.y, drawnPos_);
        // Stops the box at the scroll column: with a text width of 380, a link at 350 that is 100
        // wide gets 30.
        box.width = std::min(box.width, rect.x + width - box.x);
        return box;
    }
    const LONG left = static_cast<LONG>(run.x);
    return ControlRect{rect.x + left, rect.y, std::min(static_cast<LONG>(run.width), width - left), rect.height};
}

void Text::DrawLinkBackgrounds(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled,
                               bool fullHeight)
{
    // The pressed image wins over the focus image, and the focus image shows only while the links,
    // not the bar, hold the focus.
    const SkinHandle* entering = nullptr;
    if (pressed_ || linkPressed_)
        entering = &values_.imagePressed;
    else if (focused_ && !barFocused_)
        entering = &values_.imageFocus;
    const SkinHandle* leaving = nullptr;
    if (effectsEnabled && linkEffect_.IsRunning()) {
        // The running effect's kind picks the image to fade from, 2 the focus image and 3 the
        // pressed one. With other kinds the entering image comes in alone.
        if (linkEffect_.kind == 2)
            leaving = &values_.imageFocus;
        else if (linkEffect_.kind == 3)
            leaving = &values_.imagePressed;
    }
    // The link being left has no entering image; its focus image fades out while the focus-out
    // effect runs.
    const SkinHandle* previousLeaving =
        effectsEnabled && values_.focusOutEffect.IsRunning() ? &values_.imageFocus : nullptr;
    const struct {
        LONG link;
        const SkinHandle* entering;
        const SkinHandle* leaving;
        int layer;
    } backgrounds[] = {
        {focusedLink_, entering, leaving, kFocusedLinkLayer},
        {previousLink_, nullptr, previousLeaving, kPreviousLinkLayer},
    };
    for (const auto& background : backgrounds) {
        // Both indexes may be out of range or point at plain text after a change of text, so they
        // are checked before runs_ is read.
        if (background.link < 0 || background.link >= static_cast<LONG>(runs_.size())
            || !runs_[static_cast<std::size_t>(background.link)].IsLink())
            continue;
        const ControlRect box = LinkRect(background.link);
        const ImageDefinition* a = background.entering ? ImageOf(*background.entering) : nullptr;
        const ImageDefinition* b = background.leaving ? ImageOf(*background.leaving) : nullptr;
        // On a single row the image fills the box. In flowed lines the whole text area is passed
        // along as the placement for the reference drawing.
        if (fullHeight) {
            context->DrawImage(a, b, box.x, box.y, box.width, box.height, 0, FALSE, Layer(background.layer));
        } else {
            const LONG placement[5] = {0, rect.x, rect.y, width, rect.height};
            context->DrawImageRef(a, b, box.x, box.y, box.width, box.height, placement, FALSE, Layer(background.layer));
        }
    }
}

ControlRect Text::ThumbRect()
{
    const LONG scrollWidth = values_.scrollWidth;
    const LONG height = ViewHeight();
    if (scrollWidth == 0 || !IsMultilineLayout() || static_cast<float>(height) >= contentHeight_)
        return {};
    const ControlRect rect = Rect();
    const SkinMargin& margin = values_.marginScroll;
    // The margins shorten the track but not the view. Height 200, margins of 10 and content 800
    // give a track of 180 and a thumb of 45; at position 300 of 600 it lies 10 + 67 = 77 below the
    // control's top.
    const ScrollThumb thumb =
        ThumbOf(rect.y + margin.top, height - margin.top - margin.bottom, height, contentHeight_, scrollPos_);
    return ControlRect{rect.x + TextWidth() + margin.left, thumb.y, scrollWidth - margin.left - margin.right,
                       thumb.height};
}

void Text::DrawScrollBar(IOsdDrawService* context, const ControlRect& rect, LONG width, bool effectsEnabled)
{
    const ControlRect thumb = ThumbRect();
    // A zero height is how ThumbRect says that no bar shows.
    if (thumb.height == 0)
        return;
    // The track goes into the main layer and the thumb into its own, so the bar's effect touches
    // the thumb alone.
    context->DrawImage(ImageOf(values_.imageScrollBack), nullptr, rect.x + width, rect.y, values_.scrollWidth,
                       rect.height, 0, FALSE, Layer(kMainLayer));
    const SkinHandle& entering = focused_ && barFocused_ ? values_.imageScrollFocus : values_.imageScrollNosel;
    const SkinHandle* leaving = nullptr;
    // Kind 1 fades from the unfocused thumb image, any other kind from the focused one.
    if (effectsEnabled && barEffect_.IsRunning())
        leaving = barEffect_.kind == 1 ? &values_.imageScrollNosel : &values_.imageScrollFocus;
    context->DrawImage(ImageOf(entering), leaving ? ImageOf(*leaving) : nullptr, thumb.x, thumb.y, thumb.width,
                       thumb.height, 0, FALSE, Layer(kScrollBarLayer));
}

// refresh is only ever set to TRUE here, so the caller has to clear it beforehand.
HRESULT Text::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    bool redraw = false;
    accelerator_.Tick(elapsedMilliseconds);
    if (pressed_) {
        pressed_ = false;
        redraw = true;
    }
    if (overshoot_ != 0) {
        // Goes one step towards 0 from either side, which ends the in-between position of
        // DrawnPosition.
        overshoot_ += overshoot_ > 0 ? -1 : 1;
        redraw = true;
    }
    if (!IsMultilineLayout()) {
        // Comes before the Layout test because parsing can clear multistring when the text has a
        // link, and before Tick because it makes the text objects.
        UpdateContent();
        if (Layout() == TextLayoutKind::Multistring) {
            if (stringIndex_ >= runs_.size())
                stringIndex_ = 0;
            if (!runs_.empty() && runs_[stringIndex_].textObject) {
                TextRun& run = runs_[stringIndex_];
                BOOL wrapped = FALSE;
                BOOL changed = FALSE;
                // The offset is passed in and stored back only on success, so a failed tick leaves
                // the string where it was.
                float offset = run.x;
                if (SUCCEEDED(run.textObject->Tick(elapsedMilliseconds, &wrapped, &offset, &changed))) {
                    run.x = offset;
                    // A finished slide hands over to the next string, and the last returns to the
                    // first: of three strings, index 2 goes to 0.
                    if (wrapped)
                        stringIndex_ = (stringIndex_ + 1) % runs_.size();
                    redraw = redraw || wrapped || changed;
                }
            }
        } else {
            for (TextRun& run : runs_) {
                if (!run.textObject)
                    continue;
                BOOL wrapped = FALSE;
                BOOL changed = FALSE;
                // The shift goes into slideOffset because UpdateContent sets run.x anew at each
                // tick in this layout.
                if (SUCCEEDED(run.textObject->Tick(elapsedMilliseconds, &wrapped, &run.slideOffset, &changed))
                    && changed)
                    redraw = true;
            }
        }
    }
    if (redraw && refresh)
        *refresh = TRUE;
    return S_OK;
}
