#pragma once
// The system's own source for QuickTime movies (MOV, MP4 and what else FFmpeg reads),
// a local file or a network URL. Load opens the movie on the filter's worker thread,
// which makes every later call on the movie too, and makes the video pin
// "OutputVideo" for the first video track and the audio pin "OutputAudio" for the
// first sound track, each only when the movie has one. Sound of 5 or more channels is
// mixed down to stereo unless the speakers are surround ones (never while pictures go
// to the Xcard), and sound of one channel always is.
//
// A network movie's open can be followed (QueryProgress) and ended (AbortOperation);
// a movie that does not know its duration answers E_FAIL for its progress and for the
// pins' GetDuration.
#include "Lumaro/graph/sources/QuickTimeWorker.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <atomic>
#include <memory>
#include <string>

class QuickTimeSource : public WithInterfaces<CSource, IFileSourceFilter, IAMFilterMiscFlags, IAMOpenProgress> {
public:
    static constexpr CLSID Clsid = MakeGuid("B8C35209-00FF-48B6-A514-D87B118BBC80");

    QuickTimeSource();
    ~QuickTimeSource() override;

    // VFW_E_ALREADY_CONNECTED once pins exist; E_POINTER for a null path; E_FAIL when
    // the worker does not start or the movie does not open (or the open was aborted);
    // E_OUTOFMEMORY. The media type is ignored.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    // A task-memory copy of the path; the media type is not filled.
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // E_FAIL while the duration is unknown; otherwise the duration and the time read so
    // far, in 100-ns units.
    HRESULT QueryProgress(LONGLONG* total, LONGLONG* current) override;
    // Ends an open under way.
    HRESULT AbortOperation() override;

protected:
    // Whether the speakers play surround: the sound device's configuration is surround,
    // 5.1 or 7.1.
    virtual bool SurroundSpeakers();

private:
    std::wstring fileName_;
    std::atomic<bool> abort_{false};
    std::atomic<REFERENCE_TIME> duration_;
    std::unique_ptr<QuickTimeWorker> worker_;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<QuickTimeSource> CreateQuickTimeSource(IUnknown* outer, HRESULT* hr);
