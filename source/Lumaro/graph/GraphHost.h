#pragma once
// The owner of a media graph as the graph calls it: the playback engine for its two
// graphs, the media probe for its own. The owner outlives the graph; the face is not
// counted. Operations in the engine's slot order.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <cstdint>

class FilterPrefs;
struct IUnknown;

class GraphHost {
public:
    // Non-zero while the owner wants the current open or render to stop; never blocks.
    virtual int IsAbortRequested() = 0;
    // 0 Overlay Mixer, 1 VMR-9, 2 Xcard, 256 and 512 the system's own renderers.
    virtual int GetOutputKind() = 0;
    // Starts the TV subtitler for the item's side-car subtitles (Xcard output).
    virtual void StartSubtitles(const wchar_t* path, std::int64_t frameTime) = 0;
    virtual void ApplyXcardAudioMode() = 0;
    virtual void SetVolume() = 0;
    virtual void ApplyAudioChannel() = 0;
    // After a render: whether the Xcard shows the graph's picture path instead of a video.
    virtual HRESULT OnVideoFormatKnown(bool isPicture) = 0;
    // The render's last call: whether video plays.
    virtual HRESULT OnXcardOutputReset(bool hasVideo) = 0;
    virtual void Pause() = 0;
    virtual void GetTvFrameSize(int forPicture, long* width, long* height) = 0;
    virtual void GetSubtitleFilter(IUnknown** filter) = 0;
    // Non-zero keeps the filter (class, DMO category) out of the graph.
    virtual int ShouldSkipFilter(int isSecondGraph, int hardwareDecoding, REFGUID clsid, REFGUID category) = 0;
    // Closes the graph a DVD engine uses, freeing the display.
    virtual void CloseSideGraph() = 0;
    virtual HRESULT Stop(int tearDownXcard, int reopen, int fullStop) = 0;
    virtual float GetUserAspectRatio() = 0;
    // The filter preferences the graph follows; not counted, never null.
    virtual FilterPrefs* GetFilterPrefs() = 0;
    // The position the graph started the item from.
    virtual void SetResumeStart(std::int64_t position) = 0;
    virtual void ApplyEqualizer() = 0;

protected:
    ~GraphHost() = default;
};
