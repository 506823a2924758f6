/*
 * Acts as a renderer with a video and an audio pin that records its input and decodes the
 * pictures. A pin passes each sample to ReceiveOn, which holds it until the clock reaches its time
 * and then lets Consume record it. The events abort_, running_ and leftRunning_ steer those waits
 * from Stop, Pause, Run and the flushes. filterLock_ covers the filter state, recordLock_ the
 * records, the picture decoder and completeSent_; where both are held, filterLock_ is taken first.
 * When every connected stream has ended while running, one EC_COMPLETE goes out.
 */
#include "platform/devices/XcardDecoder.h"

#include "platform/devices/XcardPcmSwapper.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/SystemClock.h"
#include "platform/dshow/installed/CodecSession.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/mediafile/MediaLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr WORD kWaveFormatAc3 = 0x2000;
constexpr WORD kWaveFormatDts = 0x2001;

// Swapped PCM must come with a wave format of 16 bits per sample; the compressed kinds are
// accepted by subtype alone, without a look at their format block.
bool AcceptsAudio(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Audio)
        return false;
    if (type.subtype == MEDIASUBTYPE_XcardSwappedPcm) {
        // The length is checked before the cast, because a shorter block would be read past its
        // end.
        if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX))
            return false;
        return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->wBitsPerSample == 16;
    }
    for (const GUID& compressed :
         {MEDIASUBTYPE_MPEG1AudioPayload, MEDIASUBTYPE_MPEG1Packet, MEDIASUBTYPE_MPEG2_AUDIO, MEDIASUBTYPE_DOLBY_AC3,
          SubtypeFromCode(WAVE_FORMAT_MPEGLAYER3), SubtypeFromCode(kWaveFormatAc3), SubtypeFromCode(kWaveFormatDts)})
        if (type.subtype == compressed)
            return true;
    return false;
}

} // namespace

// The three events are manual-reset, so one signal wakes the waits of both pins and stays until it
// is taken back. leftRunning_ starts out set because a new filter is not running.
XcardDecoder::XcardDecoder()
        : WithInterfaces(Clsid, filterLock_),
          video_(*this, filterLock_, XcardStreamKind::Video),
          audio_(*this, filterLock_, XcardStreamKind::Audio),
          videoPosition_(*Identity(), video_),
          audioPosition_(*Identity(), audio_),
          ownClock_(MakeComObject<CSystemClock>()),
          abort_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          running_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          leftRunning_(CreateEventW(nullptr, TRUE, TRUE, nullptr))
{}

XcardDecoder::~XcardDecoder() = default;

HRESULT XcardDecoder::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IReferenceClock::Iid)
        return ownClock_->QueryInterface(riid, object);
    if (riid == IMediaSeeking::Iid || riid == IMediaPosition::Iid) {
        // Position requests travel upstream through one pin only: video when it is connected or
        // when neither is, audio when it is the only one connected.
        CPosPassThru& position = video_.IsConnected() || !audio_.IsConnected() ? videoPosition_ : audioPosition_;
        return position.QueryInterface(riid, object);
    }
    return WithInterfaces::QueryInterface(riid, object);
}

