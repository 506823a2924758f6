/*
 * Reads a setting through a fixed buffer of 2084 wide characters.
 */
#include "medialib/metadata/online/OnlineServiceSettings.h"

#include "common/Settings.h"

#include <vector>

namespace OnlineServiceSettings {

std::wstring Read(const wchar_t* name, const wchar_t* defaultValue)
{
    std::vector<wchar_t> buffer(2084, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    Settings::GetString(name, defaultValue, buffer.data(), &size);
    // Ends the text even when the value fills the buffer.
    buffer.back() = L'\0';
    return buffer.data();
}

} // namespace OnlineServiceSettings
