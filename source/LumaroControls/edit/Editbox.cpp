/*
 * Turns remote digits, key presses, pastes, drops and script texts into one string, text_, and
 * keeps the keypad, the filter target, the dropdown and the page in step with it. Typed and pasted
 * characters go through InsertText, which applies the digit and length rules, while SetText
 * replaces the whole string under the same two rules. Callers that edit the text then call
 * TextChanged, which refilters, restarts the commit timer and raises the change event.
 * OnTimeElapsed drives what happens without input: the caret's blinking, the commit of a composed
 * letter and the list's automatic scrolling. Attach must have run before digits can compose
 * letters, since it looks up the keypad by its id.
 */
#include "LumaroControls/edit/Editbox.h"

#include "idl/EffectStack.h"
#include "idl/Vmsg.h"
#include "platform/screen/Clipboard.h"

#include <algorithm>

namespace {

using V = EditboxValues;

// Each row ties a skin property name to the EditboxValues field it fills. The type constant has to
// suit the field, so changing a field's type in the header means changing its row here as well.
const PropertyTable kEditboxRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-nosel", ptImage, SKIN_FIELD(V, imageNosel)},
    {L"image-focus", ptImage, SKIN_FIELD(V, imageFocus)},
    {L"font", ptFont, SKIN_FIELD(V, font)},
    {L"font-caret", ptFont, SKIN_FIELD(V, fontCaret)},
    {L"margin", ptMargin, SKIN_FIELD(V, margin)},
    {L"keyboard", ptString, SKIN_FIELD(V, keyboard)},
    {L"filter", ptString, SKIN_FIELD(V, filter)},
    {L"blinkInterval", ptInteger, SKIN_FIELD(V, blinkInterval)},
    {L"password", ptBoolean, SKIN_FIELD(V, password)},
    {L"number", ptBoolean, SKIN_FIELD(V, number)},
    {L"limit", ptInteger, SKIN_FIELD(V, limit)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"keypress-sound", ptSound, SKIN_FIELD(V, keypressSound)},
    {L"keycommit-sound", ptSound, SKIN_FIELD(V, keycommitSound)},
};

const PropertyTable kDropdownRecords[] = {
    {L"width", ptInteger, SKIN_FIELD(V, dropdown.width)},
    {L"height", ptInteger, SKIN_FIELD(V, dropdown.height)},
    {L"align-left", ptBoolean, SKIN_FIELD(V, dropdown.alignLeft)},
    {L"image-back", ptImage, SKIN_FIELD(V, dropdown.imageBack)},
    {L"image-nosel", ptImage, SKIN_FIELD(V, dropdown.imageNosel)},
    {L"image-sel", ptImage, SKIN_FIELD(V, dropdown.imageSel)},
    {L"image-focus", ptImage, SKIN_FIELD(V, dropdown.imageFocus)},
    {L"image-pressed", ptImage, SKIN_FIELD(V, dropdown.imagePressed)},
    {L"font-nosel", ptFont, SKIN_FIELD(V, dropdown.fontNosel)},
    {L"font-sel", ptFont, SKIN_FIELD(V, dropdown.fontSel)},
    {L"font-focus", ptFont, SKIN_FIELD(V, dropdown.fontFocus)},
    {L"font-pressed", ptFont, SKIN_FIELD(V, dropdown.fontPressed)},
    {L"image-divider", ptImage, SKIN_FIELD(V, dropdown.imageDivider)},
    {L"margin-divider", ptMargin, SKIN_FIELD(V, dropdown.marginDivider)},
    {L"margin", ptMargin, SKIN_FIELD(V, dropdown.margin)},
    {L"margin-text", ptMargin, SKIN_FIELD(V, dropdown.marginText)},
    {L"rowheight", ptInteger, SKIN_FIELD(V, dropdown.rowHeight)},
    {L"scrollwidth", ptInteger, SKIN_FIELD(V, dropdown.scrollWidth)},
    {L"margin-scroll", ptMargin, SKIN_FIELD(V, dropdown.marginScroll)},
    {L"image-scroll-back", ptImage, SKIN_FIELD(V, dropdown.imageScrollBack)},
    {L"image-scroll-nosel", ptImage, SKIN_FIELD(V, dropdown.imageScrollNosel)},
    {L"image-scroll-focus", ptImage, SKIN_FIELD(V, dropdown.imageScrollFocus)},
    {L"sliding-start", ptInteger, SKIN_FIELD(V, dropdown.slidingStart)},
    {L"sliding-stop", ptInteger, SKIN_FIELD(V, dropdown.slidingStop)},
    {L"sliding-step", ptInteger, SKIN_FIELD(V, dropdown.slidingStep)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, dropdown.focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, dropdown.focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, dropdown.pressedEffect)},
    {L"scroll-effect", ptEffect, SKIN_FIELD(V, dropdown.scrollEffect)},
    {L"scroll-focus-in-effect", ptEffect, SKIN_FIELD(V, dropdown.scrollFocusInEffect)},
    {L"scroll-focus-out-effect", ptEffect, SKIN_FIELD(V, dropdown.scrollFocusOutEffect)},
    {L"show-effect", ptEffect, SKIN_FIELD(V, dropdown.showEffect)},
    {L"hide-effect", ptEffect, SKIN_FIELD(V, dropdown.hideEffect)},
    {L"open-sound", ptSound, SKIN_FIELD(V, dropdown.openSound)},
    {L"close-sound", ptSound, SKIN_FIELD(V, dropdown.closeSound)},
    {L"scroll-sound", ptSound, SKIN_FIELD(V, dropdown.scrollSound)},
    {L"focus-sound", ptSound, SKIN_FIELD(V, dropdown.focusSound)},
    {L"focus-scroll-sound", ptSound, SKIN_FIELD(V, dropdown.focusScrollSound)},
    {L"select-sound", ptSound, SKIN_FIELD(V, dropdown.selectSound)},
};

