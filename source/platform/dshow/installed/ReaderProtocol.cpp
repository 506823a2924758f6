/*
 * Picks the protocol name from a URL's scheme and hands it out by the usual two-call pattern: ask
 * for the length, then for the text.
 */
#include "platform/dshow/installed/ReaderProtocol.h"

#include "platform/com/AsciiCase.h"

#include <cwchar>

const wchar_t* NetworkProtocolOf(std::wstring_view url)
{
    if (StartsWithIgnoringAsciiCase(url, L"https://"))
        return L"https";
    if (StartsWithIgnoringAsciiCase(url, L"http://"))
        return L"http";
    return nullptr;
}

HRESULT CopyProtocolName(const wchar_t* protocol, wchar_t* name, DWORD* length)
{
    if (!length)
        return E_POINTER;
    const auto needed = static_cast<DWORD>(std::wcslen(protocol) + 1);
    // For "https" 6 characters are needed; a buffer of 5 is refused and told 6.
    if (name && *length < needed) {
        *length = needed;
        return E_INVALIDARG;
    }
    if (name)
        std::wmemcpy(name, protocol, needed);
    *length = needed;
    return S_OK;
}
