#pragma once
// A video CD's playback control as the playback engine drives it: it reads the disc's
// play lists and selection lists and moves through them on the user's keys and its own
// timers, handing every item to the engine to play (VcdPlayerHost). The engine makes one
// when the first video CD opens.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>

class VcdNavigator {
public:
    virtual ~VcdNavigator() = default;

    // Reads the disc under the root path; true when at least one list exists.
    virtual bool Load(const std::wstring& rootPath) = 0;
    // The disc was loaded from the drive's mount point (exact text, a trailing "/" aside).
    virtual bool IsOnDrive(const std::wstring& drivePath) = 0;
    // Selects and plays the first list; false without lists.
    virtual bool Start() = 0;
    // E_FAIL for an index outside the lists (a link of -1 among them).
    virtual HRESULT SelectList(int index, std::int64_t start) = 0;
    // Item index of the current list, start in 100-ns units (0 on a track item: from
    // where its entry begins); E_FAIL when the item has no file.
    virtual HRESULT PlayItem(int item, std::int64_t start) = 0;
    // The current item's stream ended (or its playing time ran out): the list steps.
    virtual void ItemEnded() = 0;
    // The list's wait and the item's playing time, on the engine's periodic poll.
    virtual void Tick() = 0;
    virtual bool IsSelectionList() = 0;
    // Selection n (from 1) of a selection list.
    virtual void SelectByNumber(int number) = 0;
    virtual void SelectNext() = 0;
    virtual void SelectPrevious() = 0;
    virtual void SelectReturn() = 0;
    // A selection list's default target.
    virtual void SelectDefault() = 0;
    virtual void Stop() = 0;
};