// The table without a name holds the box's own properties; the named one holds those of the
// "dropdown" child. That is why names such as "margin" and "image-back" can occur in both.
const ChildPropertyTable kEditboxTables[] = {
    {nullptr, kEditboxRecords, SKIN_RECORD_COUNT(kEditboxRecords), 0},
    {L"dropdown", kDropdownRecords, SKIN_RECORD_COUNT(kDropdownRecords), 0},
};

// Commits a composed letter after this long without keys.
constexpr DWORD kCommitMilliseconds = 1000;

// Gives an unset string as empty text, so callers can test the first character without a null
// check. The pointer belongs to the TaskString and must not be freed or kept past a change to it.
const wchar_t* TextOf(const TaskString& text)
{
    return text.Get() ? text.Get() : L"";
}

// Accepts the ten ASCII digits alone; digits of other scripts are refused in number mode.
bool IsDigit(wchar_t character)
{
    return character >= L'0' && character <= L'9';
}

// Takes ownership: the BSTR is freed here and the caller must not touch it afterwards. The length
// comes from the BSTR itself, so embedded zeros survive, and null gives an empty string.
std::wstring Take(BSTR text)
{
    std::wstring taken = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return taken;
}

} // namespace

Editbox::Editbox() : SkinControl(kEditboxTables, SKIN_RECORD_COUNT(kEditboxTables), 6)
{}

// Lets go of the two other controls before the base detaches, so a detached box keeps no
// references to them.
HRESULT Editbox::Detach()
{
    keyboard_.Reset();
    filterTarget_.Reset();
    return SkinControl::Detach();
}

HRESULT Editbox::Attach()
{
    SkinControl::Attach();
    if (site_) {
        keyboard_.Reset();
        filterTarget_.Reset();
        ComPtr<ILumaroControl> control;
        // The keypad is optional. When the id is empty, unknown, or names a control without the
        // keypad interface, keyboard_ stays null, and the methods that use it test for that.
        if (*TextOf(values_.keyboard)) {
            const Bstr id(TextOf(values_.keyboard));
            if (SUCCEEDED(site_->GetControl(id.Get(), &control)) && control)
                control->QueryInterface(ILumaroKeyboard::Iid, reinterpret_cast<void**>(&keyboard_));
        }
        // The same pointer serves the second lookup, so the keypad's control is released first.
        control.Reset();
        if (*TextOf(values_.filter)) {
            const Bstr id(TextOf(values_.filter));
            if (SUCCEEDED(site_->GetControl(id.Get(), &control)) && control)
                control->QueryInterface(IListFilter::Iid, reinterpret_cast<void**>(&filterTarget_));
        }
    }
    // A skin that gives no row height gets 1, so the list's layout does not meet a zero height.
    if (values_.dropdown.rowHeight == 0)
        values_.dropdown.rowHeight = 1;
    return S_OK;
}