ULONG XcardDecoder::GetMiscFlags()
{
    // As a renderer the filter owes the graph an EC_COMPLETE, which SendCompleteIfDue delivers.
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

CBasePin* XcardDecoder::GetPin(int index)
{
    if (index == 0)
        return &video_;
    if (index == 1)
        return &audio_;
    return nullptr;
}

// abort_ stays set while the filter is stopped, so a sample that still arrives does not block;
// Pause takes it back when it leaves the stopped state.
HRESULT XcardDecoder::Stop()
{
    // Waits end before the filter lock is taken: no pin holds it while waiting.
    SetEvent(abort_.Get());
    ResetEvent(running_.Get());
    SetEvent(leftRunning_.Get());
    CriticalSectionLock lock(filterLock_);
    HRESULT hr = CBaseFilter::Stop();
    std::lock_guard hold(recordLock_);
    // The stream starts again wherever the source is set next.
    pictures_.Reset();
    // Without this, the next run would reach its end and report nothing.
    completeSent_ = false;
    for (XcardStreamRecord& record : records_)
        record.ended = false;
    return hr;
}

HRESULT XcardDecoder::Pause()
{
    CriticalSectionLock lock(filterLock_);
    // Cleared only when coming from stopped: at other times a flush may have set abort_, and its
    // waits have to stay ended.
    if (state_ == State_Stopped)
        ResetEvent(abort_.Get());
    // running_ is reset before leftRunning_ is set, so a pin woken by the second goes back to wait
    // for the next Run instead of passing straight through.
    ResetEvent(running_.Get());
    SetEvent(leftRunning_.Get());
    return CBaseFilter::Pause();
}

HRESULT XcardDecoder::Run(REFERENCE_TIME start)
{
    CriticalSectionLock lock(filterLock_);
    if (state_ == State_Stopped) {
        // Starting from stopped goes through Pause, which clears abort_; otherwise each wait would
        // end at once and the samples would be dropped. Pause enters filterLock_ a second time on
        // this thread, so that lock has to be re-entrant.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr))
        return hr;
    // Taken back before running_ is set, so that a pin let through does not find the old signal
    // and go round its loop again.
    ResetEvent(leftRunning_.Get());
    SetEvent(running_.Get());
    // The streams may have ended during the pause, when nothing could be sent, so the check is
    // made again here.
    SendCompleteIfDue();
    return hr;
}

HRESULT XcardDecoder::CheckStreamType(XcardStreamKind kind, const CMediaType& type)
{
    const bool accepted = kind == XcardStreamKind::Video ? XcardPictureDecoder::Accepts(type) : AcceptsAudio(type);
    return accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT XcardDecoder::StreamConnected(XcardStreamKind kind, const CMediaType& type)
{
    if (kind == XcardStreamKind::Video) {
        std::lock_guard hold(recordLock_);
        HRESULT hr = pictures_.Open(type);
        if (FAILED(hr))
            return hr;
    }
    std::lock_guard hold(recordLock_);
    // The record starts afresh when a stream connects, not when it disconnects, so it can still be
    // read after the graph is taken apart.
    RecordOf(kind) = XcardStreamRecord{};
    RecordOf(kind).type = type;
    return S_OK;
}

void XcardDecoder::StreamDisconnected(XcardStreamKind kind)
{
    std::lock_guard hold(recordLock_);
    if (kind == XcardStreamKind::Video)
        pictures_.Close();
}

// When several events are set, the lowest index is reported, so abort_ wins over the others. A
// failed wait also counts as an abort, so no sample is consumed on the strength of it.
XcardDecoder::Wait XcardDecoder::WaitFor(HANDLE second, Wait whatSecond, HANDLE third)
{
    HANDLE waits[] = {abort_.Get(), second, third};
    const DWORD count = third ? 3 : 2;
    const DWORD result = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0 + 1)
        return whatSecond;
    if (result == WAIT_OBJECT_0 + 2)
        return Wait::StateChanged;
    return Wait::Abort;
}

// Returns true when the sample should be consumed and false when a stop or flush ended the wait.
// Each round waits for running, reads the clock and the start time anew and then waits for the due
// time, so a sample held over a pause is timed by the next Run.
bool XcardDecoder::WaitUntilDue(XcardDecoderPin& pin, IMediaSample* sample)
{
    REFERENCE_TIME sampleStart = 0;
    REFERENCE_TIME sampleStop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&sampleStart, &sampleStop));
    for (;;) {
        if (WaitFor(running_.Get(), Wait::Run) == Wait::Abort)
            return false;
        ComPtr<IReferenceClock> clock;
        REFERENCE_TIME start = 0;
        {
            CriticalSectionLock lock(filterLock_);
            clock = CBaseFilter::clock_;
            start = start_;
        }
        // With no time or no clock there is nothing to wait for, and a negative time lies before
        // the start of the run, so the sample is already due.
        if (!timed || !clock || sampleStart < 0)
            return true;
        DWORD_PTR cookie = 0;
        // The due time is the sum of both: a run started at 50000000 (5 s) and a sample at
        // 20000000 (2 s) come due at clock time 7 s. If the clock refuses, the sample is consumed
        // at once rather than held for good.
        if (FAILED(clock->AdviseTime(start, sampleStart, pin.DueEvent(), &cookie)))
            return true;
        const Wait woken = WaitFor(pin.DueEvent(), Wait::Due, leftRunning_.Get());
        // The request is withdrawn on each way out, so that no old one is left to set the pin's
        // event after a pause or an abort.
        clock->Unadvise(cookie);
        if (woken == Wait::Abort)
            return false;
        if (woken == Wait::Due)
            return true;
        // Paused again: hold the sample until the next Run.
    }
}

