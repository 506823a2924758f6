/*
 * Reads a machine setting as UTF-8 text; an empty value counts as not set and gives the caller's
 * default.
 */
#include "Lumaro/library/online/PhotoServiceSettings.h"

#include "common/Settings.h"
#include "common/TextEncoders.h"

namespace {

constexpr std::size_t kMaxCharacters = 2048;

}

std::string PhotoServiceSettings::Read(const wchar_t* name, const wchar_t* defaultValue)
{
    std::wstring value = Settings::GetMachineString(name, kMaxCharacters);
    if (value.empty())
        value = defaultValue;
    std::string text;
    WideToUtf8(value.c_str(), text);
    return text;
}
