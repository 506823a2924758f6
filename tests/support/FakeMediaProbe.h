#pragma once
// A media probe with settable read-outs. Its GrabFrame writes a small JPEG.
#include <cstdint>
#include <functional>
#include <string>

#include "medialib/metadata/MediaProbe.h"

namespace test_support {

struct ProbeReadouts {
    std::int64_t duration = 0;
    int bitRate = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
    int width = 0;
    int height = 0;
    std::wstring title;
    // What GrabFrame answers; on success it writes a JPEG of frameWidth x frameHeight.
    HRESULT grabResult = S_OK;
    int frameWidth = 32;
    int frameHeight = 24;
    // Called as the probe is closed, on the closing thread.
    std::function<void()> onClose;
};

class FakeMediaProbe final : public MediaProbe {
public:
    explicit FakeMediaProbe(ProbeReadouts readouts) : readouts_(std::move(readouts)) {}

    static MediaProbePtr Create(ProbeReadouts readouts);

    void Destroy() override;
    std::int64_t GetDuration() override { return readouts_.duration; }
    int GetBitRate() override { return readouts_.bitRate; }
    int GetSampleRate() override { return readouts_.sampleRate; }
    int GetBitsPerSample() override { return readouts_.bitsPerSample; }
    int GetChannels() override { return readouts_.channels; }
    int GetWidth() override { return readouts_.width; }
    int GetHeight() override { return readouts_.height; }
    const wchar_t* GetTitle() override { return readouts_.title.c_str(); }
    // Writes a grey JPEG to target and fills path, size, width, height and the stream.
    HRESULT GrabFrame(const wchar_t* target, ThumbnailRecord* frame) override;
    HRESULT FillAlbum(MediaInfo*) override { return 0; }

private:
    ProbeReadouts readouts_;
};

} // namespace test_support
