/*
 * Fills a settings record from stored values and writes selected ones back under the current
 * user's product key. LoadGeneral reads the values common to all display profiles, derives the
 * profile's name prefix from the profile number, and then has LoadDisplayProfile read the values
 * stored under that prefix. The prefix stays in the record, and later profile reads and saves
 * depend on it, so loading has to come first. The save functions take the record as const and
 * write only the registry; a failed write is dropped without a report.
 */
#include "Lumaro/settings/MainSettings.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"

#include <algorithm>

namespace Settings {

namespace {

DWORD ReadDword(const std::wstring& name, DWORD defaultValue)
{
    // Preset to the default, so the result is defined even if GetDword leaves it untouched.
    DWORD value = defaultValue;
    GetDword(name.c_str(), defaultValue, &value);
    return value;
}

// Reads back signed values that were saved through a cast to DWORD: a window at -8 is stored as
// 0xFFFFFFF8 and comes back as -8.
LONG ReadLong(const wchar_t* name)
{
    return static_cast<LONG>(ReadDword(name, 0));
}

// The first character of a text value; empty when there is none or the value is no text.
std::wstring ReadFirstCharacter(const wchar_t* name)
{
    wchar_t text[257] = {};
    // The size is passed in bytes, not characters. The zeroed buffer makes the test below see an
    // empty text if nothing is written.
    DWORD size = sizeof(text);
    GetString(name, L"", text, &size);
    return text[0] ? std::wstring(1, text[0]) : std::wstring();
}

}

MainRecord& MainProcessRecord()
{
    // Created on the first call and shared by every caller. The language guards its construction
    // against concurrent first calls, but access to the fields has no lock here.
    static MainRecord record;
    return record;
}

void LoadGeneral(MainRecord& record)
{
    LoadUpnpSettings(record);
    // Mute and the channel mode are not read from the settings: each load sets them back to 0.
    record.mute = 0;
    record.audioChannelMode = 0;
    record.aviDecode = ReadDword(L"AVIDecode", 0);
    record.volume = static_cast<LONG>(ReadDword(L"Volume", 500));
    // A stored value with the top bit set turns negative in the cast, such as 0xFFFFFFFF to -1,
    // and is replaced by the default. Large positive values are kept as they are.
    if (record.volume < 0)
        record.volume = 500;
    record.flipVideo = ReadDword(L"FlipVideo", 0);
    record.disableAutoPlay = ReadDword(L"DisableAutoPlay", 0);
    record.autoPlayDataDisk = ReadDword(L"AutoPlayDataDisk", 0);
    record.autoFreq = ReadDword(L"AutoFreq", 0);
    record.autoPlayDrive = ReadFirstCharacter(L"AutoPlayDrive");
    record.windowX = ReadLong(L"WindowX");
    record.windowY = ReadLong(L"WindowY");
    record.windowW = ReadDword(L"WindowW", 0);
    record.windowH = ReadDword(L"WindowH", 0);
    record.windowF = ReadDword(L"WindowF", 0);
    record.transporterX = ReadLong(L"TransporterX");
    record.transporterY = ReadLong(L"TransporterY");
    record.transporterSnap = ReadDword(L"TransporterSnap", 0);
    record.transporterHidden = ReadDword(L"TransporterHidden", 0);
    record.screenSaverTimeoutMinute = ReadDword(L"ScreenSaverTimeoutMinute", 10);
    record.slideShowDelay = ReadDword(L"SlideShowDelay", 6);
    record.slideShowEffect = ReadDword(L"SlideShowEffect", 1);
    record.displayProfile = ReadDword(L"DisplayProfile", 0);
    record.useAMG = ReadDword(L"UseAMG", 1);
    record.useFreeDB = ReadDword(L"UseFreeDB", 1);
    record.useAmazon = ReadDword(L"UseAmazon", 1);
    record.useAudioScrobbler = ReadDword(L"UseAudioScrobbler", 1);
    record.alwaysOnTop = ReadDword(L"AlwaysOnTop", 0);
    record.autoZoomLimit = ReadDword(L"AutoZoomLimit", 250);
    record.bufferTime = ReadDword(L"BufferTime", 5);
    // Profiles are numbered from 0 in the setting but from 1 in the names, so profile 0 reads
    // values such as "Profile1TVRes". Adding 1LL widens the sum, so the largest LONG does not
    // overflow. The prefix must be set before LoadDisplayProfile, which builds its names from it.
    record.profilePrefix = L"Profile" + std::to_wstring(static_cast<LONG>(record.displayProfile) + 1LL);
    LoadDisplayProfile(record);
}

// With an empty prefix this would read the bare name, so the record must have been through
// LoadGeneral.
DWORD GetProfileDword(const MainRecord& record, const wchar_t* name, DWORD defaultValue)
{
    return ReadDword(record.profilePrefix + name, defaultValue);
}

// Limits the screen's height to 480..720 lines: 400 gives 480, 600 stays 600 and 1080 gives 720. A
// height of 0 or less gives 0, which tells the caller to store nothing.
DWORD TvLinesForScreen(LONG screenLines)
{
    constexpr LONG kFewestLines = 480;
    constexpr LONG kDesignLines = 720;
    if (screenLines <= 0)
        return 0;
    return static_cast<DWORD>(std::clamp(screenLines, kFewestLines, kDesignLines));
}

// Returns the line count it chose and passed on to be saved, or 0 when the profile already has one
// or the screen height is not positive. A choice already stored is therefore never overwritten.
DWORD SaveTvLinesOnFirstStart(const MainRecord& record, LONG screenLines)
{
    const std::wstring name = record.profilePrefix + L"TVRes";
    // A value that is no DWORD, or 0 lines, is none: the raster would fall back to 480.
    if (ReadDword(name, 0) != 0)
        return 0;
    const DWORD lines = TvLinesForScreen(screenLines);
    if (lines != 0)
        SetUserDword(name, lines);
    return lines;
}

// Can be run again for another profile once profilePrefix has been changed; it replaces only the
// profile's own fields.
void LoadDisplayProfile(MainRecord& record)
{
    auto read = [&record](const wchar_t* name, DWORD defaultValue) {
        return GetProfileDword(record, name, defaultValue);
    };
    const DWORD method = read(L"DisplayMethod", osmOverlay);
    // The comparison is unsigned, so one upper bound also catches a stored -1. Anything above
    // osmXcard becomes osmOverlay.
    record.displayMethod = method <= osmXcard ? static_cast<OSDScreenMode>(method) : osmOverlay;
    // The default aspect depends on the display method, so the method has to be settled first. The
    // stored aspect is cast without a range check.
    record.tvAspect =
        static_cast<TVAspect>(read(L"TVAspect", record.displayMethod == osmXcard ? tvaStandard : tvaSquarePixel));
    record.aspectRatioAdjust = read(L"AspectRatioAdjust", 0);
    record.vComp = read(L"VComp", 0);
    record.thickTextOutline = read(L"ThickTextOutline", 0);
    record.xcardAudioMode = read(L"XcardAudioMode", 0);
    record.xcardOutputMode = read(L"XcardOutputMode", 0);
    record.xcardDefToPAL = read(L"XcardDefToPAL", 0);
    record.xcardVGAMode = read(L"XcardVGAMode", 0);
    record.xcardBrightness = read(L"XcardBrightness", 500);
    record.xcardContrast = read(L"XcardContrast", 500);
    record.xcardSaturation = read(L"XcardSaturation", 500);
    record.overlayBrightness = read(L"OverlayBrightness", 1000);
    record.overlayContrast = read(L"OverlayContrast", 10000);
    record.overlaySaturation = read(L"OverlaySaturation", 10000);
    record.overlaySharpness = read(L"OverlaySharpness", 5);
    record.overlayHue = read(L"OverlayHue", 0);
    record.overlayGamma = read(L"OverlayGamma", 1);
    record.vmrBrightness = read(L"VMRBrightness", 1000);
    record.vmrContrast = read(L"VMRContrast", 10000);
    record.vmrSaturation = read(L"VMRSaturation", 10000);
    record.antiflickerOverride = read(L"AntiflickerOverride", 0);
    record.overscanLeft = read(L"OverscanLeft", 0);
    record.overscanRight = read(L"OverscanRight", 0);
    record.overscanTop = read(L"OverscanTop", 0);
    record.overscanBottom = read(L"OverscanBottom", 0);
    record.overscanVideoLeft = read(L"OverscanVideoLeft", 0);
    record.overscanVideoRight = read(L"OverscanVideoRight", 0);
    record.overscanVideoTop = read(L"OverscanVideoTop", 0);
    record.overscanVideoBottom = read(L"OverscanVideoBottom", 0);
}

// Creates the product key if it does not exist yet and asks only for the right to set values.
void SetUserDword(const std::wstring& name, DWORD value)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        key.Put(), nullptr)
        == ERROR_SUCCESS)
        RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void SetUserString(const std::wstring& name, const std::wstring& value)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        key.Put(), nullptr)
        == ERROR_SUCCESS)
        RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Stores the method passed in, not record.displayMethod, which keeps its old value until the
