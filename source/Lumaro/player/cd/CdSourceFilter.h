#pragma once
// The source of audio CD tracks: a pull source (AsyncReader) over CdAudioStream whose
// pin "Output" offers the track as a WAV byte stream (MEDIATYPE_Stream, WAVE) once a
// "<drive>/TrackNN.cda" path is loaded. The media graph creates it through its CD
// source hook.
#include "Lumaro/graph/filters/AsyncReader.h"
#include "Lumaro/player/cd/CdAudioStream.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <string>

class CdSourceFilter final : public WithInterfaces<AsyncReader, IFileSourceFilter> {
public:
    CdSourceFilter();
    ~CdSourceFilter() override;

    // E_POINTER for a null name, E_FAIL when the track cannot be opened; the given type
    // is not used.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    // A copy of the loaded path; the type is not filled.
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;

private:
    CdAudioStream stream_;
    std::wstring fileName_;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<CdSourceFilter> CreateCdSourceFilter(IUnknown* outer, HRESULT* hr);
// The same as the media graph's CD source hook.
HRESULT CreateCdSourceForGraph(IBaseFilter** filter);
