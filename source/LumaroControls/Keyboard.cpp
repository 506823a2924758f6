#include "LumaroControls/Keyboard.h"

#include "LumaroControls/KeyboardLayouts.h"

namespace {

using V = KeyboardValues;

const PropertyTable kKeyboardRecords[] = {
    {L"image-button", ptImage, SKIN_FIELD(V, imageButton)},
    {L"margin-number", ptMargin, SKIN_FIELD(V, marginNumber)},
    {L"margin-letter", ptMargin, SKIN_FIELD(V, marginLetter)},
    {L"font-number", ptFont, SKIN_FIELD(V, fontNumber)},
    {L"font-number-pressed", ptFont, SKIN_FIELD(V, fontNumberPressed)},
    {L"font-letter", ptFont, SKIN_FIELD(V, fontLetter)},
    {L"font-letter-pressed", ptFont, SKIN_FIELD(V, fontLetterPressed)},
    {L"button-height", ptInteger, SKIN_FIELD(V, buttonHeight)},
};

const ChildPropertyTable kKeyboardTables[] = {
    {nullptr, kKeyboardRecords, SKIN_RECORD_COUNT(kKeyboardRecords), 0},
};

} // namespace

Keyboard::Keyboard() : SkinControl(kKeyboardTables, SKIN_RECORD_COUNT(kKeyboardTables))
{}

HRESULT Keyboard::ResetState()
{
    return ClearButton();
}

HRESULT Keyboard::Draw()
{
    return site_ ? S_OK : E_FAIL;
}

HRESULT Keyboard::PressButton(BSTR button, BSTR* old)
{
    if (!button)
        return E_INVALIDARG;
    if (old)
        *old = nullptr;
    const wchar_t pressed = button[0];
    if (pressed != key_ && old) {
        const HRESULT hr = GetKey(old);
        if (FAILED(hr))
            return hr;
    }
    if (pressed < L'0' || pressed > L'9')
        return S_OK;
    if (pressed == key_) {
        if (++index_ >= chars_.size())
            index_ = 0;
    } else {
        key_ = pressed;
        chars_ = KeyboardLayouts::Shared().Lookup(pressed).chars;
        index_ = 0;
    }
    return S_OK;
}

HRESULT Keyboard::GetKey(BSTR* key)
{
    if (!key)
        return E_POINTER;
    *key = nullptr;
    if (index_ > chars_.size())
        return E_INVALIDARG;
    const std::wstring text = index_ < chars_.size() ? chars_.substr(index_, 1) : std::wstring();
    *key = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *key ? S_OK : E_OUTOFMEMORY;
}

HRESULT Keyboard::IsMultiple(VARIANT_BOOL* multiple)
{
    if (!multiple)
        return E_POINTER;
    *multiple = chars_.empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT Keyboard::ClearButton()
{
    key_ = 0;
    chars_.clear();
    index_ = 0;
    return S_OK;
}

HRESULT Keyboard::ChangeKeyboard(VARIANT_BOOL next)
{
    KeyboardLayouts::Shared().Change(next != VARIANT_FALSE);
    return ClearButton();
}

LONG Keyboard::HighlightedLetter() const
{
    if (!key_ || index_ >= chars_.size())
        return -1;
    const KeyboardKey& key = KeyboardLayouts::Shared().Lookup(key_);
    const std::wstring alt = key.alt.empty() ? key.display : key.alt;
    const size_t at = key.display.find(chars_[index_]);
    if (at == std::wstring::npos || key.display.size() != alt.size())
        return -1;
    return static_cast<LONG>(at);
}
