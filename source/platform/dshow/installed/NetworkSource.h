#pragma once
// "FFmpeg Network Source": the source AddSourceFilter makes for an http or https URL,
// with the open's progress (bytes received of the total) and its abort.
#include "platform/dshow/installed/FfmpegPushSource.h"

class NetworkSource : public WithInterfaces<FfmpegPushSource, IAMOpenProgress> {
public:
    static constexpr CLSID Clsid = MakeGuid("6F3A1C54-2D87-4E0B-9B41-5C7E8A0D3F21");

    NetworkSource() : WithInterfaces(Clsid, false) {}

    // The total is the current count while the length is unknown.
    HRESULT QueryProgress(LONGLONG* total, LONGLONG* current) override;
    HRESULT AbortOperation() override;
};
