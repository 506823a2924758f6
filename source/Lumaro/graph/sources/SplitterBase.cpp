/*
 * Connecting the input builds the output pins, and pausing from the stopped state starts a reader
 * thread that seeks, announces the segment, lets DeliverSegment send packets through RoutePacket
 * and QueuePacket, and then waits for a request. State changes and seeks run under filterLock; the
 * reader thread is steered by requests, the pins' stop codes and runGate_. Stop and ApplyPositions
 * begin the flush before they call the reader thread, because it may be waiting on a full queue
 * and could not answer otherwise.
 */
#include "Lumaro/graph/sources/SplitterBase.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"

#include <algorithm>

namespace {
// AM_SEEKING_CanGetCurrentPos is left out because GetCurrentPosition answers E_NOTIMPL.
constexpr DWORD kSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards
    | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
// A queue is well fed from these counts on; below the low marks delivery threads slow.
constexpr std::size_t kWellFedPackets = 10;
constexpr std::uint64_t kWellFedBytes = 102400;
// The low marks are a third of the well-fed marks, rounded down: 10 / 3 = 3 and 102400 / 3 =
// 34133.
constexpr std::size_t kLowPackets = 3;
constexpr std::uint64_t kLowBytes = 34133;
// Above these sums the delivery threads return to normal priority.
constexpr std::size_t kRestorePackets = 6666;
// The restore marks are two thirds of the class's queue limits, rounded down: 10000 * 2 / 3 = 6666
// and 5242880 * 2 / 3 = 3495253.
constexpr std::uint64_t kRestoreBytes = 3495253;
}

SplitterInputPin::SplitterInputPin(SplitterBase& filter, CriticalSection& lock)
        : CBasePin(filter, lock, L"Input", PINDIR_INPUT),
          splitter_(filter)
{}

HRESULT SplitterInputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // This reader is only a probe and is released on return; CompleteConnect asks the peer again
    // for the one it keeps.
    ComPtr<IAsyncReader> reader;
    if (FAILED(pin->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()))) || !reader)
        return E_NOINTERFACE;
    return S_OK;
}

HRESULT SplitterInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = CBasePin::CompleteConnect(receivePin);
    if (FAILED(hr))
        return hr;
    reader_ = nullptr;
    receivePin->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader_.GetAddressOf()));
    PIN_INFO info{};
    // QueryPinInfo hands out a counted reference to the filter, so pFilter must be released
    // whether or not it offers IDownloadControl.
    if (SUCCEEDED(receivePin->QueryPinInfo(&info)) && info.pFilter) {
        ComPtr<IDownloadControl> control;
        if (SUCCEEDED(
                info.pFilter->QueryInterface(IDownloadControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()))))
            download_ = control;
        info.pFilter->Release();
    }
    if (!reader_)
        return E_NOINTERFACE;
    // Pins of an earlier file go first, so that stream numbers in pinMap_ refer to the new file
    // only.
    hr = splitter_.RemoveOutputPins();
    if (FAILED(hr))
        return hr;
    return splitter_.CreateOutputPins(reader_.Get());
}

HRESULT SplitterInputPin::BreakConnect()
{
    HRESULT hr = CBasePin::BreakConnect();
    if (FAILED(hr))
        return hr;
    hr = splitter_.RemoveOutputPins();
    reader_ = nullptr;
    download_ = nullptr;
    return hr;
}

SplitterBase::SplitterBase(const CLSID& classId)
        : WithInterfaces(classId, filterLock),
          input_(*this, filterLock),
          runGate_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

SplitterBase::~SplitterBase()
{
    EndReaderThread();
}

void SplitterBase::EndReaderThread()
{
    // CallWorker returns only when the thread has replied, and Close then waits for it to exit.
    // The pins should be flushing or stopped by then if the thread may be waiting in QueuePacket.
    if (reader_.ThreadExists()) {
        reader_.CallWorker(kRequestEnd);
        reader_.Close();
    }
}

int SplitterBase::GetPinCount()
{
    CriticalSectionLock lock(filterLock);
    return static_cast<int>(outputs_.size()) + 1;
}

CBasePin* SplitterBase::GetPin(int index)
{
    CriticalSectionLock lock(filterLock);
    const int count = static_cast<int>(outputs_.size());
    // With two output pins, indexes 0 and 1 are the outputs, 2 is the input, and anything else
    // gives null.
    if (index >= 0 && index < count)
        return outputs_[static_cast<std::size_t>(index)].get();
    return index == count ? &input_ : nullptr;
}

