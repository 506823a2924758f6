#pragma once
// Text subtitles drawn into a 32-bit bitmap of the playback engine's, outside the
// playback graph: a small graph of its own (Black Source -> "Subtitle" -> Subtitle
// Renderer), paused, through which each PushFrame sends one empty picture; the subtitle
// filter draws the text due at the time this overlay gives it (its time-source face),
// and the renderer copies the picture into the bitmap before the push returns.
#include "Lumaro/graph/filters/SubtitleOverlayFilters.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/installed/SubtitleInterfaces.h"

#include <atomic>
#include <string>

// What the overlay asks the playback engine.
class PlaybackPosition {
public:
    // The current playback position in 100-ns units.
    virtual REFERENCE_TIME GetPosition() = 0;

protected:
    ~PlaybackPosition() = default;
};

class SubtitleOverlay : public ISubtitleTimeSource {
public:
    SubtitleOverlay() = default;
    SubtitleOverlay(const SubtitleOverlay&) = delete;
    SubtitleOverlay& operator=(const SubtitleOverlay&) = delete;
    ~SubtitleOverlay();

    // IUnknown and the time-source face; the count only counts (the engine owns this).
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }
    HRESULT SetTime(LONGLONG) override { return E_NOTIMPL; }
    // 0 without an engine; else the engine's position, or the last non-zero one while
    // the engine reads 0.
    HRESULT GetTime(LONGLONG* time) override;

    // Builds and pauses the subtitle graph for a bitmap of width x height pixels (the
    // caller's until Stop) and the subtitle file (not loaded with the Text Source). A
    // failed step leaves the rest unbuilt: the caller asks the subtitle filter for its
    // languages.
    void Build(PlaybackPosition* engine, std::uint32_t* bitmap, const std::wstring& subtitlePath, LONG width,
               LONG height, REFERENCE_TIME stop, bool useTextSource);
    // Pushes one picture through the graph: 1, or 0 without a Black Source.
    int PushFrame();
    // Tears the graph down and leaves the bitmap empty (every pixel 0x01000000).
    void Stop();

    // The subtitle filter of the built graph, or null.
    ComPtr<IBaseFilter> SubtitleFilter();

private:
    HRESULT BuildGraph(REFERENCE_TIME stop, bool useTextSource);
    void TearDownGraph();

    CriticalSection lock_;
    std::atomic<ULONG> references_{0};
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<BlackSource> blackSource_;
    ComPtr<TextSource> textSource_;
    ComPtr<IBaseFilter> subtitle_;
    ComPtr<SubtitleRenderer> renderer_;
    PlaybackPosition* engine_ = nullptr;
    std::uint32_t* bitmap_ = nullptr;
    LONG width_ = 0;
    LONG height_ = 0;
    REFERENCE_TIME lastPosition_ = 0;
};
