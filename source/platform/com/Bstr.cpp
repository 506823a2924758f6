/*
 * Allocates, measures and frees length-prefixed strings, and builds the owning Bstr class on those
 * functions. Each new block comes from Allocate, and SysFreeString steps back from the characters
 * to the start of the block before freeing it, so the two must stay paired. The prefix counts
 * bytes without the terminator, and lengths in characters are derived from it by division. A
 * failed allocation yields a null pointer, which then reads as an empty string.
 */
#include "platform/com/Bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <utility>

// Memory layout: a 32-bit byte length, the characters, a NUL. The BSTR points at the
// first character.
namespace {
using Prefix = std::uint32_t;

// The longest text whose prefix, characters and terminator together still fit in 32 bits: with a
// 4-byte OLECHAR, (4294967295 - 4 - 4) / 4 = 1073741821.
constexpr UINT MaxLength = (UINT32_MAX - sizeof(Prefix) - sizeof(OLECHAR)) / sizeof(OLECHAR);

Prefix* PrefixOf(BSTR text)
{
    return reinterpret_cast<Prefix*>(reinterpret_cast<unsigned char*>(text) - sizeof(Prefix));
}

BSTR Allocate(const OLECHAR* text, UINT length)
{
    if (length > MaxLength)
        return nullptr;
    std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
    void* block = std::malloc(sizeof(Prefix) + bytes + sizeof(OLECHAR));
    if (!block)
        return nullptr;
    *static_cast<Prefix*>(block) = static_cast<Prefix>(bytes);
    auto* chars = reinterpret_cast<BSTR>(static_cast<unsigned char*>(block) + sizeof(Prefix));
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    // The prefix leaves the terminator out: with a 4-byte OLECHAR, "abc" stores 12 in a 20-byte
    // block, and SysStringLen gives 12 / 4 = 3.
    chars[length] = L'\0';
    return chars;
}
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    std::size_t length = std::wcslen(text);
    // Tested before the cast, which could cut a larger length down to one that passes the check in
    // Allocate.
    if (length > MaxLength)
        return nullptr;
    return Allocate(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    return Allocate(text, length);
}

INT SysReAllocString(BSTR* target, const OLECHAR* text)
{
    if (!target)
        return FALSE;
    if (!text) {
        SysFreeString(*target);
        *target = nullptr;
        return TRUE;
    }
    std::size_t length = std::wcslen(text);
    if (length > MaxLength)
        return FALSE;
    return SysReAllocStringLen(target, text, static_cast<UINT>(length));
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length)
{
    if (!target)
        return FALSE;
    // A new block first: text may point into the old string.
    BSTR replacement = Allocate(text, length);
    // On failure the old string stays in place and still belongs to the caller.
    if (!replacement)
        return FALSE;
    SysFreeString(*target);
    *target = replacement;
    return TRUE;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(PrefixOf(text));
}

UINT SysStringLen(BSTR text)
{
    return text ? *PrefixOf(text) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR text)
{
    return text ? *PrefixOf(text) : 0;
}

Bstr::Bstr(std::wstring_view text)
        : text_(text.size() <= MaxLength ? SysAllocStringLen(text.data(), static_cast<UINT>(text.size())) : nullptr)
{}

Bstr::Bstr(const Bstr& other) : text_(other.text_ ? SysAllocStringLen(other.text_, other.Length()) : nullptr)
{}

Bstr::Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr))
{}

Bstr::~Bstr()
{
    SysFreeString(text_);
}

Bstr& Bstr::operator=(const Bstr& other)
{
    if (this != std::addressof(other)) {
        // After the swap the local holds the old string and frees it on leaving the block.
        Bstr copy(other);
        std::swap(text_, copy.text_);
    }
    return *this;
}

Bstr& Bstr::operator=(Bstr&& other) noexcept
{
    if (this != std::addressof(other)) {
        SysFreeString(text_);
        text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
}

void Bstr::Attach(BSTR text) noexcept
{
    // Attaching the pointer already held must not free it.
    if (text != text_)
        SysFreeString(text_);
    text_ = text;
}

BSTR Bstr::Detach() noexcept
{
    return std::exchange(text_, nullptr);
}

void Bstr::Reset() noexcept
{
    SysFreeString(std::exchange(text_, nullptr));
}

BSTR* Bstr::ReleaseAndGetAddressOf() noexcept
{
    Reset();
    return &text_;
}

HRESULT Bstr::CopyTo(BSTR* target) const
{
    if (!target)
        return E_POINTER;
    *target = nullptr;
    // A null string copies as null with S_OK, so only the result code tells a failed copy from it.
    if (!text_)
        return S_OK;
    *target = SysAllocStringLen(text_, Length());
    return *target ? S_OK : E_OUTOFMEMORY;
}
