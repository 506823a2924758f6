#pragma once
// The source of compressed multichannel audio sent undecoded to the Xcard's decoder:
// raw DTS, raw AC3 (in either byte order, read as stored) and WAV files carrying DTS.
// Load reads the file's layout and makes the one output pin, which pushes one whole
// frame per sample with computed times (FramePushPin); a short read at the end of the
// file ends the stream.
#include "Lumaro/graph/filters/CompressedAudioLayout.h"
#include "Lumaro/graph/filters/FramePushPin.h"
#include "platform/com/UniqueFd.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <string>

class DtsAc3Source;

class DtsAc3Pin : public FramePushPin {
public:
    // Opens and analyses the file; hr is E_FAIL for a file that cannot be read or is of
    // another kind.
    DtsAc3Pin(HRESULT* hr, DtsAc3Source& filter, const std::wstring& fileName);

    // Audio of the wave format tag 0x2000 only (E_INVALIDARG otherwise).
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Three buffers of frame size + 35 bytes; E_FAIL when smaller ones are granted.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillFrame(IMediaSample* sample, DWORD index, BYTE* buffer, DWORD* size) override;
    bool IsReady() override { return true; }
    // The first sample is a discontinuity; the new segment carries the seek.
    HRESULT OnThreadStartPlay() override;

    const CompressedAudioLayout& Layout() const { return layout_; }

private:
    UniqueFd file_;
    CompressedAudioLayout layout_;
};

class DtsAc3Source : public WithInterfaces<CSource, IFileSourceFilter, IAMFilterMiscFlags> {
public:
    static constexpr CLSID Clsid = MakeGuid("3D9A16BD-73B2-4898-A1D0-156AA0F59A76");

    DtsAc3Source();

    // VFW_E_ALREADY_CONNECTED once a pin exists, even after a failed Load; the pin's
    // failure otherwise. The media type is ignored.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;
    // The source flag.
    ULONG GetMiscFlags() override { return 2; }

private:
    std::wstring fileName_;
    bool loaded_ = false;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<DtsAc3Source> CreateDtsAc3Source(IUnknown* outer, HRESULT* hr);
