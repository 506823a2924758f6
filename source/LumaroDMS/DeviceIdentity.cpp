#include "LumaroDMS/DeviceIdentity.h"

#include "common/RandomNumbers.h"
#include "common/Settings.h"
#include "platform/text/Utf.h"

#include <cstdio>

namespace {

constexpr std::size_t IdentityCharacters = 80;

}

std::string MakeRandomUdn()
{
    unsigned char bytes[16] = {};
    FillRandom(bytes, sizeof bytes);
    char text[40] = {};
    char* out = text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6)
            *out++ = '-';
        out += std::snprintf(out, 3, "%02x", bytes[i]);
    }
    return text;
}

std::string LoadDeviceIdentity(const wchar_t* name)
{
    const std::wstring value = Settings::GetMachineString(name, IdentityCharacters);
    return value.empty() ? MakeRandomUdn() : WideToUtf8(value);
}
