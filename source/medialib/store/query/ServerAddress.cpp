#include "medialib/store/query/ServerAddress.h"

std::wstring FormatServerAddress(const ServerAddress& address)
{
    std::wstring text;
    for (int shift = 0; shift < 32; shift += 8) {
        text += std::to_wstring((address.address >> shift) & 0xFF);
        text += shift < 24 ? L'.' : L':';
    }
    text += std::to_wstring(address.port);
    return text;
}
