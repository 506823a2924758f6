/*
 * Runs one picture or a timed slide show as a skin control: text becomes a list of pictures,
 * elapsed time moves through it, and focus, pointer and drop calls change the state that Draw
 * turns into a look. Two flags drive the text: taken_ says imageText_ has been fetched from
 * source_ or its script, parsed_ says pictures_ was built from imageText_, and clearing either
 * makes Draw repeat that step. Both indexes point into pictures_, so rebuilding the list also
 * brings them back into range.
 */
#include "LumaroControls/Image.h"

#include "idl/Vmsg.h"
#include "platform/screen/Clipboard.h"

namespace {

using V = ImageValues;

const PropertyTable kImageRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-back-focus", ptImage, SKIN_FIELD(V, imageBackFocus)},
    {L"image-back-pressed", ptImage, SKIN_FIELD(V, imageBackPressed)},
    {L"image-mat", ptImage, SKIN_FIELD(V, imageMat)},
    {L"image-mat-focus", ptImage, SKIN_FIELD(V, imageMatFocus)},
    {L"image-mat-pressed", ptImage, SKIN_FIELD(V, imageMatPressed)},
    {L"image-mat-mask", ptImage, SKIN_FIELD(V, imageMatMask)},
    {L"margin-mat", ptMargin, SKIN_FIELD(V, marginMat)},
    {L"hasfocus", ptBoolean, SKIN_FIELD(V, hasFocus)},
    {L"margin", ptMargin, SKIN_FIELD(V, margin)},
    {L"perspective-left", ptPosition, SKIN_FIELD(V, perspectiveLeft)},
    {L"perspective-right", ptPosition, SKIN_FIELD(V, perspectiveRight)},
    {L"src", ptImageSource, SKIN_FIELD(V, src)},
    {L"srcdef", ptImageSource, SKIN_FIELD(V, srcDefault)},
    {L"thumbnail", ptBoolean, SKIN_FIELD(V, thumbnail)},
    {L"keepaspect", ptBoolean, SKIN_FIELD(V, keepAspect)},
    {L"alwaysusemat", ptBoolean, SKIN_FIELD(V, alwaysUseMat)},
    {L"interval", ptInteger, SKIN_FIELD(V, interval)},
    {L"update-event", ptEvent, SKIN_FIELD(V, updateEvent)},
    {L"accepttype", ptInteger, SKIN_FIELD(V, acceptType)},
    {L"scriptlang", ptString, SKIN_FIELD(V, scriptLanguage)},
    {L"image-switch-effect", ptEffect, SKIN_FIELD(V, imageSwitchEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {nullptr, ptString, SKIN_FIELD(V, text)},
};

const ChildPropertyTable kImageTables[] = {
    {nullptr, kImageRecords, SKIN_RECORD_COUNT(kImageRecords), 0},
};

// Callers test for emptiness by reading the first character, so a null text has to become an empty
// string here.
const wchar_t* TextOf(const TaskString& text)
{
    return text.Get() ? text.Get() : L"";
}

} // namespace

Image::Image() : SkinControl(kImageTables, SKIN_RECORD_COUNT(kImageTables), 2)
{}

HRESULT Image::Attach()
{
    SkinControl::Attach();
    source_ = TextOf(values_.text);
    return S_OK;
}

HRESULT Image::Detach()
{
    ReleaseResources();
    return SkinControl::Detach();
}

HRESULT Image::ReleaseResources()
{
    for (ImagePicture& entry : pictures_) {
        entry.picture.Reset();
        entry.fallbackPicture.Reset();
    }
    return S_OK;
}

// Clearing taken_ makes the next Draw fetch the text again, which evaluates a script anew and
// rebuilds the list; focus stays as it is.
HRESULT Image::ResetState()
{
    pressedPending_ = false;
    current_ = 0;
    taken_ = false;
    slideTime_ = 0;
    return S_OK;
}

// With a script language, source_ is the script and its result the text. A failed evaluation or a
// missing site keeps the text from before, while a success without output empties it.
void Image::TakeImageText()
{
    const wchar_t* language = TextOf(values_.scriptLanguage);
    if (!*language) {
        imageText_ = source_;
    } else if (site_) {
        const Bstr languageText(language);
        const Bstr script(source_);
        BSTR output = nullptr;
        if (SUCCEEDED(
                site_->EvaluateScript(static_cast<ILumaroImage*>(this), languageText.Get(), script.Get(), &output)))
            imageText_ = output ? output : L"";
        SysFreeString(output);
    }
    parsed_ = false;
    taken_ = true;
}

void Image::ParseList()
{
    // The names are saved before the list is cleared: with fewer than two pictures, SwitchedFrom
    // has no other record of what was shown.
    if (current_ >= 0 && current_ < static_cast<LONG>(pictures_.size()))
        previousPicture_ = pictures_[static_cast<std::size_t>(current_)].names;
    std::vector<ImageEntry> names;
    if (imageText_.empty()) {
        if (*TextOf(values_.src))
            names.push_back(ImageEntry{TextOf(values_.src), TextOf(values_.srcDefault)});
    } else {
        names = ParseImageText(imageText_);
    }
    pictures_.clear();
    for (ImageEntry& entry : names)
        pictures_.push_back(ImagePicture{std::move(entry), nullptr, nullptr});
    // An index still in range is kept: with current_ at 3, a new list of five stays at 3 and one
    // of two goes back to 0.
    const LONG count = static_cast<LONG>(pictures_.size());
    if (current_ < 0 || current_ >= count)
        current_ = 0;
    if (previous_ < 0 || previous_ >= count)
        previous_ = 0;
    // A list of one changes only by being replaced, so its switch effect starts here; longer lists
    // start theirs in OnTimeElapsed.
    if (!noTransition_ && count < 2)
        values_.imageSwitchEffect.Start();
    parsed_ = true;
}

HRESULT Image::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    if (pressedPending_) {
        pressedPending_ = false;
        if (refresh)
            *refresh = TRUE;
    }
    if (!parsed_)
        ParseList();
    const LONG count = static_cast<LONG>(pictures_.size());
    if (count == 0)
        return S_OK;
    if (current_ < 0 || current_ >= count)
        current_ = 0;
    // With an interval of 5000 and ticks of 2000, the sum reaches 6000 at the third tick and the
    // picture changes; the extra 1000 is dropped. An interval of 0 changes it at each tick.
    slideTime_ += elapsedMilliseconds;
    if (static_cast<LONG>(slideTime_) < values_.interval)
        return S_OK;
    slideTime_ = 0;
    // Wraps from the last picture to the first; a single picture gives (0 + 1) % 1 = 0, its own
    // index, and no effect starts.
    const LONG next = (current_ + 1) % count;
    if (next == current_)
        return S_OK;
    // Draw puts the state effect and the switch effect on the same layer, so the state effects
    // stop before the switch begins.
    StopStateEffects();
    values_.imageSwitchEffect.Start();
    previous_ = current_;
    current_ = next;
    if (refresh)
        *refresh = TRUE;
    return S_OK;
}

