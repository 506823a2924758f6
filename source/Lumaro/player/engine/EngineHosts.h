#pragma once
// The faces through which the objects the playback engine owns call back into it: the
// DVD engines, the video CD navigator, the CD player and the frame's loading indicator
// (the media graphs use GraphHost of the graph layer). None is reference counted: the
// engine outlives every user. Each runs on its caller's thread, which is the engine
// thread unless the caller says otherwise. Operations in slot order.
#include "Lumaro/graph/GraphHost.h"
#include "Lumaro/graph/filters/SubtitleOverlay.h"
#include "idl/LoadingAbort.h"
#include "platform/com/HResult.h"
#include "platform/fs/Drives.h"

#include <cstdint>
#include <vector>

class FilterPrefs;
class PlaybackEngine;
struct IBaseFilter;
struct IGraphBuilder;

// What the graph-based DVD engine asks of the engine's primary graph.
class DvdGraphServices {
public:
    // Creates the filter graph; when builder is given, a new reference on it.
    virtual HRESULT CreateGraph(IGraphBuilder** builder) = 0;
    virtual HRESULT BuildDvdGraph(IBaseFilter* navigator) = 0;
    virtual void RefreshVideoAspect() = 0;
    virtual void QueryVideoWindow() = 0;
    // Hands the graph to the frame and collects its filters with property pages.
    virtual void AttachVideo() = 0;
    // A full stop with the position saved.
    virtual void StopAll() = 0;
    virtual int IsAbortRequested() = 0;
    virtual void CloseGraph() = 0;
    virtual FilterPrefs* GetFilterPrefs() = 0;

protected:
    ~DvdGraphServices() = default;
};

// What every DVD engine tells the engine.
class DvdEngineHost {
public:
    // The disc paused or resumed: the volume follows and "player.pause" or
    // "player.resume" is queued.
    virtual void PauseStateChanged() = 0;
    // The drives among which the open disc's drive is found: the machine's, unless the
    // host knows them better.
    virtual std::vector<Drive> Drives() { return ListDrives(); }

protected:
    ~DvdEngineHost() = default;
};

// What the video CD navigator asks of the engine.
class VcdPlayerHost {
public:
    // Plays the path from start (100-ns units, as two halves) once the command ends.
    virtual HRESULT PlayPath(const wchar_t* path, DWORD startLow, DWORD startHigh) = 0;
    virtual void RestartItem() = 0;
    // Keeps the position and queues "player.stop".
    virtual void Stopped() = 0;
    virtual void StopAll() = 0;
    // Queues "player.nonum".
    virtual void NoNumber() = 0;

protected:
    ~VcdPlayerHost() = default;
};

// What the CD audio player asks of the engine.
class CdPlayerHost {
public:
    // Plays queue item index from start (100-ns units, as two halves) once the command
    // ends.
    virtual HRESULT PlayIndex(int index, DWORD startLow, DWORD startHigh) = 0;
    virtual void Stopped() = 0;
    virtual void StopAll() = 0;
    virtual void NoNumber() = 0;
    virtual int IsRepeatList() = 0;

protected:
    ~CdPlayerHost() = default;
};

// The engine's implementations, each a member of the engine with a pointer back to it.
// The graph host also tells the subtitle overlay where playback is.
class EngineGraphHost final : public GraphHost, public PlaybackPosition {
public:
    explicit EngineGraphHost(PlaybackEngine* engine) : engine_(engine) {}

    int IsAbortRequested() override;
    int GetOutputKind() override;
    void StartSubtitles(const wchar_t* path, std::int64_t frameTime) override;
    void ApplyXcardAudioMode() override;
    void SetVolume() override;
    void ApplyAudioChannel() override;
    HRESULT OnVideoFormatKnown(bool isPicture) override;
    HRESULT OnXcardOutputReset(bool notifyFrame) override;
    void Pause() override;
    void GetTvFrameSize(int forPicture, long* width, long* height) override;
    void GetSubtitleFilter(IUnknown** filter) override;
    int ShouldSkipFilter(int flag1, int flag2, REFGUID clsid, REFGUID secondId) override;
    void CloseSideGraph() override;
    HRESULT Stop(int tearDownXcard, int reopen, int fullStop) override;
    float GetUserAspectRatio() override;
    FilterPrefs* GetFilterPrefs() override;
    void SetResumeStart(std::int64_t position) override;
    void ApplyEqualizer() override;
    REFERENCE_TIME GetPosition() override;

private:
    PlaybackEngine* engine_;
};

class EngineDvdGraphServices final : public DvdGraphServices {
public:
    explicit EngineDvdGraphServices(PlaybackEngine* engine) : engine_(engine) {}

    HRESULT CreateGraph(IGraphBuilder** builder) override;
    HRESULT BuildDvdGraph(IBaseFilter* navigator) override;
    void RefreshVideoAspect() override;
    void QueryVideoWindow() override;
    void AttachVideo() override;
    void StopAll() override;
    int IsAbortRequested() override;
    void CloseGraph() override;
    FilterPrefs* GetFilterPrefs() override;

private:
    PlaybackEngine* engine_;
};

class EngineDvdHost final : public DvdEngineHost {
public:
    explicit EngineDvdHost(PlaybackEngine* engine) : engine_(engine) {}

    void PauseStateChanged() override;
    // The player's drives.
    std::vector<Drive> Drives() override;

private:
    PlaybackEngine* engine_;
};

class EngineVcdHost final : public VcdPlayerHost {
public:
    explicit EngineVcdHost(PlaybackEngine* engine) : engine_(engine) {}

    HRESULT PlayPath(const wchar_t* path, DWORD startLow, DWORD startHigh) override;
    void RestartItem() override;
    void Stopped() override;
    void StopAll() override;
    void NoNumber() override;

private:
    PlaybackEngine* engine_;
};

class EngineCdHost final : public CdPlayerHost {
public:
    explicit EngineCdHost(PlaybackEngine* engine) : engine_(engine) {}

    HRESULT PlayIndex(int index, DWORD startLow, DWORD startHigh) override;
    void Stopped() override;
    void StopAll() override;
    void NoNumber() override;
    int IsRepeatList() override;

private:
    PlaybackEngine* engine_;
};

class EngineLoadingAbort final : public LoadingAbort {
public:
    explicit EngineLoadingAbort(PlaybackEngine* engine) : engine_(engine) {}

    void Abort() override;

private:
    PlaybackEngine* engine_;
};
