/*
 * Streams a program-stream file that may still be growing, and turns seek times into byte
 * positions. Open installs and measures the file; the streaming thread then loops in
 * DoBufferProcessingLoop, where Fill reads at position_ and moves it on. A seek enters through
 * ChangeStart, which stops the thread, lets Reposition choose a new position_ and restarts it.
 * seekingSection_ guards the times and pinLock_ the read state; where both are held, the seeking
 * lock is taken first. Fill uses file_ outside the pin lock while it waits, so Open belongs before
 * streaming starts.
 */
#include "Lumaro/graph/xcard/GrowingFileStream.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/kernel/Time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {
constexpr REFERENCE_TIME kUnknownDuration = 0x00007FFFFFFFFFFF;
constexpr DWORD kGrowingStreamCapabilities = 0x3F;
constexpr LONG kBufferCount = 4;
constexpr LONG kSmallBuffer = 1024;
constexpr LONG kLargeBuffer = 32768;
// At the default interval of 50 ms these limits come to about 10 seconds, or 20 while the file is
// empty.
constexpr int kMaxPolls = 200;
constexpr int kMaxPollsWhileEmpty = 400;
// Half a second in 100 ns units.
constexpr REFERENCE_TIME kCloseEnough = 5000000;
constexpr int kExaminedBeforeGivingIn = 16;
constexpr int kMaxProbedStamps = 32;
constexpr LONGLONG kVideoProbe = 65536;
constexpr LONGLONG kAudioProbe = 1024;
constexpr LONGLONG kVideoStepBack = 131072;
constexpr LONGLONG kAudioStepBack = 2048;

// One end of the search interval in ProbeForTime: a byte position and the raw stamp time assumed
// or found there, not yet reduced by firstPts_.
struct Bracket {
    LONGLONG position;
    REFERENCE_TIME time;
};
}

GrowingFileStream::GrowingFileStream(HRESULT* hr, CSource& filter, bool indexed, const wchar_t* name)
        : CSourceStream(filter, name),
          CSourceSeeking(seekingSection_),
          indexed_(indexed)
{
    // Open replaces these only for an indexed, growing file; otherwise this value remains the
    // reported duration.
    duration_ = stop_ = kUnknownDuration;
    capabilities_ = kGrowingStreamCapabilities;
    if (hr)
        *hr = S_OK;
}

// The seeking interface comes from the second base, so it is cast here; its references still count
// on the one counter in CSourceStream.
HRESULT GrowingFileStream::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return CSourceStream::QueryInterface(riid, object);
}

void GrowingFileStream::Open(std::unique_ptr<PesByteSource> file, bool audioOnly, bool growing)
{
    CriticalSectionLock seeking(seekingSection_);
    CriticalSectionLock lock(pinLock_);
    file_ = std::move(file);
    audioOnly_ = audioOnly;
    growing_ = growing;
    discontinuity_ = true;
    position_ = 0;
    if (indexed_ && growing_) {
        lastSize_ = file_->Size();
        const FirstPtsScan first = ScanFirstPts(*file_, 0);
        firstPts_ = first.pts ? PtsToReferenceTime(*first.pts) : 0;
        noVideoAtStart_ = !first.sawVideo;
        noAudioAtStart_ = !first.sawAudio;
        const std::optional<std::int64_t> last = FindLastPts(*file_, first.sawVideo);
        // With a first stamp at 10 s and a last one at 70 s the duration is 60 s. If no last stamp
        // is found it is 0.
        duration_ = stop_ = last ? PtsToReferenceTime(*last) - firstPts_ : 0;
    } else if (!indexed_) {
        // A complete file cannot grow: its parameters are read without waiting.
        GrowthWait wait{std::chrono::milliseconds(20), growing_ ? 500 : 0, [this] { return abortWait_.load(); }};
        parameters_ = ReadStreamParameters(*file_, wait);
    }
}

StreamParameters GrowingFileStream::Parameters()
{
    CriticalSectionLock lock(pinLock_);
    return parameters_;
}

bool GrowingFileStream::NoVideoAtStart()
{
    CriticalSectionLock lock(pinLock_);
    return noVideoAtStart_;
}

bool GrowingFileStream::NoAudioAtStart()
{
    CriticalSectionLock lock(pinLock_);
    return noAudioAtStart_;
}

ULONGLONG GrowingFileStream::ReadPosition()
{
    CriticalSectionLock lock(pinLock_);
    return position_;
}

HRESULT GrowingFileStream::CheckMediaType(const CMediaType* type)
{
    return type ? S_OK : E_POINTER;
}