// profile is loaded again or the caller changes it.
void SaveDisplayMethod(const MainRecord& record, OSDScreenMode method)
{
    SetUserDword(record.profilePrefix + L"DisplayMethod", static_cast<DWORD>(method));
}

// Each value is written on its own, so a failure partway can leave new and old values mixed. The
// casts keep the bits of negative coordinates for ReadLong to restore.
void SaveWindowPlacement(const MainRecord& record)
{
    SetUserDword(L"WindowX", static_cast<DWORD>(record.windowX));
    SetUserDword(L"WindowY", static_cast<DWORD>(record.windowY));
    SetUserDword(L"WindowW", record.windowW);
    SetUserDword(L"WindowH", record.windowH);
    SetUserDword(L"WindowF", record.windowF);
}

void SaveTransporterPlacement(const MainRecord& record)
{
    SetUserDword(L"TransporterX", static_cast<DWORD>(record.transporterX));
    SetUserDword(L"TransporterY", static_cast<DWORD>(record.transporterY));
    SetUserDword(L"TransporterSnap", record.transporterSnap);
    SetUserDword(L"TransporterHidden", record.transporterHidden);
}

// A negative volume would be stored, but LoadGeneral would turn it into 500 on the next load.
void SaveVolume(const MainRecord& record)
{
    SetUserDword(L"Volume", static_cast<DWORD>(record.volume));
}

}
