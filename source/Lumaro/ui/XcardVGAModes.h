#pragma once
// The progressive VGA modes of the Xcard board as its software lists them: the values
// "mode0" to "mode5" of the board's key, each cut at its first blank ("1024x768 60Hz"
// lists as "1024x768"). The list is filled before the object is handed out and never
// changes.
#include "idl/LumaroSettings.h"
#include "platform/com/ComObject.h"

#include <string>
#include <vector>

// The board's key, per user and for the machine.
inline constexpr wchar_t XcardProgressiveKey[] = L"Software\\Sigma Designs\\REALmagic\\20\\Progressive";

// The modes in registry order: a value that is missing or not a REG_SZ leaves no gap.
std::vector<std::wstring> ReadXcardVGAModes();

class XcardVGAModes final : public ComObject<DispatchImpl<ILumaroXcardVGAModes, LumaroXcardVGAModesDispatch>> {
public:
    explicit XcardVGAModes(std::vector<std::wstring> modes) : modes_(std::move(modes)) {}

    HRESULT get_Count(LONG* pc) override;
    HRESULT GetMode(LONG iitem, BSTR* pbstr) override;

private:
    const std::vector<std::wstring> modes_;
};
