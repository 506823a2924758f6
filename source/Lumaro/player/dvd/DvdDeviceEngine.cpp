/*
 * Gives the device-driven engines their angle lookup and the display texts the shared base asks
 * for, with a fixed fallback wherever the device's value is unknown.
 */
#include "Lumaro/player/dvd/DvdDeviceEngine.h"

#include "Lumaro/player/dvd/IsoLanguageNames.h"

const wchar_t* DvdDeviceAudioFormatText(int format)
{
    switch (format) {
    case 0:
        return L"DD ";
    case 2:
        return L"MPEG1 ";
    case 3:
        return L"MPEG2 ";
    case 4:
        return L"PCM ";
    case 6:
        return L"DTS ";
    case 7:
        return L"SDDS ";
    default:
        return L"";
    }
}

int DvdDeviceEngine::AngleCount()
{
    // GetTitle can give 0, so slot 0 is never read and a title outside 1 to kMaxTitles has 0
    // angles.
    const int title = GetTitle();
    return title >= 1 && title <= kMaxTitles ? anglesPerTitle_[static_cast<std::size_t>(title)] : 0;
}

std::wstring DvdDeviceEngine::LanguageName(const std::wstring& name) const
{
    const wchar_t* known = IsoLanguageName(name);
    return known != nullptr ? known : name;
}

const wchar_t* DvdDeviceEngine::AudioFormatText(int format) const
{
    return DvdDeviceAudioFormatText(format);
}
