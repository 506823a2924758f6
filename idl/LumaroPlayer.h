#pragma once
// The player as page scripts and the frame see it (named item "player"): what kind of
// media it plays, and whether playback runs.
#include "platform/com/Variant.h"

enum PlayerMode : LONG {
    playermodeSingle = 0,
    playermodePlaylist = 1,
    playermodeVCD = 2,
    playermodeDVD = 3,
    playermodeCD = 4,
    playermodeTV = 5,
};

struct ILumaroPlayer : IUnknown {
    static constexpr GUID Iid = MakeGuid("E69FD99D-CAE4-43AA-9DEF-4A950400C396");

    virtual HRESULT GetPlayerMode(PlayerMode* mode) = 0;
    virtual HRESULT get_playing(VARIANT_BOOL* playing) = 0;
};
