// The user's preferred audio, subtitle and DVD menu languages, read from the program's
// settings at every call.
#include "platform/dshow/installed/Languages.h"

#include "platform/registry/ProductSettings.h"

namespace {

// The setting's code; its LCID, 0 when it is missing or no 32-bit number.
const char* PreferredLanguageOf(const wchar_t* setting, LCID* lcid)
{
    DWORD value = 0;
    if (!ReadProductDword(setting, &value))
        value = 0;
    if (lcid)
        *lcid = value;
    return value != 0 ? Languages::IsoCodeFor(value) : nullptr;
}

} // namespace

const char* Languages::PreferredAudio(LCID* lcid)
{
    return PreferredLanguageOf(L"LCIDAudio", lcid);
}

const char* Languages::PreferredSubtitle(LCID* lcid)
{
    return PreferredLanguageOf(L"LCIDSubtitle", lcid);
}

const char* Languages::PreferredDvdMenu(LCID* lcid)
{
    return PreferredLanguageOf(L"LCIDDVDMenu", lcid);
}
