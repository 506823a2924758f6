/*
 * Decides from a scan folder's kind and the stored settings which online lookups are allowed, and
 * from the kind alone which media types are taken. The choices keep no state; only the settings
 * reader looks outside its arguments.
 */
#include "LumaroMediaScan/ImportRules.h"

#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "idl/MediaScanPathType.h"

LookupSwitches ChooseLookupSwitches(int scanType, DWORD useAmazon, DWORD useAmg, DWORD useAudioScrobbler)
{
    const bool mixedOrMusic = scanType == msptMixed || scanType == msptMusic;
    LookupSwitches switches;
    // With all three settings at 1, a movie folder gets amazon 1, amg 0 and lookupFlag 1.
    switches.amazon = useAmazon != 0 && (mixedOrMusic || scanType == msptMovie) ? 1 : 0;
    switches.amg = useAmg != 0 && mixedOrMusic ? 1 : 0;
    switches.audioscrobbler = static_cast<int>(useAudioScrobbler);
    // Audioscrobbler does not count here: with it alone on, the flag stays 0.
    switches.lookupFlag = switches.amazon != 0 || switches.amg != 0 ? 1 : 0;
    return switches;
}

LookupSettings ReadLookupSettings()
{
    LookupSettings settings;
    Settings::GetDword(L"UseAmazon", 1, &settings.useAmazon);
    Settings::GetDword(L"UseAMG", 1, &settings.useAmg);
    Settings::GetDword(L"UseAudioScrobbler", 1, &settings.useAudioScrobbler);
    return settings;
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
    // Mixed folders land here, as does any kind value not listed above.
    default:
        return true;
    }
}
