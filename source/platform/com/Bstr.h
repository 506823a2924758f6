#pragma once
// BSTR: a wide string with a length prefix, always NUL-terminated, that may hold NULs.
// A null BSTR is the empty string to every function.
#include "platform/com/HResult.h"

#include <string_view>

using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
// text may be null: the string then holds `length` NULs.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
INT SysReAllocString(BSTR* target, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// The whole text of a BSTR, NULs included; empty for a null BSTR.
inline std::wstring_view BstrView(BSTR text)
{
    return {text ? text : L"", SysStringLen(text)};
}

// Owns one BSTR.
class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::wstring_view text);
    Bstr(const Bstr& other);
    Bstr(Bstr&& other) noexcept;
    ~Bstr();

    Bstr& operator=(const Bstr& other);
    Bstr& operator=(Bstr&& other) noexcept;

    BSTR Get() const noexcept { return text_; }
    UINT Length() const noexcept { return SysStringLen(text_); }
    std::wstring_view view() const noexcept { return BstrView(text_); }
    bool empty() const noexcept { return Length() == 0; }

    // Takes over a BSTR the caller owns.
    void Attach(BSTR text) noexcept;
    // Hands the BSTR to the caller.
    BSTR Detach() noexcept;
    void Reset() noexcept;

    // Frees the held string and gives the address to fill, for out parameters.
    BSTR* ReleaseAndGetAddressOf() noexcept;
    BSTR* operator&() noexcept { return ReleaseAndGetAddressOf(); }

    // A new copy for an out parameter; E_OUTOFMEMORY when the copy fails.
    HRESULT CopyTo(BSTR* target) const;

private:
    BSTR text_ = nullptr;
};