HRESULT SplitterBase::Stop()
{
    CriticalSectionLock lock(filterLock);
    flushing_ = true;
    // The flush sets each pin's stop code to S_FALSE, which releases a reader thread waiting in
    // QueuePacket so that it can reach the end request.
    for (auto& pin : outputs_)
        pin->DeliverBeginFlush();
    EndReaderThread();
    // This must come before CBaseFilter::Stop, which deactivates the pins and so ends their
    // delivery threads: DeliverEndFlush does nothing for a pin without a thread.
    for (auto& pin : outputs_)
        pin->DeliverEndFlush();
    flushing_ = false;
    SetEvent(runGate_.Get());
    const HRESULT hr = CBaseFilter::Stop();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT SplitterBase::Pause()
{
    CriticalSectionLock lock(filterLock);
    const bool wasStopped = IsStopped();
    const HRESULT hr = CBaseFilter::Pause();
    // The base Pause has activated the pins by now, so their delivery threads exist before packets
    // arrive. Pausing from running keeps the reader thread that is already there.
    if (SUCCEEDED(hr) && wasStopped)
        reader_.Create();
    return hr;
}

HRESULT SplitterBase::Run(REFERENCE_TIME start)
{
    CriticalSectionLock lock(filterLock);
    return CBaseFilter::Run(start);
}

// Runs one segment per pass of the outer loop. It must not wait for filterLock, since Stop and
// ApplyPositions hold that lock while they wait for this thread's reply.
DWORD SplitterBase::ReaderThreadProc()
{
    // Without a parsed file there is nothing to read, but requests still need replies or
    // CallWorker would block for good.
    if (!IsReady()) {
        for (;;) {
            const DWORD request = reader_.GetRequest();
            reader_.Reply(0);
            if (request == kRequestEnd)
                return 0;
        }
    }
    // No seek opens the gate for the first segment, so the thread opens it itself.
    SetEvent(runGate_.Get());
    flushing_ = false;
    bool serving = false;
    for (;;) {
        priorityMark_ = 0;
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        segmentStart_ = pendingStart_;
        stopPosition_ = pendingStop_;
        SeekTo(segmentStart_);
        // The reply to a restart is given only here, after the new positions are taken and the
        // parser has moved. The first pass answers no request and must not reply.
        if (serving)
            reader_.Reply(0);
        serving = true;
        // After a restart this holds the new segment back until ApplyPositions has ended the
        // flush; a pin that is still flushing refuses DeliverNewSegment.
        WaitForSingleObject(runGate_.Get(), INFINITE);
        // The list is rebuilt for each segment, so a pin that RoutePacket dropped after a failure
        // gets another chance after a seek.
        activePins_.clear();
        for (auto& pin : outputs_) {
            if (flushing_)
                break;
            if (pin->IsConnected()) {
                activePins_.push_back(pin.get());
                pin->DeliverNewSegment(segmentStart_, stopPosition_, rate_);
            }
        }
        // When DeliverSegment returns false it is called again, and the first packet of each
        // stream is marked as a discontinuity once more.
        do {
            startedStreams_.clear();
        } while (!DeliverSegment());
        for (SplitterOutputPin* pin : activePins_) {
            if (ReaderRequestPending())
                break;
            // A null packet stands for the end of the stream and is delivered after all packets
            // queued before it. With a request pending it is left out, as a flush would discard
            // it.
            QueuePacket(*pin, nullptr);
        }
        // Blocks until a seek or the end. A restart request stays unanswered here and is replied
        // to at the top of the next pass.
        const DWORD request = reader_.GetRequest();
        if (request == kRequestEnd) {
            reader_.Reply(0);
            return 0;
        }
    }
}

bool SplitterBase::ReaderRequestPending()
{
    // CheckRequest only looks: the request stays pending for GetRequest to fetch.
    DWORD request = 0;
    return reader_.CheckRequest(&request);
}

HRESULT SplitterBase::AddOutputPin(DWORD stream, std::unique_ptr<SplitterOutputPin> pin)
{
    if (!pin)
        return E_INVALIDARG;
    std::lock_guard lock(pinMapLock_);
    // pinMap_ holds plain pointers for lookup, while outputs_ owns the pins. Adding a stream
    // number twice redirects the lookup to the newer pin.
    pinMap_[stream] = pin.get();
    outputs_.push_back(std::move(pin));
    return S_OK;
}

SplitterOutputPin* SplitterBase::FindOutputPin(DWORD stream)
{
    std::lock_guard lock(pinMapLock_);
    const auto found = pinMap_.find(stream);
    return found == pinMap_.end() ? nullptr : found->second;
}

HRESULT SplitterBase::RoutePacket(std::unique_ptr<MediaPacket> packet)
{
    if (!packet)
        return E_POINTER;
    SplitterOutputPin* pin = FindOutputPin(packet->stream);
    const auto active = std::find(activePins_.begin(), activePins_.end(), pin);
    if (!pin || !pin->IsConnected() || active == activePins_.end())
        return S_FALSE;
    if (packet->HasTime()) {
        // The position is kept in file time, so it is stored before the subtraction. With a
        // segment start of 30 s, a packet at 35 s sets the position to 35 s and leaves with start
        // 5 s; one at 28 s leaves with -2 s, which DeliverPacket marks as preroll.
        currentPosition_ = packet->start;
        packet->start -= segmentStart_;
        if (packet->stop != MediaPacket::kNoTime)
            packet->stop -= segmentStart_;
    }
    const DWORD stream = packet->stream;
    const bool started = std::find(startedStreams_.begin(), startedStreams_.end(), stream) != startedStreams_.end();
    if (!started)
        packet->discontinuity = TRUE;
    // Read now, because the move below gives the packet away.
    const bool discontinuity = packet->discontinuity;
    const HRESULT hr = QueuePacket(*pin, std::move(packet));
    if (FAILED(hr)) {
        // One failed pin does not end the reading: the other streams play on, and the failure is
        // passed up only when this was the last active pin.
        activePins_.erase(std::find(activePins_.begin(), activePins_.end(), pin));
        return activePins_.empty() ? hr : S_OK;
    }
    if (discontinuity && !started)
        startedStreams_.push_back(stream);
    return S_OK;
}

// Waits in steps of 1 ms until the throttle allows another packet, then appends it. The size is
// tested before the append, so a queue may pass kMaxPinBytes by one packet.
HRESULT SplitterBase::QueuePacket(SplitterOutputPin& pin, std::unique_ptr<MediaPacket> packet)
{
    if (!pin.DeliveryRunning())
        return S_FALSE;
    // A flush or a failed delivery changes the stop code and so ends the wait; the packet is then
    // dropped and the code returned.
    while (pin.StopCode() == S_OK) {
        std::size_t packets = 0;
        std::uint64_t bytes = 0;
        pin.QueueState(&packets, &bytes);
        if (ShouldKeepReading() && bytes <= kMaxPinBytes)
            break;
        Sleep(1);
    }
    const HRESULT stopCode = pin.StopCode();
    if (stopCode != S_OK)
        return stopCode;
    pin.Append(std::move(packet));
    return S_OK;
}

// The first active pin that is neither sparse nor well fed decides: reading goes on whatever the
// sums say, so that a full stream cannot starve another. Both marks count, so 10 packets of 5,000
// bytes each (50,000 in all) are not well fed.
bool SplitterBase::ShouldKeepReading()
{
    std::size_t packetSum = 0;
    std::uint64_t byteSum = 0;
    for (SplitterOutputPin* pin : activePins_) {
        std::size_t packets = 0;
        std::uint64_t bytes = 0;
        pin->QueueState(&packets, &bytes);
        if (pin->IsSparse() || (packets >= kWellFedPackets && bytes >= kWellFedBytes)) {
            packetSum += packets;
            byteSum += bytes;
            continue;
        }
        if (priorityMark_ == -1)
            return true;
        // Between the low and the well-fed marks the priorities stay as they are, which keeps them
        // from flipping back and forth.
        if (packets >= kLowPackets && bytes >= kLowBytes)
            return true;
        SetDeliveryPriorities(THREAD_PRIORITY_BELOW_NORMAL);
        priorityMark_ = -1;
        return true;
    }
    // Reached only when no active queue is short. Two queues of 4,000 packets and 2,000,000 bytes
    // each sum to 8,000 packets, above 6,666, so normal priority returns; both sums are still
    // under the limits, so reading continues.
    if (priorityMark_ != 0 && (packetSum > kRestorePackets || byteSum > kRestoreBytes)) {
        SetDeliveryPriorities(THREAD_PRIORITY_NORMAL);
        priorityMark_ = 0;
    }
    return packetSum < kMaxQueuedPackets && byteSum < kMaxQueuedBytes;
}

void SplitterBase::SetDeliveryPriorities(int priority)
{
    for (auto& pin : outputs_)
        pin->SetDeliveryPriority(priority);
}

HRESULT SplitterBase::ApplyPositions(const void* caller, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                     DWORD stopFlags)
{
    CriticalSectionLock lock(filterLock);
    const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((!current && !stop) || (currentMode == AM_SEEKING_NoPositioning && stopMode == AM_SEEKING_NoPositioning))
        return S_OK;
    // A position that is not given keeps its present value. An incremental stop counts from the
    // new start: a start of 20 s with an increment of 5 s stops at 25 s.
    REFERENCE_TIME newCurrent = currentPosition_;
    REFERENCE_TIME newStop = stopPosition_;
    if (current) {
        if (currentMode == AM_SEEKING_AbsolutePositioning)
            newCurrent = *current;
        else if (currentMode != AM_SEEKING_NoPositioning)
            newCurrent = currentPosition_ + *current;
    }
    if (stop) {
        if (stopMode == AM_SEEKING_AbsolutePositioning)
            newStop = *stop;
        else if (stopMode == AM_SEEKING_RelativePositioning)
            newStop = stopPosition_ + *stop;
        else if (stopMode == AM_SEEKING_IncrementalPositioning)
            newStop = newCurrent + *stop;
    }
    if (newCurrent == currentPosition_ && newStop == stopPosition_)
        return S_OK;
    if (!CanSeek(newCurrent, newStop))
        return E_FAIL;
    // With two output pins, the first one's call seeks and the second one's equal call is only
    // noted. The same pair from a caller already in the list is a new wish and seeks again.
    if (newCurrent == lastSeekCurrent_ && newStop == lastSeekStop_
        && std::find(lastSeekCallers_.begin(), lastSeekCallers_.end(), caller) == lastSeekCallers_.end()) {
        lastSeekCallers_.push_back(caller);
        return S_OK;
    }
    lastSeekCurrent_ = newCurrent;
    lastSeekStop_ = newStop;
    lastSeekCallers_.assign(1, caller);
    currentPosition_ = newCurrent;
    // The pending pair is set before the request, because the reader thread copies it on restart.
    // Without a thread it waits there for the next Pause.
    pendingStart_ = newCurrent;
    pendingStop_ = newStop;
    stopPosition_ = newStop;
    if (reader_.ThreadExists()) {
        flushing_ = true;
        for (auto& pin : outputs_)
            pin->DeliverBeginFlush();
        // Returns once the parser stands at the new start. Only then does the flush end and the
        // gate open, so no packet of the old segment follows the flush.
        reader_.CallWorker(kRequestRestart);
        for (auto& pin : outputs_)
            pin->DeliverEndFlush();
        flushing_ = false;
        SetEvent(runGate_.Get());
    }
    return S_OK;
}

HRESULT SplitterBase::RemoveOutputPins()
{
    duration_ = 0;
    retired_.clear();
    CriticalSectionLock lock(filterLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    for (auto& pin : outputs_) {
        if (IPin* peer = pin->GetConnected()) {
            // Disconnect acts on one side only, so both ends are told.
            peer->Disconnect();
            pin->Disconnect();
        }
        // Removed pins stay alive in retired_ until the next call, so a pointer to one does not
        // dangle at once.
        retired_.push_back(std::move(pin));
    }
    outputs_.clear();
    std::lock_guard mapLock(pinMapLock_);
    pinMap_.clear();
    return S_OK;
}

void SplitterBase::SetDuration(REFERENCE_TIME duration)
{
    duration_ = duration;
    stopPosition_ = duration;
    // pendingStop_ is what the reader thread copies into stopPosition_, so both must hold the end
    // for a file played without a seek.
    pendingStop_ = duration;
}

HRESULT SplitterBase::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    *capabilities = kSeekingCapabilities;
    return S_OK;
}

HRESULT SplitterBase::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    if (*capabilities == 0)
        return S_OK;
    if ((*capabilities & kSeekingCapabilities) == 0)
        return E_FAIL;
    return *capabilities == kSeekingCapabilities ? S_OK : S_FALSE;
}

