#pragma once
// The base of the pull-mode sources: a filter with one output pin "Output" that offers
// the one media type its derived source sets at Load and serves IAsyncReader reads
// from the derived source's AsyncStream through an AsyncIo queue. A downstream parser
// pulls; nothing is pushed.
//
// Byte positions travel in sample times as byte offset x 10,000,000. Only a peer that
// asked for IAsyncReader while connecting completes the connection
// (VFW_E_NO_TRANSPORT otherwise). Every derived source reports the base's class
// identifier through GetClassID.
#include "Lumaro/graph/filters/AsyncIo.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/BasePin.h"
#include "platform/dshow/core/SampleInterfaces.h"

#include <memory>

class AsyncReader;

class AsyncOutputPin : public CBasePin {
public:
    AsyncOutputPin(AsyncReader& filter, AsyncIo& io, CriticalSection& lock);

    // IAsyncReader is a face of its own: its BeginFlush and EndFlush flush the reads,
    // while IPin's are refused on an output pin.
    HRESULT QueryInterface(REFIID riid, void** object) override;

    // S_OK for the filter's major type with its subtype, or any subtype when the
    // filter's is GUID_NULL; S_FALSE otherwise.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    // Position 0 only: the filter's type.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

    // The input side's calls do not reach an output pin.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    // What the IAsyncReader face runs.
    HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties, IMemAllocator** actual);
    // A request whose end lies beyond the stream's total is shortened to end there and
    // the sample's stop time rewritten.
    HRESULT Request(IMediaSample* sample, DWORD_PTR user);
    HRESULT WaitForNext(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user);
    HRESULT SyncReadAligned(IMediaSample* sample);
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer);
    HRESULT Length(LONGLONG* total, LONGLONG* available);
    AsyncIo& Io() { return io_; }

private:
    class ReaderFace final : public IAsyncReader {
    public:
        explicit ReaderFace(AsyncOutputPin& pin) : pin_(pin) {}
        HRESULT QueryInterface(REFIID riid, void** object) override { return pin_.QueryInterface(riid, object); }
        ULONG AddRef() override { return pin_.AddRef(); }
        ULONG Release() override { return pin_.Release(); }
        HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                 IMemAllocator** actual) override
        {
            return pin_.RequestAllocator(preferred, properties, actual);
        }
        HRESULT Request(IMediaSample* sample, DWORD_PTR user) override { return pin_.Request(sample, user); }
        HRESULT WaitForNext(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user) override
        {
            return pin_.WaitForNext(milliseconds, sample, user);
        }
        HRESULT SyncReadAligned(IMediaSample* sample) override { return pin_.SyncReadAligned(sample); }
        HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override
        {
            return pin_.SyncRead(position, length, buffer);
        }
        HRESULT Length(LONGLONG* total, LONGLONG* available) override { return pin_.Length(total, available); }
        HRESULT BeginFlush() override { return pin_.Io().BeginFlush(); }
        HRESULT EndFlush() override { return pin_.Io().EndFlush(); }

    private:
        AsyncOutputPin& pin_;
    };

    // The sample's byte range, its end clamped to the stream's total.
    HRESULT RangeOf(IMediaSample* sample, LONGLONG* position, LONG* length);
    // Whether the allocator took the properties with an alignment the stream accepts.
    bool AcceptsAlignment(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties, HRESULT* hr);

    AsyncReader& reader_;
    AsyncIo& io_;
    bool askedForReader_ = false;
    ReaderFace readerFace_{*this};
};

class AsyncReader : public CBaseFilter {
public:
    static constexpr CLSID Clsid = MakeGuid("4899009C-5593-4A6F-955F-63A40BC8F10A");

    // The derived source owns the stream and keeps it alive as long as the filter.
    AsyncReader(const wchar_t* name, IUnknown* outer, AsyncStream* stream, HRESULT* hr);
    ~AsyncReader() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type);

    // The type the pin offers; under the filter lock.
    CMediaType MediaType();
    CriticalSection& FilterLock() { return filterLock_; }

protected:
    // A derived source calls it in its destructor, before its stream goes.
    void StopReading() { io_.Shutdown(); }

    CriticalSection filterLock_;
    // Set by the derived source's Load.
    CMediaType mediaType_;

private:
    AsyncIo io_;
    std::unique_ptr<AsyncOutputPin> pin_;
};