void Image::StopStateEffects()
{
    values_.focusInEffect.Stop();
    values_.focusOutEffect.Stop();
    values_.pressedEffect.Stop();
}

void Image::StartTransition(SkinEffect& effect, TransitionKind kind)
{
    transition_.Start(effect, kind, {&values_.focusInEffect, &values_.focusOutEffect, &values_.pressedEffect});
}

void Image::TakeFocus()
{
    focused_ = true;
    StartTransition(values_.focusInEffect, kFocusInTransition);
    PlaySound(kFocusSound);
    Notify(CTRLN_ImageSetFocus);
}

HRESULT Image::GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height)
{
    if (!TakesFocus())
        return S_FALSE;
    return SkinControl::GetInputRect(x, y, width, height);
}

// Unlike PointerMove this does not test focused_, so activating a focused image starts the effect
// and sound again.
HRESULT Image::Activate(LONG, LONG, LONG)
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    if (!TakesFocus() || !site_ || FAILED(site_->GetVisible(&visible)) || !visible)
        return S_FALSE;
    TakeFocus();
    return S_OK;
}

HRESULT Image::GetCenter(LONG* x, LONG* y)
{
    return RectCenter(x, y);
}

// Forgetting the pressed pointer keeps a later PointerUp from completing a press begun before the
// focus left.
HRESULT Image::Deactivate()
{
    focused_ = false;
    pointerDown_ = false;
    StartTransition(values_.focusOutEffect, kFocusOutTransition);
    return S_OK;
}

HRESULT Image::Move(MoveDir)
{
    return S_FALSE;
}

HRESULT Image::OnCommand(LONG vmsg)
{
    if ((vmsg != vmsgPaste && vmsg != vmsgClearAll) || !(AcceptedTypes() & kDropBitmap))
        return S_FALSE;
    if (vmsg == vmsgPaste) {
        Paste();
    } else if (site_) {
        site_->SetDroppedBitmap(nullptr, 0);
        Notify(CTRLN_ImageDropped);
    }
    return S_OK;
}

