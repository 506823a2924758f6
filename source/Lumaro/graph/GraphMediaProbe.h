#pragma once
// The media probe of the main program: one file opened in a private media graph, built
// for probing and never shown or heard (the system's own renderers, output kind 256
// for an audio item, 512 for any other). Open reads the duration, the header title, the
// first audio stream's format and the video pin's picture header; GrabFrame takes a
// still through the video renderer's frame grabber; TapAudio hands the decoded sound
// to a consumer through the audio renderer's tap. The probe is its own graph owner,
// with fixed answers: nothing aborts it, the three subtitle filters are refused and
// the filters follow the program-wide preferences. A probe belongs to the thread that
// created it; its graph runs only inside GrabFrame and TapAudio.
#include "Lumaro/graph/MediaGraph.h"
#include "medialib/metadata/MediaProbe.h"

#include <cstdint>
#include <string>

class AudioTapConsumer;

class GraphMediaProbe final : public MediaProbe, public GraphHost {
public:
    // The program-wide filter preferences every probe's graph follows, not counted: the
    // main program hands in its player's before the first probe and null before the
    // player ends.
    static void SetFilterPrefs(FilterPrefs* prefs);
    // Opens the path (audioFlag non-zero for an audio item) and hands the probe out only
    // when the open succeeded: E_POINTER, E_OUTOFMEMORY, E_UNEXPECTED before any filter
    // preferences were handed in, E_FAIL for a local MP4 with an account id (those play
    // through QuickTime), or the graph's failure.
    static HRESULT Create(int audioFlag, const wchar_t* path, MediaProbePtr* probe);

    GraphMediaProbe(const GraphMediaProbe&) = delete;
    GraphMediaProbe& operator=(const GraphMediaProbe&) = delete;

    // The result face.
    void Destroy() override;
    std::int64_t GetDuration() override { return duration_; }
    int GetBitRate() override { return bitRate_; }
    int GetSampleRate() override { return sampleRate_; }
    int GetBitsPerSample() override { return bitsPerSample_; }
    int GetChannels() override { return channels_; }
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    const wchar_t* GetTitle() override { return title_.c_str(); }
    // At 120 s (half the duration below 240 s) once a first frame came within 5 s, else
    // (or when that position gave no picture) at 0 within 2 s. E_FAIL without the
    // video renderer's grabber.
    HRESULT GrabFrame(const wchar_t* target, ThumbnailRecord* frame) override;
    HRESULT FillAlbum(MediaInfo*) override { return S_OK; }

    // Runs the graph while the audio renderer's tap hands blocks of blockSize bytes to
    // the consumer, and answers the tap's result. E_FAIL without the tap, when it does
    // not start, or without the graph's control.
    HRESULT TapAudio(DWORD blockSize, AudioTapConsumer* consumer);

    // The graph owner's face: fixed answers.
    int IsAbortRequested() override { return 0; }
    int GetOutputKind() override { return audioFlag_ != 0 ? 256 : 512; }
    void StartSubtitles(const wchar_t*, std::int64_t) override {}
    void ApplyXcardAudioMode() override {}
    void SetVolume() override {}
    void ApplyAudioChannel() override {}
    HRESULT OnVideoFormatKnown(bool) override { return S_OK; }
    HRESULT OnXcardOutputReset(bool) override { return S_OK; }
    void Pause() override {}
    void GetTvFrameSize(int, long*, long*) override {}
    void GetSubtitleFilter(IUnknown**) override {}
    int ShouldSkipFilter(int isSecondGraph, int hardwareDecoding, REFGUID clsid, REFGUID category) override;
    void CloseSideGraph() override {}
    HRESULT Stop(int, int, int) override { return S_OK; }
    float GetUserAspectRatio() override { return 1.0f; }
    FilterPrefs* GetFilterPrefs() override { return prefs_; }
    void SetResumeStart(std::int64_t) override {}
    void ApplyEqualizer() override {}

private:
    GraphMediaProbe(int audioFlag, FilterPrefs* prefs);
    ~GraphMediaProbe() = default;

    HRESULT Open(const wchar_t* path);
    HRESULT ReadVideoFormat(IPin* pin);

    MediaGraph graph_;
    FilterPrefs* prefs_;
    int audioFlag_;
    std::int64_t duration_ = 0;
    int bitRate_ = 0;
    int sampleRate_ = 0;
    int bitsPerSample_ = 0;
    int channels_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::wstring title_;
};
