/*
 * Opens a local media file and answers questions about it through the MediaProbe interface. Create
 * calls Open and logs a failure, while Open leaves the logging to its caller. The resulting
 * FileMediaProbe owns the opened MediaFile, reads each property from it, and decodes a frame from
 * it when a still picture is wanted.
 */
#include "medialib/metadata/MediaProbe.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "common/MediaLogToTrace.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "platform/mediafile/MediaFile.h"

namespace {

constexpr DWORD kDefaultTimeoutMilliseconds = 10000;
constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kGrabPosition = 120 * kSecond;

class FileMediaProbe final : public MediaProbe {
public:
    explicit FileMediaProbe(std::unique_ptr<MediaFile> file) : file_(std::move(file)) {}

    // The interface's destructor is protected and not virtual, so the object has to delete itself
    // through its full type.
    void Destroy() override { std::unique_ptr<FileMediaProbe> self(this); }
    std::int64_t GetDuration() override { return file_->Properties().duration; }
    int GetBitRate() override { return file_->Properties().bitRate; }
    int GetSampleRate() override { return file_->Properties().sampleRate; }
    int GetBitsPerSample() override { return file_->Properties().bitsPerSample; }
    int GetChannels() override { return file_->Properties().channels; }
    int GetWidth() override { return file_->Properties().width; }
    int GetHeight() override { return file_->Properties().height; }
    const wchar_t* GetTitle() override { return file_->Properties().title.c_str(); }
    HRESULT GrabFrame(const wchar_t* target, ThumbnailRecord* frame) override;
    HRESULT FillAlbum(MediaInfo*) override { return S_OK; }

private:
    std::unique_ptr<MediaFile> file_;
};

HRESULT FileMediaProbe::GrabFrame(const wchar_t* target, ThumbnailRecord* frame)
{
    if (!target || !frame)
        return E_POINTER;
    if (!file_->HasVideo())
        return E_FAIL;
    const std::int64_t duration = file_->Properties().duration;
    // A 100 s video is grabbed at 50 s; from 240 s on the position stays at 120 s. An unknown
    // duration of 0 gives position 0.
    const std::int64_t position = duration < 2 * kGrabPosition ? duration / 2 : kGrabPosition;
    std::unique_ptr<Bitmap> picture;
    const HRESULT hr = file_->DecodeVideoFrame(position, kThumbnailSide, kThumbnailSide, &picture);
    if (FAILED(hr))
        return hr;
    ULONGLONG size = 0;
    ComPtr<IStream> jpeg;
    // The record is filled only after the JPEG has been saved, so a failure leaves the caller's
    // frame as it was.
    if (!SaveBitmapAsJpeg(*picture, target, &size, jpeg.GetAddressOf()))
        return E_FAIL;
    frame->path = target;
    // The record's size field has 32 bits; a larger size is capped instead of wrapping round to a
    // small number.
    frame->size = static_cast<DWORD>(std::min<ULONGLONG>(size, 0xFFFFFFFFu));
    frame->width = static_cast<DWORD>(picture->GetWidth());
    frame->height = static_cast<DWORD>(picture->GetHeight());
    frame->source = std::move(jpeg);
    return S_OK;
}

} // namespace

DWORD MediaProbe::ReadTimeoutSetting()
{
    DWORD timeout = kDefaultTimeoutMilliseconds;
    Settings::GetDword(L"MediaProbeTimeout", kDefaultTimeoutMilliseconds, &timeout);
    return timeout;
}

HRESULT MediaProbe::Create(int audio, const wchar_t* path, MediaProbePtr* probe)
{
    return Create(audio, path, ReadTimeoutSetting(), probe);
}

HRESULT MediaProbe::Create(int audio, const wchar_t* path, DWORD timeout, MediaProbePtr* probe)
{
    const HRESULT hr = Open(audio, path, timeout, probe);
    // Open also fails on a null probe or path. Those calls are not logged, as there is no file to
    // name.
    if (FAILED(hr) && probe && path)
        LogFailure(hr, path);
    return hr;
}

void MediaProbe::LogFailure(HRESULT result, const wchar_t* path)
{
    GetTraceLog().Error1(result, L"Failed to probe media file", path);
}

HRESULT MediaProbe::Open(int audio, const wchar_t* path, DWORD timeout, MediaProbePtr* probe)
{
    if (!probe)
        return E_POINTER;
    // Cleared before anything else can fail, so after an error the caller holds no probe from an
    // earlier call.
    probe->reset();
    if (!path)
        return E_POINTER;
    RouteMediaLogToTraceLog();
    MediaFileOptions options;
    options.deadline = std::chrono::milliseconds(timeout);
    options.audioOnly = audio != 0;
    std::unique_ptr<MediaFile> file;
    const HRESULT hr = MediaFile::Open(path, options, &file);
    if (FAILED(hr))
        return hr;
    // The probe pointer has its own deleter, which calls Destroy, so ownership is released from
    // the plain unique_ptr and handed over.
    probe->reset(std::make_unique<FileMediaProbe>(std::move(file)).release());
    return S_OK;
}
