#pragma once
// The main program's settings record: the common record plus the general values and
// those of the current display profile, loaded at start from the product key and read
// by every part of the program. DWORDs are read per user, then for the machine, and
// only as REG_DWORD; a missing or mistyped value takes its default. Writes go to the
// per-user key; their failures are ignored.
#include "common/Settings.h"
#include "idl/OSDScreenMode.h"
#include "idl/TVAspect.h"

#include <string>

namespace Settings {

struct MainRecord : Record {
    // General values.
    DWORD aviDecode = 0;
    LONG volume = 500;
    DWORD flipVideo = 0;
    DWORD disableAutoPlay = 0;
    DWORD autoPlayDataDisk = 0;
    DWORD autoFreq = 0;
    // The first character of "AutoPlayDrive" (a drive letter), or empty.
    std::wstring autoPlayDrive;
    LONG windowX = 0;
    LONG windowY = 0;
    DWORD windowW = 0;
    DWORD windowH = 0;
    DWORD windowF = 0;
    LONG transporterX = 0;
    LONG transporterY = 0;
    DWORD transporterSnap = 0;
    DWORD transporterHidden = 0;
    DWORD screenSaverTimeoutMinute = 10;
    DWORD slideShowDelay = 6;
    DWORD slideShowEffect = 1;
    DWORD displayProfile = 0;
    DWORD useAMG = 1;
    DWORD useFreeDB = 1;
    DWORD useAmazon = 1;
    DWORD useAudioScrobbler = 1;
    DWORD alwaysOnTop = 0;
    DWORD autoZoomLimit = 250;
    DWORD bufferTime = 5;
    // "Profile" and the display profile counted from 1: what per-profile names start with.
    std::wstring profilePrefix = L"Profile1";

    // Run-time values of the player, never stored.
    DWORD mute = 0;
    DWORD audioChannelMode = 0;

    // Values of the current display profile.
    OSDScreenMode displayMethod = osmOverlay;
    TVAspect tvAspect = tvaSquarePixel;
    DWORD aspectRatioAdjust = 0;
    DWORD vComp = 0;
    DWORD thickTextOutline = 0;
    DWORD xcardAudioMode = 0;
    DWORD xcardOutputMode = 0;
    DWORD xcardDefToPAL = 0;
    DWORD xcardVGAMode = 0;
    DWORD xcardBrightness = 500;
    DWORD xcardContrast = 500;
    DWORD xcardSaturation = 500;
    DWORD overlayBrightness = 1000;
    DWORD overlayContrast = 10000;
    DWORD overlaySaturation = 10000;
    DWORD overlaySharpness = 5;
    DWORD overlayHue = 0;
    DWORD overlayGamma = 1;
    DWORD vmrBrightness = 1000;
    DWORD vmrContrast = 10000;
    DWORD vmrSaturation = 10000;
    DWORD antiflickerOverride = 0;
    DWORD overscanLeft = 0;
    DWORD overscanRight = 0;
    DWORD overscanTop = 0;
    DWORD overscanBottom = 0;
    DWORD overscanVideoLeft = 0;
    DWORD overscanVideoRight = 0;
    DWORD overscanVideoTop = 0;
    DWORD overscanVideoBottom = 0;
};

// The process's record.
MainRecord& MainProcessRecord();

// The common values ("RemoteButtonInterval" and the network values, machine only),
// the general values with their clamps ("Volume" below 0 is 500), the profile prefix,
// then the current display profile's values. The run-time values become 0.
void LoadGeneral(MainRecord& record);
// The current profile's values: "DisplayMethod" of 3 or more is osmOverlay, and
// "TVAspect" defaults to tvaStandard under osmXcard, else to tvaSquarePixel.
void LoadDisplayProfile(MainRecord& record);

// Reads a per-profile DWORD (the record's prefix followed by the name).
DWORD GetProfileDword(const MainRecord& record, const wchar_t* name, DWORD defaultValue);

// The "TVRes" that suits a screen of that many lines. Its lines are the units full-screen
// pages are laid out in, so it is the screen's own line count up to the 720 lines the
// default skin is designed on: a 720-line screen shows the pages pixel for pixel, a taller
// one shows the same layout larger, its text and pictures drawn at the screen's size.
// Never fewer than 480. 0 when the screen's height is unknown (0 or less).
DWORD TvLinesForScreen(LONG screenLines);
// At the first start of a display profile on a screen, that is while the profile has no
// usable "TVRes" (a non-zero DWORD, per user or for the machine), writes TvLinesForScreen as its
// "TVRes" per user. The value written, or 0 when the profile had one or the screen's
// height is unknown.
DWORD SaveTvLinesOnFirstStart(const MainRecord& record, LONG screenLines);
// Writes a DWORD to the per-user key.
void SetUserDword(const std::wstring& name, DWORD value);
// Writes a string (REG_SZ) to the per-user key.
void SetUserString(const std::wstring& name, const std::wstring& value);

// The prefix followed by "DisplayMethod".
void SaveDisplayMethod(const MainRecord& record, OSDScreenMode method);
// "WindowX", "WindowY", "WindowW", "WindowH" and "WindowF".
void SaveWindowPlacement(const MainRecord& record);
// "TransporterX", "TransporterY", "TransporterSnap" and "TransporterHidden".
void SaveTransporterPlacement(const MainRecord& record);
void SaveVolume(const MainRecord& record);

}