HRESULT Editbox::ReleaseResources()
{
    boxText_.Reset();
    caretText_.Reset();
    // Leaves the vector empty, which is why OnTimeElapsed checks for that before it takes a row
    // index modulo the vector's size.
    rowTexts_.clear();
    return S_OK;
}

// Returns the dropdown, caret and timers to their starting state but leaves text_ alone, so what
// the user typed survives a reset.
HRESULT Editbox::ResetState()
{
    dropdownActive_ = false;
    dropdownShown_ = false;
    caretVisible_ = true;
    barFocused_ = false;
    // The underscore stands for "no letter being composed"; every path that ends a composition
    // puts it back.
    pending_ = L"_";
    blinkTimer_ = 0;
    commitTimer_ = 0;
    dragging_ = false;
    overshoot_ = 0;
    return S_OK;
}

bool Editbox::AtLimit() const
{
    // A limit of zero or less means no limit. The sign test must come first, because a negative
    // limit cast to size_t would become a huge number.
    return values_.limit > 0 && text_.size() >= static_cast<std::size_t>(values_.limit);
}

// Adds what the rules allow and drops the rest without an error. With a limit of 5 and the text
// "abc", inserting "1234" gives "abc12"; in number mode "a1-2" adds "12". The composition ends
// even when nothing was added.
void Editbox::InsertText(std::wstring_view characters)
{
    for (const wchar_t character : characters) {
        if (AtLimit())
            break;
        // Control characters are skipped rather than ending the loop, so pasting two lines joins
        // them into one.
        if (character < 32 || (values_.number && !IsDigit(character)))
            continue;
        text_.push_back(character);
    }
    pending_ = L"_";
    ClearComposition();
}

void Editbox::ClearComposition()
{
    if (keyboard_)
        keyboard_->ClearButton();
}

std::wstring Editbox::KeyboardLetter()
{
    BSTR key = nullptr;
    if (!keyboard_ || FAILED(keyboard_->GetKey(&key)))
        return {};
    return Take(key);
}

// The filters are refreshed even when notify is false; only the event depends on it. The event
// comes last, so a page handler finds the filters already applied.
void Editbox::TextChanged(bool notify)
{
    if (filterTarget_) {
        const Bstr text(text_.c_str());
        filterTarget_->SetFilter(text.Get());
    }
    // The base class is named because Editbox has its own SetFilter, which takes a BSTR from
    // script.
    if (dropdownShown_)
        ItemData::SetFilter(text_.c_str(), false);
    // Starting over here gives the user a full second after each digit before the composed letter
    // is committed.
    commitTimer_ = 0;
    if (notify)
        Notify(CTRLN_EditboxChanged);
}

// Stops both focus effects first, so that focus-in and focus-out do not run together. editEffect_
// keeps the effect's address, so the argument has to be one that lives on in values_, not a
// temporary.
void Editbox::SetEditEffect(SkinEffect& effect, int kind)
{
    values_.focusInEffect.Stop();
    values_.focusOutEffect.Stop();
    effect.Start();
    editEffect_ = HeldSkinEffect{&effect, kind};
}

HRESULT Editbox::SetText(BSTR text)
{
    text_ = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    // Filtering comes before cutting: with a limit of 2, "a1b2c3" becomes "12", whereas cutting
    // first would leave only "1".
    if (values_.number)
        std::erase_if(text_, [](wchar_t character) { return !IsDigit(character); });
    if (values_.limit > 0 && text_.size() > static_cast<std::size_t>(values_.limit))
        text_.resize(static_cast<std::size_t>(values_.limit));
    pending_ = L"_";
    commitTimer_ = 0;
    blinkTimer_ = 0;
    caretVisible_ = true;
    ClearComposition();
    ShowDropdown(VARIANT_FALSE);
    // The event is raised for each call, even when the new text equals the old one.
    TextChanged(true);
    return S_OK;
}

// The caller owns the returned string and frees it with SysFreeString.
HRESULT Editbox::GetText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

// Affects later input only; letters already in the box stay until the text is next replaced or
// edited.
HRESULT Editbox::SetNumberOnly(VARIANT_BOOL numberOnly)
{
    values_.number = numberOnly != VARIANT_FALSE;
    return S_OK;
}