HRESULT SplitterBase::IsFormatSupported(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT SplitterBase::QueryPreferredFormat(GUID* format)
{
    return GetTimeFormat(format);
}

HRESULT SplitterBase::GetTimeFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT SplitterBase::IsUsingTimeFormat(const GUID* format)
{
    return IsFormatSupported(format);
}

HRESULT SplitterBase::SetTimeFormat(const GUID* format)
{
    // S_FALSE would pass a SUCCEEDED test, so the answer is compared with S_OK itself.
    return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
}

HRESULT SplitterBase::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    CriticalSectionLock lock(filterLock);
    *duration = duration_;
    return S_OK;
}

HRESULT SplitterBase::GetStopPosition(LONGLONG* stop)
{
    return GetDuration(stop);
}

HRESULT SplitterBase::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    // The filter counts as a caller of its own, distinct from its output pins, when repeats are
    // absorbed.
    return ApplyPositions(this, current, currentFlags, stop, stopFlags);
}

HRESULT SplitterBase::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    CriticalSectionLock lock(filterLock);
    if (current)
        *current = currentPosition_;
    if (stop)
        *stop = stopPosition_;
    return S_OK;
}

HRESULT SplitterBase::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (earliest)
        *earliest = 0;
    return latest ? GetDuration(latest) : S_OK;
}

HRESULT SplitterBase::SetRate(double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0))
        return E_INVALIDARG;
    rate_ = rate;
    return S_OK;
}

HRESULT SplitterBase::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    *rate = rate_;
    return S_OK;
}

HRESULT SplitterBase::GetPreroll(LONGLONG* preroll)
{
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

HRESULT SplitterBase::QueryProgress(LONGLONG* total, LONGLONG* current)
{
    if (!total || !current)
        return E_POINTER;
    *total = 100;
    *current = 100;
    return S_OK;
}