HRESULT GrowingFileStream::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    CMediaType offered(MEDIATYPE_Stream);
    offered.SetSubtype(MEDIASUBTYPE_MPEG2_PROGRAM);
    *type = offered;
    return S_OK;
}

HRESULT GrowingFileStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Fill takes its read size from the sample, so this choice also sets how far a growing file
    // must extend past the read position before a sample goes out.
    return RequestFixedBuffers(allocator, request, kBufferCount, audioOnly_ && !growing_ ? kSmallBuffer : kLargeBuffer);
}

HRESULT GrowingFileStream::OnThreadStartPlay()
{
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
    {
        // The values are copied and the lock released before the call downstream, which may block.
        CriticalSectionLock seeking(seekingSection_);
        start = start_;
        stop = stop_;
        rate = rate_;
    }
    {
        CriticalSectionLock lock(pinLock_);
        discontinuity_ = true;
    }
    return DeliverNewSegment(start, stop, rate);
}

// Each entry announces a new segment, then alternates between commands and samples. End of data
// and errors both send end-of-stream, and an error also notifies the filter. When downstream does
// not take a sample, the loop just ends, without end-of-stream.
HRESULT GrowingFileStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    for (;;) {
        DWORD command = 0;
        if (CheckRequest(&command)) {
            if (command == CMD_STOP)
                return S_FALSE; // left pending for the thread's command loop
            Reply(command == CMD_RUN || command == CMD_PAUSE ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
            continue;
        }
        ComPtr<IMediaSample> sample;
        if (FAILED(GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0))) {
            // Retries rather than ending, so that a command arriving meanwhile is still seen at
            // the top of the loop.
            Sleep(1);
            continue;
        }
        bool commanded = false;
        const HRESULT hr = Fill(sample.Get(), &commanded);
        if (commanded)
            continue; // the buffer goes; the command is answered above
        if (hr != S_OK) {
            // Gives the unused buffer back before end-of-stream goes downstream.
            sample = nullptr;
            DeliverEndOfStream();
            if (hr == S_FALSE)
                return S_OK;
            filter_.NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        if (Deliver(sample.Get()) != S_OK)
            return S_OK;
    }
}

// Works in three steps: note the position, wait until a growing file covers a whole sample from
// there, then read under the pin lock. At position 100,000 with a 32,768-byte sample the wait
// lasts until the size reaches 132,768.
HRESULT GrowingFileStream::Fill(IMediaSample* sample, bool* commanded)
{
    const LONGLONG wanted = sample->GetSize();
    if (wanted <= 0)
        return S_OK;
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    for (;;) {
        ULONGLONG position;
        {
            CriticalSectionLock lock(pinLock_);
            position = position_;
        }
        // Waits without the pin lock, so that a seek is never held up by it.
        LONGLONG size = file_->Size();
        for (int polls = 0; growing_ && size < static_cast<LONGLONG>(position) + wanted; ++polls) {
            DWORD command = 0;
            if (CheckRequest(&command)) {
                *commanded = true;
                return S_OK;
            }
            // An abort or a time-out looks like the end of the data, so a recording that stalls
            // too long ends the stream normally.
            if (abortWait_ || polls > (size == 0 ? kMaxPollsWhileEmpty : kMaxPolls))
                return S_FALSE;
            std::this_thread::sleep_for(pollInterval_.load());
            size = file_->Size();
        }
        CriticalSectionLock lock(pinLock_);
        // A seek moved the position during the wait, so the size check no longer applies and the
        // wait starts over for the new position.
        if (position_ != position)
            continue;
        if (static_cast<LONGLONG>(position) >= size)
            return S_FALSE;
        // A complete file delivers its tail as it is; a growing one fills whole samples.
        const LONGLONG count = growing_ ? wanted : std::min(wanted, size - static_cast<LONGLONG>(position));
        const LONGLONG read = file_->ReadAt(static_cast<LONGLONG>(position), buffer, count);
        if (read < 0)
            return E_FAIL;
        position_ += static_cast<ULONGLONG>(read);
        std::memset(buffer + read, 0, static_cast<std::size_t>(count - read));
        sample->SetActualDataLength(static_cast<LONG>(count));
        REFERENCE_TIME zero = 0;
        REFERENCE_TIME zeroStop = 0;
        sample->SetTime(&zero, &zeroStop);
        sample->SetSyncPoint(TRUE);
        // Marks just the first sample after Open, a thread start or a seek.
        if (discontinuity_) {
            sample->SetDiscontinuity(TRUE);
            discontinuity_ = false;
        }
        return S_OK;
    }
}