// Does not shorten the present text. A longer text stays as it is and merely accepts no more
// characters.
HRESULT Editbox::SetLimit(LONG limit)
{
    values_.limit = limit;
    return S_OK;
}

HRESULT Editbox::KeyDown(BSTR character)
{
    // One code point: wide characters hold a whole one here.
    if (!character || SysStringLen(character) != 1)
        return E_INVALIDARG;
    const wchar_t typed = character[0];
    // A refused character still counts as handled, but makes no sound and raises no event.
    if (typed < 32 || (values_.number && !IsDigit(typed)))
        return S_OK;
    PlaySkinSound(values_.keypressSound);
    InsertText(std::wstring_view(&typed, 1));
    TextChanged(true);
    return S_OK;
}

HRESULT Editbox::OnKey(LONG character)
{
    if (!CanTakeInput() || character < 32)
        return S_FALSE;
    const wchar_t typed[2] = {static_cast<wchar_t>(character), 0};
    const Bstr text(typed);
    // The result is not passed on: a key that KeyDown refuses is still reported as taken by the
    // box.
    KeyDown(text.Get());
    return S_OK;
}

// In number mode, or without a keypad, the digit itself is the input. Otherwise the keypad maps it
// to a letter, and the answer tells OnCommand whether to raise the change event.
bool Editbox::EnterDigit(wchar_t digit)
{
    if (!keyboard_ || values_.number) {
        InsertText(std::wstring_view(&digit, 1));
        return true;
    }
    const wchar_t pressed[2] = {digit, 0};
    const Bstr button(pressed);
    BSTR old = nullptr;
    keyboard_->PressButton(button.Get(), &old);
    // Take frees the string the keypad handed out. It is the letter this press pushed out, empty
    // when the press pushed out none.
    const std::wstring replaced = Take(old);
    const std::wstring current = KeyboardLetter();
    VARIANT_BOOL multiple = VARIANT_FALSE;
    keyboard_->IsMultiple(&multiple);
    bool handed = false;
    // If the press pushed out "a" and the key now shows "d", the text gains "a" and "d" waits in
    // pending_. Had nothing been pushed out, the text would stay unchanged and the result would be
    // false. InsertText is not used here because it would clear the composition that has just
    // begun.
    if (multiple) {
        // The replaced letter is final; the key's letter stays pending on the keypad.
        for (const wchar_t character : replaced) {
            if (AtLimit())
                break;
            if (character >= 32)
                text_.push_back(character);
        }
        handed = !replaced.empty();
        pending_ = current;
    } else {
        // A key with a single character has nothing to cycle through, so the pushed-out letter and
        // the new one both go in at once: "a" and "1" add "a1".
        InsertText(replaced + current);
        handed = true;
    }
    if (pending_.empty())
        pending_ = L"_";
    return handed;
}

// Called when the commit timer runs out. The letter is read before InsertText, which ends the
// keypad's composition.
void Editbox::CommitComposition()
{
    const std::wstring letter = KeyboardLetter();
    if (!letter.empty()) {
        InsertText(letter);
        TextChanged(true);
        PlaySkinSound(values_.keycommitSound);
    }
    ClearComposition();
    pending_ = L"_";
}

