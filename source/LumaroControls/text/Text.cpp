/*
 * Ties the skin's attributes to the control's values and carries its text from the raw string to
 * parsed runs. text_ holds the raw string, expandedText_ the result of a language lookup or a
 * script, and runs_ what the markup yields. The flags expanded_ and parsed_ say which of these
 * stages still hold, and PrepareRuns redoes the stale ones at the next use. The methods that set
 * or clamp a scroll position first call UpdateContent, because the limit depends on the measured
 * content.
 */
#include "LumaroControls/text/Text.h"

#include "LumaroControls/text/TextMarkup.h"
#include "idl/EffectStack.h"

#include <algorithm>

namespace {

using V = TextValues;

// Each record ties a skin name to a TextValues field, and its kind has to suit the field's type,
// as ptBoolean goes with a BYTE. The last record has no name and fills text.
const PropertyTable kTextRecords[] = {
    {L"font1", ptFont, SKIN_FIELD(V, fonts[0])},
    {L"font2", ptFont, SKIN_FIELD(V, fonts[1])},
    {L"font3", ptFont, SKIN_FIELD(V, fonts[2])},
    {L"font4", ptFont, SKIN_FIELD(V, fonts[3])},
    {L"font5", ptFont, SKIN_FIELD(V, fonts[4])},
    {L"multiline", ptBoolean, SKIN_FIELD(V, multiline)},
    {L"multilinelink", ptBoolean, SKIN_FIELD(V, multilineLink)},
    {L"noscroll", ptBoolean, SKIN_FIELD(V, noScroll)},
    {L"nobreak", ptBoolean, SKIN_FIELD(V, noBreak)},
    {L"imageseparator", ptImage, SKIN_FIELD(V, imageSeparator)},
    {L"margin-scroll", ptMargin, SKIN_FIELD(V, marginScroll)},
    {L"image-scroll-back", ptImage, SKIN_FIELD(V, imageScrollBack)},
    {L"image-scroll-nosel", ptImage, SKIN_FIELD(V, imageScrollNosel)},
    {L"image-scroll-focus", ptImage, SKIN_FIELD(V, imageScrollFocus)},
    {L"image-focus", ptImage, SKIN_FIELD(V, imageFocus)},
    {L"image-pressed", ptImage, SKIN_FIELD(V, imagePressed)},
    {L"scrollwidth", ptInteger, SKIN_FIELD(V, scrollWidth)},
    {L"path", ptBoolean, SKIN_FIELD(V, path)},
    {L"right-align", ptBoolean, SKIN_FIELD(V, rightAlign)},
    {L"multistring", ptBoolean, SKIN_FIELD(V, multistring)},
    {L"format", ptString, SKIN_FIELD(V, format)},
    {L"sliding-start", ptInteger, SKIN_FIELD(V, slidingStart)},
    {L"sliding-stop", ptInteger, SKIN_FIELD(V, slidingStop)},
    {L"sliding-step", ptInteger, SKIN_FIELD(V, slidingStep)},
    {L"sepheight", ptInteger, SKIN_FIELD(V, sepHeight)},
    {L"scriptlang", ptString, SKIN_FIELD(V, scriptLanguage)},
    {L"update-event", ptEvent, SKIN_FIELD(V, updateEvent)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {L"scroll-effect", ptEffect, SKIN_FIELD(V, scrollEffect)},
    {L"scroll-focus-in-effect", ptEffect, SKIN_FIELD(V, scrollFocusInEffect)},
    {L"scroll-focus-out-effect", ptEffect, SKIN_FIELD(V, scrollFocusOutEffect)},
    {L"scroll-sound", ptSound, SKIN_FIELD(V, scrollSound)},
    {L"focus-scroll-sound", ptSound, SKIN_FIELD(V, focusScrollSound)},
    {nullptr, ptString, SKIN_FIELD(V, text)},
};

const ChildPropertyTable kTextTables[] = {
    {nullptr, kTextRecords, SKIN_RECORD_COUNT(kTextRecords), 0},
};

// Turns null into an empty string, so callers can test for emptiness by reading the first
// character.
const wchar_t* TextOf(const TaskString& text)
{
    return text.Get() ? text.Get() : L"";
}

} // namespace

Text::Text() : SkinControl(kTextTables, SKIN_RECORD_COUNT(kTextTables), 4)
{}

// The order settles what happens when a skin sets several flags: multiline wins over
// multilinelink, and that over multistring.
TextLayoutKind Text::Layout() const
{
    if (values_.multiline)
        return TextLayoutKind::Multiline;
    if (values_.multilineLink)
        return TextLayoutKind::MultilineLink;
    return values_.multistring ? TextLayoutKind::Multistring : TextLayoutKind::SingleLine;
}

bool Text::IsMultilineLayout() const
{
    return values_.multiline || values_.multilineLink;
}

HRESULT Text::Attach()
{
    SkinControl::Attach();
    // Only the raw text is taken here; the lookup or the script waits for PrepareRuns.
    if (site_)
        text_ = TextOf(values_.text);
    return S_OK;
}

HRESULT Text::ReleaseResources()
{
    for (TextRun& run : runs_)
        run.textObject.Reset();
    for (TextRun& run : oldRuns_)
        run.textObject.Reset();
    return S_OK;
}

HRESULT Text::ResetState()
{
    overshoot_ = 0;
    // Clearing expanded_ is enough, as PrepareRuns clears parsed_ itself when it expands again.
    expanded_ = false;
    stringIndex_ = 0;
    pressed_ = false;
    return S_OK;
}

HRESULT Text::OnLanguageChanged()
{
    expanded_ = false;
    parsed_ = false;
    return S_OK;
}

// Falls back to the text given when there is no site, the call fails or it returns nothing. The
// returned string is copied and then freed here.
std::wstring Text::LookupText(const std::wstring& text)
{
    if (!site_)
        return text;
    const Bstr source(text.c_str());
    BSTR result = nullptr;
    std::wstring looked = text;
    if (SUCCEEDED(site_->LookupString(source.Get(), &result)) && result)
        looked = result;
    SysFreeString(result);
    return looked;
}

void Text::EvaluateText()
{
    if (!site_)
        return;
    const Bstr language(TextOf(values_.scriptLanguage));
    const Bstr script(text_.c_str());
    BSTR output = nullptr;
    // A failed script leaves the earlier expandedText_ in place, while a successful one without
    // output empties it.
    if (SUCCEEDED(site_->EvaluateScript(static_cast<ILumaroText*>(this), language.Get(), script.Get(), &output)))
        expandedText_ = output ? output : L"";
    SysFreeString(output);
}

void Text::PrepareRuns()
{
    if (!expanded_) {
        if (*TextOf(values_.scriptLanguage))
            EvaluateText();
        else
            expandedText_ = LookupText(text_);
        parsed_ = false;
        expanded_ = true;
    }
    if (parsed_)
        return;
    runs_ = ParseFormattedText(expandedText_, values_.multiline != 0);
    stringIndex_ = 0;
    // A link keeps the text still for good: no marquee and one run at a time no more.
    const bool hasLink = std::any_of(runs_.begin(), runs_.end(), [](const TextRun& run) { return run.IsLink(); });
    if (hasLink)
        values_.multistring = 0;
    // Sliding remains for a lone run or for multistring outside the multiline layouts. The step
    // must be zeroed before MeasureRuns, which reads it when it makes a text object.
    if (hasLink || (runs_.size() > 1 && !values_.multistring) || IsMultilineLayout())
        values_.slidingStep = 0;
    parsed_ = true;
}

// A scripted text is only marked stale. Any other is looked up at once, and when the result is the
// same the runs and their text objects stay, so a running marquee is not restarted.
HRESULT Text::SetText(BSTR text)
{
    text_ = text ? text : L"";
    scrollPos_ = 0;
    values_.scrollEffect.Stop();
    if (*TextOf(values_.scriptLanguage)) {
        expanded_ = false;
        return S_OK;
    }
    std::wstring looked = LookupText(text_);
    if (looked != expandedText_) {
        expandedText_ = std::move(looked);
        parsed_ = false;
        expanded_ = true;
    }
    return S_OK;
}

HRESULT Text::GetText(BSTR* text)
{
    return Bstr(text_).CopyTo(text);
}

HRESULT Text::AddText(BSTR text)
{
    if (text)
        text_ += text;
    return S_OK;
}

// Slides the new text in over the old one; the multiline layouts have no such slide and take
// SetText.
HRESULT Text::ReplaceText(BSTR text, MoveDir direction)
{
    if (IsMultilineLayout())
        return SetText(text);
    // The present text must be parsed before its runs move to oldRuns_, or a text that was never
    // drawn would leave nothing to slide out. Since runs_ is then empty, parsed_ has to be cleared
    // even if the new text is equal.
    PrepareRuns();
    oldRuns_ = std::move(runs_);
    runs_.clear();
    parsed_ = false;
    slideDirection_ = direction;
    text_ = text ? text : L"";
    expanded_ = false;
    if (!*TextOf(values_.scriptLanguage)) {
        expandedText_ = LookupText(text_);
        expanded_ = true;
    }
    values_.scrollEffect.Start();
    return S_OK;
}

HRESULT Text::GetFormat(BSTR* format)
{
    return Bstr(LookupText(TextOf(values_.format))).CopyTo(format);
}

HRESULT Text::ScrollToEnd()
{
    if (Layout() != TextLayoutKind::Multiline || values_.noScroll)
        return S_OK;
    // MaxScroll reads contentHeight_, which must be brought up to date first. Content of 500 in a
    // view of 200 gives 300; content shorter than the view gives 0.
    UpdateContent();
    scrollPos_ = std::max(0.0f, MaxScroll());
    return S_OK;
}

HRESULT Text::GetSelectedText(BSTR* text)
{
    // focusedLink_ is an index into runs_ and may lie outside it after the text has changed; the
    // result is then empty.
    const bool valid = focusedLink_ >= 0 && focusedLink_ < static_cast<LONG>(runs_.size());
    return Bstr(valid ? runs_[static_cast<std::size_t>(focusedLink_)].text : std::wstring()).CopyTo(text);
}

HRESULT Text::OnUpdate()
{
    if (!*TextOf(values_.scriptLanguage))
        return S_OK;
    // Evaluates right away and sets expanded_, so PrepareRuns parses the new output without
    // running the script a second time.
    EvaluateText();
    parsed_ = false;
    expanded_ = true;
    return S_OK;
}

HRESULT Text::OnLayoutChanged()
{
    if (Layout() != TextLayoutKind::Multiline || values_.noScroll)
        return S_OK;
    // A new width changes the wrapping and with it the content's height, so measuring comes before
    // clamping.
    UpdateContent();
    scrollPos_ = ClampedPosition(scrollPos_);
    return S_OK;
}

float Text::ClampedPosition(float position)
{
    // MaxScroll is negative when the content is shorter than the view. The outer max then gives 0,
    // whereas std::clamp is undefined for an upper bound below the lower one.
    return std::max(0.0f, std::min(position, MaxScroll()));
}
