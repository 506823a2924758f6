#include "LumaroMediaScan/ImportRules.h"

#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "idl/MediaScanPathType.h"

LookupSwitches ChooseLookupSwitches(int scanType, DWORD useAmazon, DWORD useAmg, DWORD useAudioScrobbler)
{
    const bool mixedOrMusic = scanType == msptMixed || scanType == msptMusic;
    LookupSwitches switches;
    switches.amazon = useAmazon != 0 && (mixedOrMusic || scanType == msptMovie) ? 1 : 0;
    switches.amg = useAmg != 0 && mixedOrMusic ? 1 : 0;
    switches.audioscrobbler = static_cast<int>(useAudioScrobbler);
    switches.lookupFlag = switches.amazon != 0 || switches.amg != 0 ? 1 : 0;
    return switches;
}

LookupSwitches ReadLookupSwitches(int scanType)
{
    DWORD useAmazon = 1;
    DWORD useAmg = 1;
    DWORD useAudioScrobbler = 1;
    Settings::GetDword(L"UseAmazon", 1, &useAmazon);
    Settings::GetDword(L"UseAMG", 1, &useAmg);
    Settings::GetDword(L"UseAudioScrobbler", 1, &useAudioScrobbler);
    return ChooseLookupSwitches(scanType, useAmazon, useAmg, useAudioScrobbler);
}

bool FolderKindTakes(int scanType, DWORD suffixType)
{
    switch (scanType) {
    case msptMusic:
    case msptOtherAudio:
        return suffixType == stypeAudio || suffixType == stypePlaylist || suffixType == stypeCDImg;
    case msptMovie:
    case msptMusicVideo:
    case msptOtherVideo:
        return suffixType == stypeVideo || suffixType == stypePlaylist || suffixType == stypeCDImg;
    case msptPicture:
        return suffixType == stypePicture;
    default:
        return true;
    }
}
