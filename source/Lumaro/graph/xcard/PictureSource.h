#pragma once
// The Xcard picture source: one uncompressed 32-bit picture per frame period, painted
// by the playback engine (UpdatePicture) whenever the TV picture changes. Each sample
// tells the filter downstream, through IPictureRepeat, whether it carries a new
// picture or the one sent before. The pin has no seeking of its own (the graph seeks
// through the audio path); the Null filter on the audio path restarts its clock.
#include "Lumaro/graph/filters/FramePushPin.h"
#include "Lumaro/graph/xcard/XcardPictureControls.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <atomic>
#include <string>
#include <vector>

class PictureSource;

class PictureSourcePin : public FramePushPin {
public:
    PictureSourcePin(PictureSource& filter, LONG width, LONG height, REFERENCE_TIME frameDuration);

    // E_NOINTERFACE for IMediaSeeking and IMediaPosition.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    // Video, RGB32, fixed-size samples with a format block; E_INVALIDARG otherwise.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // One buffer of the picture size; E_FAIL when a smaller one is granted.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillFrame(IMediaSample* sample, DWORD index, BYTE* buffer, DWORD* size) override;
    bool IsReady() override { return true; }
    // The filter behind the connected pin is told of repeats when it takes them.
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;

    // Marks a new picture waiting and has the painter paint it into the picture buffer.
    void UpdatePicture(PicturePainter& painter);
    // The next frame's time is 0 again (set by the Null filter on a flush).
    void RestartClock() { restart_ = true; }

private:
    DWORD ImageSize() const { return static_cast<DWORD>(width_) * static_cast<DWORD>(height_) * 4; }
    void TellRepeat(bool repeat);

    PictureSource& source_;
    const LONG width_;
    const LONG height_;
    std::atomic<bool> restart_{false};
    // Set while connected, so the streaming thread asks no pin (and takes no lock).
    ComPtr<IPictureRepeat> repeatTarget_;
    // Guards the picture and the count of new pictures waiting.
    CriticalSection pictureLock_;
    std::vector<BYTE> picture_;
    int waiting_ = 1;
};

class PictureSource : public WithInterfaces<CSource, IFileSourceFilter, IAMFilterMiscFlags> {
public:
    PictureSource();

    // Loading from a file is not supported: VFW_E_ALREADY_CONNECTED once the pin
    // exists, else E_FAIL.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;
    // The source flag.
    ULONG GetMiscFlags() override { return 2; }

    // Null until the creation function made the pin.
    PictureSourcePin* Pin() { return pin_; }
    void UpdatePicture(PicturePainter& painter);

    CriticalSection& FilterLock() { return sourceLock_; }

private:
    friend ComPtr<PictureSource> CreatePictureSource(IUnknown*, LONG, LONG, REFERENCE_TIME, HRESULT*);

    PictureSourcePin* pin_ = nullptr;
    std::wstring fileName_;
};

// The source with its pin of width x height pixels (at most 720 x 576; E_INVALIDARG
// otherwise) and the frame duration in 100-ns units. E_OUTOFMEMORY when the filter or
// its pin cannot be made, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<PictureSource> CreatePictureSource(IUnknown* outer, LONG width, LONG height, REFERENCE_TIME frameDuration,
                                          HRESULT* hr);
