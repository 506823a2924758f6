/*
 * Fills a GUID from left to right, each read continuing in the text where the last one stopped.
 */
#include "common/playback/StringToGuid.h"

#include "platform/text/HexFields.h"

GUID StringToGuid(std::wstring_view text)
{
    GUID guid{};
    std::uint32_t value = 0;
    if (!ReadHexField(text, 8, &value))
        return guid;
    guid.Data1 = value;
    if (!ReadHexField(text, 4, &value))
        return guid;
    guid.Data2 = static_cast<std::uint16_t>(value);
    if (!ReadHexField(text, 4, &value))
        return guid;
    guid.Data3 = static_cast<std::uint16_t>(value);
    for (std::uint8_t& byte : guid.Data4) {
        // Bytes already stored survive a stop here: 18 digits fill Data1 to Data3 and Data4[0],
        // leaving seven zero bytes.
        if (!ReadHexField(text, 2, &value))
            return guid;
        byte = static_cast<std::uint8_t>(value);
    }
    return guid;
}
