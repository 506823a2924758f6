/*
 * Fills an ini file from a fixed table that pairs remote buttons with what they trigger. A single
 * entry under its own section goes in first, then the table in its order, one profile-string write
 * per entry. The results are folded into one flag, so the caller learns that something failed but
 * not which entry.
 */
#include "LumaroInstallAction/RemoteKeyMap.h"

#include "platform/fs/ProfileString.h"

namespace {

struct KeyEntry {
    const wchar_t* key;
    // For MUTE, 0x80000 >> 16 gives command 8; for CHNLUP, 0x330000 >> 16 gives 0x33, that is 51.
    const wchar_t* value;
};

// "{app(x)}" sends the application command x >> 16 (x as the command's message
// parameter); the other values are key strokes.
constexpr KeyEntry LumaroKeys[] = {
    {L"0", L"0"},
    {L"1", L"1"},
    {L"2", L"2"},
    {L"3", L"3"},
    {L"4", L"4"},
    {L"5", L"5"},
    {L"6", L"6"},
    {L"7", L"7"},
    {L"8", L"8"},
    {L"9", L"9"},
    {L"MUTE", L"{app(0x80000)}"},
    {L"CHNLUP", L"{app(0x330000)}"},
    {L"CHNLDOWN", L"{app(0x340000)}"},
    {L"VOLUP", L"{app(0xa0000)}"},
    {L"VOLDOWN", L"{app(0x90000)}"},
    {L"REC", L"{app(0x300000)}"},
    {L"STOP", L"{app(0xd0000)}"},
    {L"PAUSE", L"{app(0x2f0000)}"},
    {L"PLAY", L"{app(0x2e0000)}"},
    {L"REWIND", L"{app(0x320000)}"},
    {L"FASTFWD", L"{app(0x310000)}"},
    {L"SKIPFWD", L"{app(0xb0000)}"},
    {L"SKIPREV", L"{app(0xc0000)}"},
    {L"OK", L"{enter}"},
    {L"BACK", L"{alt}{left}"},
    {L"NAVUP", L"{up}"},
    {L"NAVDOWN", L"{down}"},
    {L"NAVLEFT", L"{left}"},
    {L"NAVRIGHT", L"{right}"},
    {L"MENU", L"{alt}t"},
    {L"TV", L"{ctrl}t"},
    {L"VIDEOS", L"{ctrl}v"},
    {L"MUSIC", L"{ctrl}m"},
    {L"PICTURES", L"{ctrl}p"},
    {L"SUBCC", L""},
    {L"RED", L"{esc}"},
    {L"GREEN", L"{home}"},
    {L"YELLOW", L"{alt}m"},
    {L"BLUE", L""},
    {L"GRNPOWER", L""},
};

}

bool WriteRemoteKeyMap(const std::wstring& path)
{
    bool written = WritePrivateProfileStringW(L"Applications", L"Lumaro", L"", path.c_str()) != FALSE;
    // The write stands to the left of && so that it is made even after an earlier one failed; with
    // the operands swapped, the first failure would skip the rest.
    for (const KeyEntry& entry : LumaroKeys)
        written = WritePrivateProfileStringW(L"Lumaro", entry.key, entry.value, path.c_str()) != FALSE && written;
    return written;
}
