#pragma once
// "WM ASF Reader": the source the graph makes by class for ASF files, a network item
// or a file another source could not open. Its play mode is download (2) for a local
// file and streaming (3) for a network item; its progress is the bytes received of
// the total; StopBuffering ends the open under way. Only what a player reads of the
// reader is answered: the rest of IWMReaderAdvanced is E_NOTIMPL.
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/FfmpegPushSource.h"

class WmAsfReader : public WithInterfaces<FfmpegPushSource, IWMReaderAdvanced2> {
public:
    static constexpr CLSID Clsid = MakeGuid("187463A0-5BB7-11D3-ACBE-0080C75E246E");

    WmAsfReader() : WithInterfaces(Clsid, true) {}

    HRESULT SetUserProvidedClock(BOOL) override { return E_NOTIMPL; }
    HRESULT GetUserProvidedClock(BOOL*) override { return E_NOTIMPL; }
    HRESULT DeliverTime(QWORD) override { return E_NOTIMPL; }
    HRESULT SetAllocateForOutput(DWORD, BOOL) override { return E_NOTIMPL; }
    HRESULT GetAllocateForOutput(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT GetMaxOutputSampleSize(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetStatistics(WM_READER_STATISTICS*) override { return E_NOTIMPL; }
    HRESULT SetOutputSetting(DWORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE*, WORD) override { return E_NOTIMPL; }

    HRESULT GetPlayMode(WMT_PLAY_MODE* mode) override;
    // The time left is estimated from the rate so far; 0 when there is no estimate.
    HRESULT GetBufferProgress(DWORD* percent, QWORD* buffering) override;
    HRESULT GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download) override;
    // "http" for a network item, "file" for a local file.
    HRESULT GetProtocolName(wchar_t* name, DWORD* length) override;
    HRESULT StopBuffering() override;

private:
    // Percent received and the estimated time left in 100-ns units.
    void Progress(DWORD* percent, QWORD* left) const;
};
