#pragma once
// A sample of a CMemAllocator: one buffer with its times, flags and an optional media
// type change. When its last reference goes it returns to its allocator instead of
// being deleted; the allocator resets it before handing it out again.
#include "platform/dshow/core/SampleInterfaces.h"

#include <atomic>

class CMemAllocator;

class CMediaSample final : public IMediaSample2 {
public:
    CMediaSample(CMemAllocator& allocator, BYTE* buffer, LONG size);
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;
    ~CMediaSample();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override { return FlagAnswer(AM_SAMPLE_SPLICEPOINT); }
    HRESULT SetSyncPoint(BOOL syncPoint) override { return SetFlag(AM_SAMPLE_SPLICEPOINT, syncPoint); }
    HRESULT IsPreroll() override { return FlagAnswer(AM_SAMPLE_PREROLL); }
    HRESULT SetPreroll(BOOL preroll) override { return SetFlag(AM_SAMPLE_PREROLL, preroll); }
    LONG GetActualDataLength() override { return actual_; }
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT IsDiscontinuity() override { return FlagAnswer(AM_SAMPLE_DATADISCONTINUITY); }
    HRESULT SetDiscontinuity(BOOL discontinuity) override
    {
        return SetFlag(AM_SAMPLE_DATADISCONTINUITY, discontinuity);
    }
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

    HRESULT GetProperties(DWORD size, BYTE* properties) override;
    HRESULT SetProperties(DWORD size, const BYTE* properties) override;

    // Back to a fresh sample: no times, flags or type; the whole buffer as its data.
    void Reset();

private:
    HRESULT FlagAnswer(DWORD flag) const { return (flags_ & flag) ? S_OK : S_FALSE; }
    HRESULT SetFlag(DWORD flag, BOOL on);
    AM_SAMPLE2_PROPERTIES Properties() const;

    CMemAllocator& allocator_;
    std::atomic<ULONG> refCount_{0};
    BYTE* const buffer_;
    const LONG size_;
    LONG actual_;
    DWORD flags_ = 0;
    DWORD typeSpecificFlags_ = 0;
    DWORD streamId_ = 0;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    bool mediaTimeValid_ = false;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaStop_ = 0;
    AM_MEDIA_TYPE* mediaType_ = nullptr;
};