void Editbox::CopyToClipboard()
{
    // Failures end the copy silently.
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // Room for the text and its closing zero: three characters need four wide ones.
    const std::size_t bytes = (text_.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (auto* target = static_cast<wchar_t*>(GlobalLock(block))) {
        std::copy(text_.begin(), text_.end(), target);
        target[text_.size()] = 0;
        GlobalUnlock(block);
        // Once SetClipboardData succeeds the system owns the block and it must not be freed; only
        // on failure is it still ours.
        if (!SetClipboardData(CF_UNICODETEXT, block))
            GlobalFree(block);
    } else if (block) {
        GlobalFree(block);
    }
    CloseClipboard();
}

bool Editbox::PasteFromClipboard()
{
    // Both text formats carry the same text; the wide one needs no conversion.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
        return false;
    HGLOBAL block = GetClipboardData(CF_UNICODETEXT);
    const auto* wide = static_cast<const wchar_t*>(GlobalLock(block));
    std::wstring pasted;
    if (wide) {
        // The scan is bounded by the block's size as well as by the closing zero, so a block
        // without one is not read past its end.
        const std::size_t count = GlobalSize(block) / sizeof(wchar_t);
        std::size_t length = 0;
        while (length < count && wide[length])
            ++length;
        pasted.assign(wide, length);
        GlobalUnlock(block);
    }
    // The block belongs to the clipboard, so it is copied before closing and not freed here.
    CloseClipboard();
    if (!wide)
        return false;
    InsertText(pasted);
    return true;
}

HRESULT Editbox::OnCommand(LONG vmsg)
{
    if (!CanTakeInput())
        return S_FALSE;
    bool changed = false;
    bool digit = false;
    if (vmsg >= vmsg0 && vmsg <= vmsg9) {
        PlaySkinSound(values_.keypressSound);
        // Relies on the ten digit commands being consecutive: vmsg0 + 7 gives L'7'.
        changed = EnterDigit(static_cast<wchar_t>(L'0' + (vmsg - vmsg0)));
        digit = true;
    } else {
        switch (vmsg) {
        case vmsgClear:
            PlaySkinSound(values_.keypressSound);
            // While a letter is being composed, Clear removes that letter only; the next Clear
            // removes the last character of the text.
            if (keyboard_ && !KeyboardLetter().empty()) {
                // The composed letter goes; the text stays.
            } else if (!text_.empty()) {
                text_.pop_back();
                changed = true;
            }
            pending_ = L"_";
            ClearComposition();
            break;
        case vmsgClearAll:
        case vmsgCut:
            PlaySkinSound(values_.keypressSound);
            // A password is never handed to the desktop's clipboard, nor cut away.
            if (vmsg == vmsgCut && values_.password)
                break;
            if (vmsg == vmsgCut)
                CopyToClipboard();
            ClearComposition();
            pending_ = L"_";
            changed = !text_.empty();
            text_.clear();
            break;
        case vmsgCopy:
            PlaySkinSound(values_.keypressSound);
            if (!values_.password)
                CopyToClipboard();
            // Returns before TextChanged, so copying neither restarts the commit timer nor
            // disturbs the letter being composed.
            return S_OK;
        case vmsgPaste:
            PlaySkinSound(values_.keypressSound);
            changed = PasteFromClipboard();
            break;
        case vmsgPageUp:
        case vmsgPageDown: {
            if (!dropdownActive_)
                return S_FALSE;
            const LONG rows = VisibleRows();
            const int direction = vmsg == vmsgPageUp ? mdirUp : mdirDown;
            const LONG step = accelerator_.NextStep(static_cast<int>(rows), direction);
            // Negative amounts scroll up. With 5 visible rows and an accelerator step of 2, a page
            // down moves 10 rows and a page up -10.
            ScrollList(direction == mdirUp ? -rows * step : rows * step, true);
            return S_OK;
        }
        case vmsgChangeKeyboardDown:
        case vmsgChangeKeyboardUp:
            if (keyboard_)
                keyboard_->ChangeKeyboard(vmsg == vmsgChangeKeyboardDown ? VARIANT_TRUE : VARIANT_FALSE);
            return S_OK;
        default:
            return S_FALSE;
        }
    }
    TextChanged(changed);
    // Reached with digit set only after a remote digit; that brings the keypad into view, except
    // in number mode, where it is not needed.
    if (digit && !values_.number) {
        if (keyboard_)
            keyboard_->put_visible(VARIANT_TRUE);
        Notify(CTRLN_EditboxShowKeyboard);
    }
    return S_OK;
}

HRESULT Editbox::Activate(LONG, LONG, LONG)
{
    if (!CanTakeInput())
        return S_FALSE;
    focused_ = true;
    caretVisible_ = true;
    dropdownActive_ = false;
    dropdownShown_ = false;
    SetEditEffect(values_.focusInEffect, 2);
    PlaySound(kFocusSound);
    return S_OK;
}

HRESULT Editbox::GetCenter(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    // With the dropdown active the centre is that of its focused part, the thumb or the focused
    // row, rather than that of the box.
    if (!dropdownActive_)
        return RectCenter(x, y);
    ControlRect target;
    if (barFocused_) {
        target = DropdownThumbRect();
    } else {
        const float top = static_cast<float>(TopRow());
        target = RowRect(FocusRow(), top);
    }
    *x = target.x + target.width / 2;
    *y = target.y + target.height / 2;
    return S_OK;
}

HRESULT Editbox::Deactivate()
{
    ShowDropdown(VARIANT_FALSE);
    SetEditEffect(values_.focusOutEffect, 2);
    focused_ = false;
    caretVisible_ = false;
    dropdownActive_ = false;
    dropdownShown_ = false;
    // Leftover wheel travel, a drag or automatic scrolling must not carry over into the next time
    // the box has focus.
    wheelRemainder_ = 0;
    dragging_ = false;
    autoScroll_ = 0;
    pressedRow_ = false;
    Notify(CTRLN_EditboxFocusLost);
    return S_OK;
}

HRESULT Editbox::Select(LONG, LONG more, LONG play)
{
    if (!CanTakeInput() || more || play)
        return S_FALSE;
    if (dropdownActive_) {
        if (barFocused_)
            return S_FALSE;
        const LONG row = FocusRow();
        BSTR chosen = nullptr;
        // The row is checked against the present count, since the filter may have left the list
        // empty or shorter.
        if (row >= 0 && row < RowCount() && SUCCEEDED(GetItemText(row, &chosen))) {
            const std::wstring text = Take(chosen);
            const Bstr value(text.c_str());
            // Goes through SetText, so a picked row obeys the digit and length rules, closes the
            // dropdown and raises the change event like any script text.
            SetText(value.Get());
            SetRowEffect(values_.dropdown.pressedEffect, 3);
            PlaySkinSound(values_.dropdown.selectSound);
        }
        return S_OK;
    }
    if (HasDropdown()) {
        dropdownActive_ = true;
        ShowDropdown(VARIANT_TRUE);
        return S_OK;
    }
    Notify(CTRLN_EditboxShowKeyboard);
    return S_OK;
}

HRESULT Editbox::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput())
        return S_FALSE;
    const ControlRect box = Rect();
    // The outermost pixels do not count: a box at x 10 with width 100 reacts from 11 to 108.
    if (x <= box.x || y <= box.y || x >= box.x + box.width - 1 || y >= box.y + box.height - 1)
        return S_FALSE;
    // Only the first move inside gives focus, so the effect and the sound do not restart with each
    // further move.
    if (!focused_) {
        focused_ = true;
        caretVisible_ = true;
        SetEditEffect(values_.focusInEffect, 1);
        PlaySound(kFocusSound);
    }
    return S_OK;
}

