#pragma once
// The filters of the subtitle overlay's own graph: the Black Source, whose pin "Out"
// hands out one empty 32-bit picture when the overlay pushes it and never streams by
// itself; the Text Source, a pinless place holder; and the Subtitle Renderer, whose pin
// "In" copies each picture into the engine's bitmap before Receive returns.
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/InputPin.h"
#include "platform/dshow/core/PosPassThru.h"
#include "platform/dshow/core/Source.h"

#include <memory>

class BlackSource;

class BlackSourcePin : public CSourceStream {
public:
    BlackSourcePin(BlackSource& filter, LONG width, LONG height);

    // Video, RGB32, fixed-size samples with a format block; E_INVALIDARG otherwise.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // One buffer of the picture size; E_FAIL when a smaller one is granted.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }
    // The pushes come from the overlay: this only fills a sample.
    HRESULT FillBuffer(IMediaSample* sample) override;
    // Answers the thread's requests and never produces samples itself.
    HRESULT DoBufferProcessingLoop() override;

private:
    DWORD ImageSize() const { return static_cast<DWORD>(width_) * static_cast<DWORD>(height_) * 4; }

    const LONG width_;
    const LONG height_;
};

class BlackSource : public CSource {
public:
    // The empty picture: black, alpha byte 1.
    static constexpr std::uint32_t kEmptyPixel = 0x01000000;

    BlackSource(LONG width, LONG height, REFERENCE_TIME stop);

    BlackSourcePin& Pin() { return *pin_; }
    REFERENCE_TIME StopTime() const { return stop_; }

private:
    BlackSourcePin* pin_ = nullptr;
    const REFERENCE_TIME stop_;
};

class TextSource : public CSource {
public:
    TextSource() : CSource(GUID_NULL) {}
};

class SubtitleRenderer;

class SubtitleRendererPin : public CBaseInputPin {
public:
    SubtitleRendererPin(SubtitleRenderer& filter, CriticalSection& lock);

    // FORMAT_VideoInfo (else E_INVALIDARG), RGB32 video of 32 bits (else E_FAIL).
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveCanBlock() override { return S_FALSE; }

private:
    SubtitleRenderer& renderer_;
};

class SubtitleRenderer : public CBaseFilter {
public:
    // Rows the source does not cover: black, alpha byte 255.
    static constexpr std::uint32_t kUncoveredPixel = 0xFF000000;

    // The bitmap of width x height 32-bit pixels stays the caller's.
    SubtitleRenderer(std::uint32_t* bitmap, LONG width, LONG height);

    // IMediaSeeking and IMediaPosition through a pass-through to the input pin.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? input_.get() : nullptr; }

    // Copies the picture of the connected size into the bitmap.
    HRESULT Copy(const BYTE* picture, LONG length);

private:
    CriticalSection filterLock_;
    CriticalSection receiveLock_;
    std::unique_ptr<SubtitleRendererPin> input_;
    std::unique_ptr<CPosPassThru> position_;
    std::uint32_t* const bitmap_;
    const LONG width_;
    const LONG height_;
};
