#pragma once
// The QuickTime source's worker: one thread per filter that makes every call on the
// movie. The filter and its pins reach it by request and reply, one request at a time
// (CallWorker): first the open, then the requests below until the close, which ends
// the thread. What a request takes and gives lies in the worker's fields for that
// request, which only the one pin that sends it touches, and only between requests.
//
// When the open failed every later request is answered with the open's error, and the
// close ends the thread.
#include "Lumaro/graph/sources/QuickTimeTrack.h"
#include "platform/dshow/core/AMThread.h"
#include "platform/dshow/installed/AudioFrameConverter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum QuickTimeRequest : DWORD {
    kQuickTimeOpen = 0,
    kQuickTimeDecodeVideo = 1,
    kQuickTimeFillAudio = 2,
    kQuickTimeSeekVideo = 3,
    kQuickTimeSeekAudio = 4,
    kQuickTimeClose = 5,
};

// A video frame skipped while dropping: nothing to deliver, go on.
inline constexpr HRESULT kQuickTimeSkipped = 257;

struct QuickTimeMovieInfo {
    // 100-ns units; 0 when the movie does not say (a live or still loading stream).
    REFERENCE_TIME duration = 0;
    bool hasVideo = false;
    int width = 0;
    int height = 0;
    REFERENCE_TIME frameDuration = 0;
    bool hasAudio = false;
    int channels = 0;
    DWORD rate = 0;
    // The layout tag of the sound's channels; 0 for a layout without one.
    DWORD layoutTag = 0;
};

// The decoded frame in the picture format the video pin was connected with, top row
// first; times in 100-ns units from the movie's start.
struct QuickTimeVideoFrame {
    std::vector<BYTE> pixels;
    long rowBytes = 0;
    int width = 0;
    int height = 0;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    bool sync = false;
};

class QuickTimeWorker : public CAMThread {
public:
    QuickTimeWorker(std::wstring path, bool network, const std::atomic<bool>& abort);
    ~QuickTimeWorker() override;

    // Starts the thread and has it open the movie: S_OK, E_FAIL when the thread does not
    // start or the movie does not open, E_OUTOFMEMORY.
    HRESULT Open();
    HRESULT Call(QuickTimeRequest request) { return static_cast<HRESULT>(CallWorker(request)); }

    // After a successful open.
    const QuickTimeMovieInfo& Info() const { return info_; }
    // How much of the movie has been read, 0 to 1.
    double LoadedShare() const { return loadedShare_; }

    // Video. The picture format of the connection (UYVY, YUY2, RGB32, RGB565 or RGB555)
    // and its size: the next decode converts into it.
    bool SetVideoFormat(const GUID& subtype, int width, int height);
    // The renderer's lateness report (100-ns units).
    void ReportLateness(REFERENCE_TIME lateness);
    // Decode: S_OK with Frame() filled, S_FALSE at the end, kQuickTimeNotLoaded,
    // kQuickTimeSkipped, or the failure.
    const QuickTimeVideoFrame& Frame() const { return frame_; }
    // Seek: to the sync sample at or before this time.
    REFERENCE_TIME videoSeekTime = 0;

    // Sound. Fill: up to audioFramesWanted frames of 16-bit samples in the movie's own
    // channels into audioOut, with the time of the first in audioOutStart (-1 unknown);
    // S_OK, S_FALSE once the track has nothing more, kQuickTimeNotLoaded, or the failure.
    std::size_t audioFramesWanted = 0;
    std::vector<std::int16_t> audioOut;
    REFERENCE_TIME audioOutStart = -1;
    // Seek: the sound starts again exactly at this time.
    REFERENCE_TIME audioSeekTime = 0;

protected:
    DWORD ThreadProc() override;

private:
    HRESULT OpenMovie();
    HRESULT DecodeVideo();
    HRESULT ConvertFrame(const AVFrame& decoded);
    HRESULT FillAudio();
    HRESULT DecodeAudio(bool* ended);
    HRESULT SeekVideo();
    HRESULT SeekAudio();
    void Close();

    const std::wstring path_;
    const bool network_;
    const std::atomic<bool>& abort_;
    QuickTimeMovieInfo info_;
    std::atomic<double> loadedShare_{1.0};

    std::unique_ptr<QuickTimeTrack> video_;
    AvFramePtr decoded_;
    bool beginDecompression_ = true;
    int pixelFormat_ = AV_PIX_FMT_NONE;
    SwsContextPtr scaler_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int sourceFormat_ = AV_PIX_FMT_NONE;
    QuickTimeVideoFrame frame_;

    std::mutex qualityLock_;
    bool dropping_ = false;
    REFERENCE_TIME lateness_ = 0;
    int risingReports_ = 0;

    std::unique_ptr<QuickTimeTrack> audio_;
    std::unique_ptr<AudioFrameConverter> audioConverter_;
    std::vector<BYTE> audioPending_;
    REFERENCE_TIME audioPendingStart_ = -1;
    REFERENCE_TIME audioTrimUntil_ = -1;
};
