#include "Lumaro/ui/XcardVGAModes.h"

#include "platform/com/Bstr.h"
#include "platform/registry/ShellRegistry.h"

#include <string_view>

namespace {

constexpr int kModeValues = 6;
// How much of a mode text is looked at for its first blank.
constexpr size_t kModeCharacters = 256;

}

std::vector<std::wstring> ReadXcardVGAModes()
{
    std::vector<std::wstring> modes;
    for (int i = 0; i < kModeValues; ++i) {
        const std::wstring name = L"mode" + std::to_wstring(i);
        wchar_t buffer[kModeCharacters] = {};
        DWORD size = sizeof(buffer);
        DWORD type = REG_NONE;
        if (SHRegGetUSValueW(XcardProgressiveKey, name.c_str(), &type, buffer, &size, FALSE, nullptr, 0)
                != ERROR_SUCCESS
            || type != REG_SZ)
            continue;
        // The text ends at its terminator, the end of the data or the first blank.
        std::wstring_view text(buffer, size / sizeof(wchar_t));
        text = text.substr(0, text.find(L'\0'));
        modes.emplace_back(text.substr(0, text.find(L' ')));
    }
    return modes;
}

HRESULT XcardVGAModes::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(modes_.size());
    return S_OK;
}

HRESULT XcardVGAModes::GetMode(LONG iitem, BSTR* pbstr)
{
    if (iitem < 0 || static_cast<size_t>(iitem) >= modes_.size())
        return E_INVALIDARG;
    if (!pbstr)
        return E_POINTER;
    *pbstr = SysAllocString(modes_[static_cast<size_t>(iitem)].c_str());
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}
