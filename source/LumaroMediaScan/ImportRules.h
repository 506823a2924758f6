#pragma once
// The two per-folder decisions of an import: which online lookups a file of a scan
// folder kind may make, and which media kinds a folder kind takes at all.
#include "platform/com/HResult.h"

struct LookupSwitches {
    int amg = 0;
    int amazon = 0;
    int audioscrobbler = 0;
    // Set when the Amazon or the AMG lookup stays allowed.
    int lookupFlag = 0;
};

// Amazon stays on (when its setting is) in mixed, music and movie folders, AMG in
// mixed and music folders; the Audioscrobbler switch is its setting as it stands.
LookupSwitches ChooseLookupSwitches(int scanType, DWORD useAmazon, DWORD useAmg, DWORD useAudioScrobbler);
// "UseAmazon", "UseAMG" and "UseAudioScrobbler" as they stand (user first, default 1
// each).
struct LookupSettings {
    DWORD useAmazon = 1;
    DWORD useAmg = 1;
    DWORD useAudioScrobbler = 1;
};
LookupSettings ReadLookupSettings();

// Music and other-audio folders take audio, playlists and disc images; the three video
// kinds take video, playlists and disc images; picture folders take pictures only;
// every other kind takes everything.
bool FolderKindTakes(int scanType, DWORD suffixType);
