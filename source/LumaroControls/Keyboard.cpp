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

// The keys, four rows of three.
constexpr wchar_t kKeypad[] = L"123456789*0#";

} // namespace

Keyboard::Keyboard() : SkinControl(kKeyboardTables, SKIN_RECORD_COUNT(kKeyboardTables), 1)
{}

HRESULT Keyboard::ResetState()
{
    return ClearButton();
}

HRESULT Keyboard::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled())
        layers_.Reset();
    IEffectStack* layer = layers_[0];
    const ControlRect& rect = pass.Rect();
    const LONG column = rect.width / 3;
    const LONG row = rect.height / 4;
    const LONG buttonHeight = values_.buttonHeight;
    const wchar_t pending = key_ && index_ < chars_.size() ? chars_[index_] : 0;
    for (LONG index = 0; index < 12; ++index) {
        const wchar_t label[2] = {kKeypad[index], 0};
        const ControlRect button{rect.x + index % 3 * column, rect.y + index / 3 * row, column, buttonHeight};
        pass.Image(values_.imageButton, values_.imageButton, button, layer);
        pass.Text(label, values_.fontNumber, button, values_.marginNumber, layer);
        if (values_.fontNumber.handle && key_ == label[0] && pending == label[0])
            pass.Text(label, values_.fontNumberPressed, button, values_.marginNumber, layer, 0, 1);
    }
    if (row - buttonHeight < 1)
        return S_OK;
    const LONG highlighted = HighlightedLetter();
    for (LONG index = 0; index < 12; ++index) {
        const KeyboardKey& key = KeyboardLayouts::Shared().Lookup(kKeypad[index]);
        const std::wstring& alt = key.alt.empty() ? key.display : key.alt;
        const ControlRect letters{rect.x + index % 3 * column, rect.y + index / 3 * row + buttonHeight, column,
                                  row - buttonHeight};
        pass.Text(alt.c_str(), values_.fontLetter, letters, values_.marginLetter, layer);
        if (values_.fontLetter.handle && key_ == kKeypad[index] && highlighted >= 0)
            pass.Text(alt.c_str(), values_.fontLetterPressed, letters, values_.marginLetter, layer, highlighted, 1);
    }
    return S_OK;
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