HRESULT Editbox::OnInput(LONG wheelDelta)
{
    if (!CanTakeInput() || !focused_)
        return S_FALSE;
    wheelRemainder_ += wheelDelta;
    // One wheel notch is 120, and turning up is positive, hence the negative divisor. Three deltas
    // of 50 add up to 150: the third gives -1, one row up, and 30 stays for the next turn.
    const LONG rows = wheelRemainder_ / -120;
    wheelRemainder_ %= 120;
    if (rows != 0)
        ScrollList(rows, true);
    return S_OK;
}

// Text dragged over the box focuses it; the box takes the text alone.
HRESULT Editbox::DragOver(LONG x, LONG y, DWORD* types, IControlInput** target)
{
    // PointerMove stands last because it also takes the focus; a drag that carries no text must
    // not do that.
    if (!types || !(*types & kDropText) || PointerMove(x, y) != S_OK)
        return S_FALSE;
    TakeDrop(types, kDropText, target);
    return S_OK;
}

HRESULT Editbox::Drop(DWORD* types, IControlInput** target)
{
    // The focus was set by DragOver while the text was above the box; without it the drop is
    // declined.
    if (!types || !(*types & kDropText) || !CanTakeInput() || !focused_ || !site_)
        return S_FALSE;
    TakeDrop(types, kDropText, target);
    BSTR dropped = nullptr;
    if (SUCCEEDED(site_->GetDroppedText(&dropped)) && dropped) {
        const std::wstring text = Take(dropped);
        const Bstr value(text.c_str());
        SetText(value.Get());
    }
    return S_OK;
}

HRESULT Editbox::BindColumn(BSTR property, BSTR format, ListStringFormat kind)
{
    return ItemData::BindColumn(0, property, format, kind);
}

HRESULT Editbox::BindData(IDispatch* collection)
{
    // Clears the old rows along with scrolling, drag and effect state, so nothing refers to rows
    // of the earlier collection.
    ResetList();
    return ItemData::BindData(collection, false);
}

HRESULT Editbox::UnbindData()
{
    ResetItems();
    return S_OK;
}

HRESULT Editbox::GetBoundData(IDispatch** collection)
{
    return ItemData::GetBoundData(collection);
}