HRESULT XcardDecoder::ReceiveOn(XcardDecoderPin& pin, IMediaSample* sample)
{
    {
        std::lock_guard hold(recordLock_);
        if (RecordOf(pin.Kind()).ended)
            return VFW_E_SAMPLE_REJECTED_EOS;
    }
    // An aborted wait drops the sample without recording it and still answers S_OK, so the sender
    // sees no error from a stop or flush.
    if (!WaitUntilDue(pin, sample))
        return S_OK;
    Consume(pin.Kind(), sample);
    return S_OK;
}

void XcardDecoder::Consume(XcardStreamKind kind, IMediaSample* sample)
{
    BYTE* bytes = nullptr;
    // A sample without readable bytes gets length 0: it is counted and its time kept, but nothing
    // is stored or decoded.
    const long length = SUCCEEDED(sample->GetPointer(&bytes)) ? sample->GetActualDataLength() : 0;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    std::lock_guard hold(recordLock_);
    XcardStreamRecord& record = RecordOf(kind);
    ++record.samples;
    if (timed)
        record.starts.push_back(start);
    // The min keeps the unsigned subtraction from wrapping. With 10 bytes of room left, a sample
    // of 400 adds its first 10.
    const size_t room = kRecordedBytes - std::min(kRecordedBytes, record.firstBytes.size());
    if (bytes && length > 0)
        record.firstBytes.insert(record.firstBytes.end(), bytes, bytes + std::min<size_t>(room, length));
    // A picture the decoder fails on is the stream's fault, not the board's: it is
    // logged and dropped, and the next one decodes.
    if (kind == XcardStreamKind::Video && bytes && length > 0) {
        const HRESULT hr = pictures_.Decode(bytes, length, timed ? start : kNoPacketTime);
        if (FAILED(hr)) {
            char line[80];
            std::snprintf(line, sizeof line, "Xcard decoder: a picture failed to decode (0x%08X)",
                          static_cast<unsigned>(hr));
            SendToMediaLog(line);
        }
    }
    // Wakes WaitForSamples, which tests the count again under the lock.
    recordChanged_.notify_all();
}

// Draining and marking the end happen under one hold of recordLock_, so whoever WaitForEnd wakes
// finds the decoder already drained. The lock is given up before filterLock_ is taken, which keeps
// the order of the two.
HRESULT XcardDecoder::EndOfStreamOn(XcardStreamKind kind)
{
    {
        std::lock_guard hold(recordLock_);
        if (kind == XcardStreamKind::Video)
            pictures_.Drain();
        RecordOf(kind).ended = true;
        recordChanged_.notify_all();
    }
    CriticalSectionLock lock(filterLock_);
    SendCompleteIfDue();
    return S_OK;
}

HRESULT XcardDecoder::BeginFlushOn(XcardStreamKind kind)
{
    // Set before any lock is taken, so a waiting pin is released first. Both pins share abort_, so
    // a flush on one ends the wait of the other too.
    SetEvent(abort_.Get());
    std::lock_guard hold(recordLock_);
    // After a flush the stream can deliver and end again, so its end mark and the sent notice are
    // both withdrawn.
    RecordOf(kind).ended = false;
    completeSent_ = false;
    if (kind == XcardStreamKind::Video)
        pictures_.Reset();
    return S_OK;
}

void XcardDecoder::EndFlushOn(XcardStreamKind kind)
{
    CriticalSectionLock lock(filterLock_);
    // The other pin's waits stay ended while it is still flushing.
    const XcardDecoderPin& other = kind == XcardStreamKind::Video ? audio_ : video_;
    // A stopped filter keeps abort_ set, because clearing it then is left to Pause.
    if (state_ != State_Stopped && !other.IsFlushing())
        ResetEvent(abort_.Get());
}