void Image::Paste()
{
    // A clipboard that cannot be opened ends the paste silently.
    if (!site_ || !IsClipboardFormatAvailable(CF_DIB) || !OpenClipboard(nullptr))
        return;
    // The memory stays the clipboard's, so it is unlocked but not freed, and the host is given the
    // bytes only for the time of the notification.
    HGLOBAL picture = GetClipboardData(CF_DIB);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(picture));
    if (bytes) {
        site_->SetDroppedBitmap(bytes, static_cast<LONG>(GlobalSize(picture)));
        Notify(CTRLN_ImageDropped);
        // Tested again because the notification ran page code in between.
        if (site_)
            site_->SetDroppedBitmap(nullptr, 0);
        GlobalUnlock(picture);
    }
    CloseClipboard();
}

HRESULT Image::OnKey(LONG)
{
    return E_NOTIMPL;
}

HRESULT Image::Select(LONG, LONG more, LONG play)
{
    if (more || play)
        return S_FALSE;
    pressedPending_ = true;
    StartTransition(values_.pressedEffect, kPressedTransition);
    PlaySound(kSelectSound);
    return S_OK;
}

HRESULT Image::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

// Only a move that finds the image unfocused takes the focus; later ones just answer S_OK, which
// DragOver relies on.
HRESULT Image::PointerMove(LONG x, LONG y)
{
    if (!TakesFocus() || !CanTakeInput() || !Rect().Contains(x, y))
        return S_FALSE;
    if (!focused_)
        TakeFocus();
    return S_OK;
}

HRESULT Image::PointerDown(LONG x, LONG y)
{
    if (!TakesFocus() || !CanTakeInput() || !focused_ || !Rect().Contains(x, y))
        return S_FALSE;
    pointerDown_ = true;
    return S_OK;
}

HRESULT Image::PointerUp(LONG x, LONG y)
{
    if (!TakesFocus() || !CanTakeInput() || !pointerDown_)
        return S_FALSE;
    // Cleared before the position is tested, so a release outside also ends the press, though only
    // one inside answers S_OK.
    pointerDown_ = false;
    return focused_ && Rect().Contains(x, y) ? S_OK : S_FALSE;
}

HRESULT Image::OnInput(LONG)
{
    return S_FALSE;
}

// A drag that offers a kind of data the skin accepts focuses the image as the pointer
// would; the image takes only the accepted kinds.
HRESULT Image::DragOver(LONG x, LONG y, DWORD* types, IControlInput** target)
{
    // Keeps the kinds both sides know: an offer of 12 against an accepttype of 8 leaves 8.
    const DWORD accepted = types ? *types & AcceptedTypes() : 0;
    if (accepted == 0 || PointerMove(x, y) != S_OK)
        return S_FALSE;
    TakeDrop(types, accepted, target);
    return S_OK;
}

// The page reads what was dropped (the picture or the files) from the host while the
// notification runs.
HRESULT Image::Drop(DWORD* types, IControlInput** target)
{
    // No position is tested here: the focus that DragOver gave stands for it.
    const DWORD accepted = types ? *types & AcceptedTypes() : 0;
    if (accepted == 0 || !focused_)
        return S_FALSE;
    TakeDrop(types, accepted, target);
    Notify(CTRLN_ImageDropped);
    return S_OK;
}

// Evaluates at once instead of at the next draw; the list follows at the next tick or draw.
HRESULT Image::OnUpdate()
{
    if (*TextOf(values_.scriptLanguage))
        TakeImageText();
    return S_OK;
}

void Image::SetSource(BSTR image, bool noTransition)
{
    const std::wstring text = image ? image : L"";
    if (text != source_) {
        source_ = text;
        taken_ = false;
    }
    // Without a script the text is ready as it stands, so Draw need not fetch it; with one,
    // clearing taken_ leaves the evaluation to Draw.
    if (!*TextOf(values_.scriptLanguage) && text != imageText_) {
        imageText_ = text;
        parsed_ = false;
        taken_ = true;
    }
    noTransition_ = noTransition;
}

HRESULT Image::SetImage(BSTR image)
{
    SetSource(image, false);
    return S_OK;
}

HRESULT Image::SetImageNoTransition(BSTR image)
{
    SetSource(image, true);
    return S_OK;
}

HRESULT Image::GetCurrentImageIndex(LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = current_;
    return S_OK;
}

HRESULT Image::SetAcceptType(ULONG types)
{
    values_.acceptType = static_cast<LONG>(types);
    return S_OK;
}

HRESULT Image::InvalidateCache()
{
    for (const ImagePicture& entry : pictures_) {
        for (IOsdPictureObject* picture : {entry.picture.Get(), entry.fallbackPicture.Get()}) {
            if (picture)
                picture->InvalidateCache();
        }
    }
    return S_OK;
}

std::vector<ImageEntry> Image::Pictures() const
{
    std::vector<ImageEntry> names;
    for (const ImagePicture& entry : pictures_)
        names.push_back(entry.names);
    return names;
}