// Scans only when the size differs from the last one seen. lastSize_ is stored before the scan, so
// a scan without a stamp is not repeated until the size changes again, and the earlier duration
// stays.
void GrowingFileStream::UpdateDuration()
{
    if (!indexed_ || !growing_ || !file_)
        return;
    const LONGLONG size = file_->Size();
    if (size == lastSize_)
        return;
    lastSize_ = size;
    bool preferVideo;
    {
        CriticalSectionLock lock(pinLock_);
        // Prefers the same kind of stream as the measurement in Open, so the durations stay
        // comparable.
        preferVideo = !noVideoAtStart_;
    }
    if (const std::optional<std::int64_t> last = FindLastPts(*file_, preferVideo))
        duration_ = stop_ = PtsToReferenceTime(*last) - firstPts_;
}

HRESULT GrowingFileStream::GetDuration(LONGLONG* duration)
{
    CriticalSectionLock seeking(seekingSection_);
    UpdateDuration();
    return CSourceSeeking::GetDuration(duration);
}

HRESULT GrowingFileStream::GetStopPosition(LONGLONG* stop)
{
    CriticalSectionLock seeking(seekingSection_);
    UpdateDuration();
    return CSourceSeeking::GetStopPosition(stop);
}

HRESULT GrowingFileStream::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    CriticalSectionLock seeking(seekingSection_);
    UpdateDuration();
    return CSourceSeeking::GetPositions(current, stop);
}

HRESULT GrowingFileStream::ChangeStart()
{
    REFERENCE_TIME start;
    {
        // The lock is released here because the thread takes it in OnThreadStartPlay; holding it
        // across CallWorker could leave both waiting for each other.
        CriticalSectionLock seeking(seekingSection_);
        start = start_;
    }
    if (start < 0)
        return E_INVALIDARG;
    if (!ThreadExists()) {
        Reposition(start);
        return S_OK;
    }
    // Flush first: it frees the thread from a wait downstream.
    DeliverBeginFlush();
    CallWorker(CMD_STOP);
    DeliverEndFlush();
    // Runs between the stop and run commands, so no sample is read from the old position after the
    // flush.
    Reposition(start);
    CallWorker(CMD_RUN);
    return S_OK;
}

bool GrowingFileStream::GraphPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop)
{
    FILTER_INFO info{};
    if (FAILED(filter_.QueryFilterInfo(&info)) || !info.pGraph)
        return false;
    ComPtr<IFilterGraph> graph;
    // QueryFilterInfo hands over a counted reference; Attach adopts it without adding another, and
    // the pointer releases it.
    graph.Attach(info.pGraph);
    ComPtr<IMediaSeeking> seeking;
    if (FAILED(graph->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf()))))
        return false;
    // Asks for 100 ns units, the unit of the times these positions are compared with.
    seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    return SUCCEEDED(seeking->GetPositions(current, stop));
}

// Converts a start time counted from the beginning of the file into the time of its stamps: with a
// first stamp at 10 s, a start of 20 s looks for 30 s. A start at or before 0 needs no search.
void GrowingFileStream::Reposition(REFERENCE_TIME start)
{
    REFERENCE_TIME graphCurrent = 0;
    REFERENCE_TIME graphStop = 0;
    if (!GraphPositions(&graphCurrent, &graphStop)) {
        CriticalSectionLock seeking(seekingSection_);
        graphStop = duration_;
    }
    CriticalSectionLock lock(pinLock_);
    discontinuity_ = true;
    const REFERENCE_TIME target = start + firstPts_;
    if (!file_ || target <= firstPts_) {
        position_ = 0;
        return;
    }
    // The search reads position_ as the old read position for its first estimate, so it must not
    // be reset beforehand.
    position_ = static_cast<ULONGLONG>(ProbeForTime(target, graphCurrent, graphStop));
}

