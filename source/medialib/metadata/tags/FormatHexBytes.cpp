#include "medialib/metadata/tags/FormatHexBytes.h"

void FormatHexBytes(const BYTE* bytes, std::size_t length, std::wstring& out)
{
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    out.clear();
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0)
            out.push_back(L'-');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
}