// Callers hold filterLock_, which keeps state_ steady. A pin that is not connected does not hold
// up the notice, but with neither connected none is sent. completeSent_ limits it to one until
// Stop or a flush clears it.
void XcardDecoder::SendCompleteIfDue()
{
    if (state_ != State_Running)
        return;
    std::lock_guard hold(recordLock_);
    if (completeSent_ || (!video_.IsConnected() && !audio_.IsConnected()))
        return;
    if ((video_.IsConnected() && !RecordOf(XcardStreamKind::Video).ended)
        || (audio_.IsConnected() && !RecordOf(XcardStreamKind::Audio).ended))
        return;
    completeSent_ = true;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT XcardDecoder::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT XcardDecoder::get_AvgTimePerFrame(REFTIME* time)
{
    if (!time)
        return E_POINTER;
    CriticalSectionLock lock(filterLock_);
    const CMediaType& type = video_.CurrentMediaType();
    if (!video_.IsConnected())
        return VFW_E_NOT_CONNECTED;
    REFERENCE_TIME frame = 0;
    // The block's length is tested before the cast. An MPEG-2 format begins with a
    // VIDEOINFOHEADER2, so both share a branch; other formats leave the frame time at 0. The unit
    // is 100 ns: 400000 becomes 0.04 s.
    if ((type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        || ((type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video)
            && type.cbFormat >= sizeof(VIDEOINFOHEADER2)))
        frame = type.formattype == FORMAT_VideoInfo
            ? reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame
            : reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->AvgTimePerFrame;
    *time = static_cast<REFTIME>(frame) / 10000000.0;
    return S_OK;
}

HRESULT XcardDecoder::get_VideoWidth(LONG* width)
{
    // The half not asked for goes to a local, so the null check in GetVideoSize can only fail on
    // the caller's pointer.
    LONG height = 0;
    return GetVideoSize(width, &height);
}

HRESULT XcardDecoder::get_VideoHeight(LONG* height)
{
    LONG width = 0;
    return GetVideoSize(&width, height);
}

HRESULT XcardDecoder::GetVideoSize(LONG* width, LONG* height)
{
    if (!width || !height)
        return E_POINTER;
    if (!video_.IsConnected())
        return VFW_E_NOT_CONNECTED;
    std::lock_guard hold(recordLock_);
    *width = pictures_.Size().width;
    *height = pictures_.Size().height;
    return S_OK;
}

HRESULT XcardDecoder::GetPreferredAspectRatio(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    if (!video_.IsConnected())
        return VFW_E_NOT_CONNECTED;
    std::lock_guard hold(recordLock_);
    *x = pictures_.Size().aspectX;
    *y = pictures_.Size().aspectY;
    return S_OK;
}

// Meant to be called twice: with a null image it gives the bytes needed, then it copies into a
// buffer of at least that size. A buffer that is too small fails with nothing written, and before
// the first picture the answer is E_UNEXPECTED. The size and the copy are taken in separate calls,
// so the image may change between them.
HRESULT XcardDecoder::GetCurrentImage(LONG* bufferSize, LONG* image)
{
    if (!bufferSize)
        return E_POINTER;
    std::lock_guard hold(recordLock_);
    const std::vector<BYTE>& last = pictures_.LastImage();
    if (last.empty())
        return E_UNEXPECTED;
    const LONG needed = static_cast<LONG>(last.size());
    if (!image) {
        *bufferSize = needed;
        return S_OK;
    }
    if (*bufferSize < needed)
        return E_OUTOFMEMORY;
    std::memcpy(image, last.data(), last.size());
    *bufferSize = needed;
    return S_OK;
}

XcardStreamRecord XcardDecoder::Record(XcardStreamKind kind)
{
    std::lock_guard hold(recordLock_);
    return RecordOf(kind);
}

std::vector<BYTE> XcardDecoder::LastImage()
{
    std::lock_guard hold(recordLock_);
    return pictures_.LastImage();
}

int XcardDecoder::PicturesDecoded()
{
    std::lock_guard hold(recordLock_);
    return pictures_.PicturesDecoded();
}

bool XcardDecoder::WaitForEnd(XcardStreamKind kind, std::chrono::milliseconds limit)
{
    std::unique_lock hold(recordLock_);
    // The condition is tested before sleeping, so an end already reached returns true at once;
    // false means that the limit passed first. Stop and a flush clear the mark again.
    return recordChanged_.wait_for(hold, limit, [&] { return RecordOf(kind).ended; });
}

bool XcardDecoder::WaitForSamples(XcardStreamKind kind, int samples, std::chrono::milliseconds limit)
{
    std::unique_lock hold(recordLock_);
    // The count runs from the moment the stream connected; stops and flushes do not set it back.
    return recordChanged_.wait_for(hold, limit, [&] { return RecordOf(kind).samples >= samples; });
}
