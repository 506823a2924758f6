#pragma once
// The player as its playback engine calls it: the current item's playback data, the
// queue's repeat flags, the equalizer gains and the places where the engine hands
// results back. Called on the thread the engine runs the caller's code on (the play
// start and notifications on the caller's thread, commands on the engine thread).
#include "platform/com/HResult.h"
#include "platform/fs/Drives.h"

#include <cstdint>
#include <string>
#include <vector>

struct IStream;

class EnginePlayer {
public:
    // Reads the current item's playback data from the library and counts the play.
    virtual void ReadCurrentItemData() = 0;
    // The current item's own AVI decode value (0 auto, 1 software, 2 hardware).
    virtual int DefaultPlayMode() = 0;
    // Where the current item resumes, in seconds (0 from the start).
    virtual LONG PendingStartSeconds() = 0;
    // A new reference on the saved DVD state of the current item; false without one.
    virtual bool GetSavedDvdState(IStream** state) = 0;
    virtual bool IsRepeatSingle() = 0;
    virtual void SetRepeatSingle(bool on) = 0;
    virtual bool IsRepeatList() = 0;
    // The user's aspect ratio for the current item; 0 for automatic.
    virtual float UserAspectRatio() = 0;
    // Copies the eleven equalizer gains under the equalizer lock.
    virtual void CopyEqualizerGains(float gains[11]) = 0;
    // The bookmark playback jumped to.
    virtual void SetLastBookmark(const std::wstring& name) = 0;
    // Makes queue item `index` (while an audio CD plays, track part `index` of the disc)
    // current and gives its path; false when there is none.
    virtual bool TakeQueueItem(int index, std::wstring* path) = 0;
    // An item ended in playlist mode: the queue goes on with its next item.
    virtual void AdvanceQueue() = 0;
    // Makes the disc part of that DVD title and chapter current.
    virtual void MakeDiscPartCurrent(int title, int chapter) = 0;
    // After every engine stop: where the item stopped (100-ns units) and, for a DVD,
    // its saved state (null otherwise).
    virtual void StoreStopPosition(std::int64_t position, IStream* dvdState) = 0;
    // Looks the DVD that started up in the library by path and identity and builds its
    // chapter items; true when the library knows the disc.
    virtual bool LookUpDvd(const std::wstring& path, const std::wstring& discId) = 0;
    // The same for the audio CD of a track path; a disc the library does not know is
    // queued for the CD database.
    virtual bool LookUpCd(const std::wstring& path, const std::wstring& discId) = 0;
    // The machine's drives as the player knows them: a playing disc's drive is one of
    // them.
    virtual std::vector<Drive> Drives() = 0;
    // The picture output the player's pictures are drawn for (the Xcard's TV frame after
    // an output change): largest picture, output size and pixel aspect.
    virtual HRESULT SetOutputGeometry(LONG maxTextureWidth, LONG maxTextureHeight, LONG outputWidth, LONG outputHeight,
                                      float pixelAspect) = 0;

protected:
    ~EnginePlayer() = default;
};
