#pragma once
// The common body of the system's demultiplexing filters. The input pin "Input" pulls
// the file through the upstream pin's IAsyncReader; when it connects, the flavour
// parses the header and makes one output pin per stream. When paused, a reader thread
// cuts the file into packets (`DeliverSegment`) and routes each to the queue of its
// stream's pin, whose delivery thread pushes it downstream.
//
// Times: a packet's times are made relative to the segment start when routed and
// divided by the rate when delivered. Seeking: the graph calls SetPositions on every
// output pin; only the first call with a new pair seeks (flush, restart the reader at
// the new start), a repeat from another caller is absorbed.
//
// Throttle: reading pauses while every active queue is well fed and together they hold
// kMaxQueuedPackets packets or kMaxQueuedBytes bytes, or while one queue holds more than
// kMaxPinBytes; while some queue runs low, the delivery threads run below normal.
#include "Lumaro/graph/sources/DownloadControl.h"
#include "Lumaro/graph/sources/MediaPacket.h"
#include "Lumaro/graph/sources/SplitterOutputPin.h"
#include "platform/dshow/core/AMThread.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SplitterBase;

class SplitterInputPin : public CBasePin {
public:
    SplitterInputPin(SplitterBase& filter, CriticalSection& lock);

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    // E_NOINTERFACE unless the peer offers IAsyncReader.
    HRESULT CheckConnect(IPin* pin) override;
    // Keeps the peer's reader (and its filter's IDownloadControl) and makes the output pins.
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override { return S_OK; }
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    IAsyncReader* Reader() const { return reader_.Get(); }
    IDownloadControl* DownloadControl() const { return download_.Get(); }

private:
    SplitterBase& splitter_;
    ComPtr<IAsyncReader> reader_;
    ComPtr<IDownloadControl> download_;
};

// The filter's lock, made before the filter base that is handed it.
struct SplitterLockHolder {
    CriticalSection filterLock;
};

class SplitterBase : private SplitterLockHolder, public WithInterfaces<CBaseFilter, IMediaSeeking, IAMOpenProgress> {
public:
    static constexpr std::size_t kMaxQueuedPackets = 10000;
    static constexpr std::uint64_t kMaxQueuedBytes = 5242880;
    static constexpr std::uint64_t kMaxPinBytes = 524288000;

    explicit SplitterBase(const CLSID& classId);
    ~SplitterBase() override;

    // The output pins in order, then the input pin.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // IMediaSeeking, in media time.
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    HRESULT QueryProgress(LONGLONG* total, LONGLONG* current) override;
    HRESULT AbortOperation() override { return S_OK; }

    // Removes every output pin (disconnecting it first); VFW_E_NOT_STOPPED unless stopped.
    HRESULT RemoveOutputPins();
    // Parses the file's header and adds the output pins; fails when none could be made.
    virtual HRESULT CreateOutputPins(IAsyncReader* reader) = 0;
    virtual bool CanSeek(REFERENCE_TIME, REFERENCE_TIME) { return true; }
    // Whether a parsed file is present.
    virtual bool IsReady() = 0;
    // Positions the parser at the first data for the start time.
    virtual void SeekTo(REFERENCE_TIME start) = 0;
    // Reads and routes packets until the file ends or a request is pending; true when
    // finished.
    virtual bool DeliverSegment() = 0;
    virtual HRESULT ApplyPositions(const void* caller, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                   DWORD stopFlags);

    // The pin takes the stream's packets. E_INVALIDARG for a null pin.
    HRESULT AddOutputPin(DWORD stream, std::unique_ptr<SplitterOutputPin> pin);
    SplitterOutputPin* FindOutputPin(DWORD stream);
    // Queues the packet on its stream's pin; S_FALSE (the packet dropped) for a stream
    // without a connected, active pin; a failure only when no active pin remains.
    HRESULT RoutePacket(std::unique_ptr<MediaPacket> packet);
    // Whether the reader thread has a request waiting (a seek or the end).
    bool ReaderRequestPending();

    CriticalSection& FilterLock() { return filterLock; }
    SplitterInputPin& InputPin() { return input_; }
    double Rate() const { return rate_; }
    // For the flavours' CreateOutputPins.
    void SetDuration(REFERENCE_TIME duration);

protected:
    // Ends the reader thread; a flavour's destructor calls it before its parser goes.
    void EndReaderThread();

    REFERENCE_TIME duration_ = 0;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME stopPosition_ = 0;
    std::atomic<REFERENCE_TIME> currentPosition_{0};
    REFERENCE_TIME pendingStart_ = 0;
    REFERENCE_TIME pendingStop_ = 0;

private:
    class ReaderThread : public CAMThread {
    public:
        explicit ReaderThread(SplitterBase& splitter) : splitter_(splitter) {}

    private:
        DWORD ThreadProc() override { return splitter_.ReaderThreadProc(); }
        SplitterBase& splitter_;
    };
    enum : DWORD { kRequestEnd = 0, kRequestRestart = 1 };

    DWORD ReaderThreadProc();
    HRESULT QueuePacket(SplitterOutputPin& pin, std::unique_ptr<MediaPacket> packet);
    bool ShouldKeepReading();
    void SetDeliveryPriorities(int priority);

    ReaderThread reader_{*this};
    std::mutex pinMapLock_;
    std::map<DWORD, SplitterOutputPin*> pinMap_;
    SplitterInputPin input_;
    std::vector<std::unique_ptr<SplitterOutputPin>> outputs_;
    std::vector<std::unique_ptr<SplitterOutputPin>> retired_;
    std::atomic<double> rate_{1.0};
    std::vector<DWORD> startedStreams_;
    std::vector<SplitterOutputPin*> activePins_;
    UniqueHandle runGate_;
    std::atomic<bool> flushing_{false};
    int priorityMark_ = 0;
    REFERENCE_TIME lastSeekCurrent_ = MediaPacket::kNoTime;
    REFERENCE_TIME lastSeekStop_ = MediaPacket::kNoTime;
    std::vector<const void*> lastSeekCallers_;
};
