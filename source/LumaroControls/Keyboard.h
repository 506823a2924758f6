#pragma once
// The phone-style keypad ("keyboard") beside an edit box: twelve keys, "1" to "9", "*",
// "0" and "#"; pressing a digit repeatedly cycles through its characters in the current
// layout, pressing another key hands back the character reached. Page script drives it
// through ILumaroKeyboard; it takes no input itself.
#include "LumaroControls/SkinControl.h"

struct KeyboardValues {
    SkinHandle imageButton;
    SkinMargin marginNumber{};
    SkinMargin marginLetter{};
    SkinHandle fontNumber;
    SkinHandle fontNumberPressed;
    SkinHandle fontLetter;
    SkinHandle fontLetterPressed;
    LONG buttonHeight = 0;
};

class Keyboard final
        : public SkinControl<Keyboard, ControlElementObject<ILumaroKeyboard, LumaroKeyboardDispatch>, KeyboardValues> {
public:
    static constexpr wchar_t kTypeName[] = L"keyboard";

    Keyboard();

    HRESULT ResetState() override;
    HRESULT Draw() override;

    // ILumaroKeyboard
    HRESULT PressButton(BSTR button, BSTR* old) override;
    HRESULT GetKey(BSTR* key) override;
    HRESULT IsMultiple(VARIANT_BOOL* multiple) override;
    HRESULT ClearButton() override;
    HRESULT ChangeKeyboard(VARIANT_BOOL next) override;

    // The index of the pending character in the current key's characters, when one is;
    // the highlight of the letters follows it.
    LONG HighlightedLetter() const;

private:
    wchar_t key_ = 0;
    std::wstring chars_;
    size_t index_ = 0;
};