// Searches by interpolation and needs the pin lock held. It guesses a position, scans a block for
// stamps, narrows the bracket around the target and guesses again, until it returns to its best
// stamp or reaches a limit. The result is a packet's position where one settles the search, else a
// block position or the file's size.
LONGLONG GrowingFileStream::ProbeForTime(REFERENCE_TIME target, REFERENCE_TIME graphCurrent, REFERENCE_TIME graphStop)
{
    const LONGLONG probe = audioOnly_ ? kAudioProbe : kVideoProbe;
    const LONGLONG stepBack = audioOnly_ ? kAudioStepBack : kVideoStepBack;
    const LONGLONG size = file_->Size();
    // Assumes an even byte rate up to the current position: a target of 30 s, with the graph at 60
    // s and byte 60,000,000, gives 30,000,000. A graph position of 0 makes the quotient
    // non-finite, and the search then starts at 0.
    const double estimate =
        static_cast<double>(target - firstPts_) / static_cast<double>(graphCurrent) * static_cast<double>(position_);
    LONGLONG position = std::isfinite(estimate) ? static_cast<LONGLONG>(estimate) : 0;
    position = std::clamp<LONGLONG>(position - stepBack, 0, std::max<LONGLONG>(size - probe, 0));

    // Rough bounds to begin with: the positions span the whole file and the times come from the
    // graph. Stamps found on the way replace them.
    Bracket lower{0, 0};
    Bracket upper{size, graphCurrent + firstPts_};
    if (target > graphCurrent + firstPts_) {
        lower.time = graphCurrent + firstPts_;
        upper.time = graphStop + firstPts_;
    }
    REFERENCE_TIME smallest = std::numeric_limits<REFERENCE_TIME>::max();
    int examined = 0;
    bool upperRepeated = false;
    LONGLONG passStart = position;
    bool foundInPass = false;
    std::vector<BYTE> block(static_cast<std::size_t>(probe));
    const PesScanOptions wanted{.video = !audioOnly_, .audio = audioOnly_};
    for (;;) {
        if (position + probe > file_->Size()) {
            // No stamp was found up to the end, so the pass restarts further back. From 300,000 a
            // video search tries 168,928, then 37,856, then 0, after which it gives up.
            if (!foundInPass && passStart != 0) {
                position = passStart = std::max<LONGLONG>(passStart - stepBack, 0);
                continue;
            }
            return file_->Size(); // the live edge of a growing file
        }
        const LONGLONG read = file_->ReadAt(position, block.data(), probe);
        if (read <= 0)
            return position;
        bool found = false;
        std::optional<LONGLONG> settled;
        std::optional<LONGLONG> next;
        ScanPesHeaders(
            std::span<const BYTE>(block.data(), static_cast<std::size_t>(read)), wanted, [&](const PesHeader& header) {
                if (!header.pts)
                    return true;
                found = foundInPass = true;
                ++examined;
                const REFERENCE_TIME time = PtsToReferenceTime(*header.pts);
                const LONGLONG packet = position + static_cast<LONGLONG>(header.position);
                const REFERENCE_TIME distance = std::llabs(time - target);
                // A repeated smallest distance means the search is back at its best stamp or one
                // equally near. It is accepted within half a second, or at any distance after 16
                // stamps. The test precedes the update of smallest, so a new minimum does not
                // settle the search by itself.
                if (distance == smallest && (distance <= kCloseEnough || examined > kExaminedBeforeGivingIn)) {
                    settled = packet;
                    return false;
                }
                smallest = std::min(smallest, distance);
                if (time < target) {
                    lower = {packet, time};
                    return true;
                }
                // The upper packet has come up again. The first time, the scan resumes just past
                // the start of the lower packet to look for a nearer stamp between them; the
                // second time, the upper packet is the answer.
                if (packet == upper.position) {
                    if (upperRepeated) {
                        settled = packet;
                        return false;
                    }
                    upperRepeated = true;
                    next = lower.position + 4;
                    return false;
                }
                upper = {packet, time};
                return true;
            });
        if (settled)
            return *settled;
        if (examined > kMaxProbedStamps)
            return position;
        // Needs a stamp from this block and a positive time span, which also rules out division by
        // zero. From 1,000,000 at 10 s to 3,000,000 at 20 s, a target of 15 s gives 2,000,000.
        if (!next && found && upper.time > lower.time) {
            const double interpolated = static_cast<double>(lower.position)
                + static_cast<double>(upper.position - lower.position) * static_cast<double>(target - lower.time)
                    / static_cast<double>(upper.time - lower.time);
            // The guess leaves the bracket when the target lies past the upper time or the two
            // ends are out of file order. If the ends are less than half a second apart, the upper
            // one is close enough.
            const bool outside = interpolated < static_cast<double>(lower.position)
                || interpolated > static_cast<double>(upper.position);
            if (outside && upper.time - lower.time < kCloseEnough)
                return upper.position;
            next = static_cast<LONGLONG>(interpolated);
        }
        // A probe that moves nowhere goes on with the next block.
        if (!next || *next == position)
            next = position + probe;
        position = std::max<LONGLONG>(*next, 0);
    }
}
