#pragma once
// The source of MPEG-2 program-stream files, typically recordings that are still
// being written: a push source whose one pin (GrowingFileStream, "SourceMPEG") delivers
// the file's bytes, waiting for it to grow. It reports the picture size, aspect-ratio
// code and audio sampling rate that the pin found, and whether the start of the file
// lacked video or audio.
#include "Lumaro/graph/xcard/GrowingFileStream.h"
#include "platform/com/UniqueFd.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <string>

// Ends the source's waits for the file to grow.
struct IMpeg2SourceAbort : IUnknown {
    static constexpr GUID Iid = MakeGuid("C991DA5C-A6A3-417B-896D-40ACA9997433");
    virtual HRESULT AbortWait() = 0;
};

class Mpeg2SourceFilter final : public WithInterfaces<CSource, IFileSourceFilter, IMpeg2SourceAbort> {
public:
    static constexpr CLSID Clsid = MakeGuid("13333AEC-8E80-4684-85C1-5E36925EC9CE");

    Mpeg2SourceFilter(bool indexed, bool audioOnly, bool growing);

    // E_POINTER for a null name, E_UNEXPECTED once loaded, E_FAIL when the file cannot
    // be opened. Without a type, {MEDIATYPE_Stream, any subtype}.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;
    HRESULT AbortWait() override;

    // The one pin for any index.
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int) override { return pin_; }

    void GetStreamInfo(int* width, int* height, int* aspectRatioCode, int* sampleRate);
    bool HasNoVideo();
    bool HasNoAudio();
    GrowingFileStream& Stream() { return *pin_; }

private:
    GrowingFileStream* pin_ = nullptr;
    const bool audioOnly_;
    const bool growing_;
    UniqueFd file_;
    std::wstring fileName_;
    CMediaType type_;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<Mpeg2SourceFilter> CreateMpeg2SourceFilter(IUnknown* outer, bool indexed, bool audioOnly, bool growing,
                                                  HRESULT* hr);