HRESULT Editbox::SetFilter(BSTR filter)
{
    ItemData::SetFilter(filter ? filter : L"", false);
    return S_OK;
}

// Besides removing the items it forgets the held row and thumb effects and any drag or pending
// wheel travel, all of which belonged to the old list.
HRESULT Editbox::ResetList()
{
    ResetItems();
    autoScroll_ = 0;
    wheelRemainder_ = 0;
    dragging_ = false;
    pressedRow_ = false;
    barFocused_ = false;
    rowEffect_ = {};
    barEffect_ = {};
    overshoot_ = 0;
    return S_OK;
}

HRESULT Editbox::AddListItem(BSTR text, VARIANT_BOOL sort)
{
    VARIANT empty;
    VariantInit(&empty);
    LONG index = 0;
    // The same text is passed for both strings of the item, null counts as empty, and the new
    // row's index is not reported.
    return AddItem(text ? text : L"", text ? text : L"", L"", 0, sort != VARIANT_FALSE, empty, &index);
}

// Falls back to the text itself when there is no site, the lookup fails or it yields nothing, so a
// row is not blanked by a missing translation.
std::wstring Editbox::TranslateText(const std::wstring& text)
{
    if (!site_)
        return text;
    const Bstr source(text.c_str());
    BSTR result = nullptr;
    if (FAILED(site_->LookupString(source.Get(), &result)) || !result) {
        SysFreeString(result);
        return text;
    }
    return Take(result);
}

float Editbox::CaretRoom(float ascent) const
{
    // An ascent of 20 reserves 24; at the limit no further character fits, so no room is kept.
    return AtLimit() ? 0 : 1.2f * ascent;
}

HRESULT Editbox::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    bool redraw = false;
    accelerator_.Tick(elapsedMilliseconds);
    if (overshoot_ != 0) {
        // Moves one unit towards zero per call, whatever the time passed: 3 becomes 2, 1, then 0,
        // with a redraw each time.
        overshoot_ += overshoot_ > 0 ? -1 : 1;
        redraw = true;
    }
    if (focused_) {
        if (values_.limit <= 0 || text_.size() <= static_cast<std::size_t>(values_.limit)) {
            blinkTimer_ += elapsedMilliseconds;
            // A negative interval is raised to 0 before the cast, which would otherwise make it
            // enormous and stop the blinking. With an interval of 500 and calls 200 apart, the
            // caret flips on the third call, at 600, and counting restarts from 0.
            if (blinkTimer_ > static_cast<DWORD>(std::max<LONG>(values_.blinkInterval, 0))) {
                blinkTimer_ = 0;
                caretVisible_ = !caretVisible_;
                redraw = true;
            }
        }
        commitTimer_ += elapsedMilliseconds;
        if (commitTimer_ > kCommitMilliseconds) {
            commitTimer_ = 0;
            // Without a keypad there is nothing to commit, and the timer simply starts again.
            if (keyboard_) {
                CommitComposition();
                redraw = true;
            }
        }
    }
    LONG chrome = 0;
    // The list scrolls by itself only while the site reports its chrome as shown; otherwise the
    // timer keeps its value.
    if (dropdownActive_ && autoScroll_ && site_ && SUCCEEDED(site_->IsChromeShown(&chrome)) && chrome) {
        if (autoScrollTimer_ < 300)
            autoScrollTimer_ += elapsedMilliseconds;
        // One row per 300 milliseconds or more: with calls 100 apart, each third one scrolls. An
        // autoScroll_ of 1 means up, another non-zero value down.
        if (autoScrollTimer_ >= 300) {
            autoScrollTimer_ = 0;
            if (ScrollList(autoScroll_ == 1 ? -1 : 1, false))
                redraw = true;
        }
    }
    if (dropdownActive_) {
        const LONG focus = FocusRow();
        if (focus >= 0 && !rowTexts_.empty()) {
            // The texts are shared by row index modulo their count: with 5 texts, row 7 uses text
            // 2. Only the focused row's text is advanced.
            if (rowTexts_[static_cast<std::size_t>(focus) % rowTexts_.size()].Tick(elapsedMilliseconds))
                redraw = true;
        }
    }
    // The flag is set but not cleared here, so the caller has to start it at FALSE.
    if (redraw && refresh)
        *refresh = TRUE;
    return S_OK;
}
