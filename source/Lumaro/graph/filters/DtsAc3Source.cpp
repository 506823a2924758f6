/*
 * Serves a file of compressed audio as frames of one fixed size without decoding them. Load builds
 * the pin, whose constructor opens the file and fixes the layout that the media type, the buffer
 * size and the read offsets all depend on. Frames are addressed by index through positioned reads,
 * so no file position has to be kept or restored after a seek. The file name is stored under the
 * filter's state lock, once the pin has reported success.
 */
#include "Lumaro/graph/filters/DtsAc3Source.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/com/TaskMem.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

namespace {
constexpr WORD kPassThroughTag = 0x2000;
constexpr GUID kPassThroughSubtype = SubtypeFromCode(kPassThroughTag);
constexpr DWORD kFrameSlack = 35;
constexpr size_t kHeadBytes = 44;

// Reads up to size bytes at the offset; the count read.
size_t ReadAt(int descriptor, BYTE* buffer, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        // pread may deliver less than asked, so the loop requests the rest at the shifted offset,
        // and repeats a call that a signal interrupted.
        const ssize_t n = ::pread(descriptor, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both stop here; the caller sees either as a short count.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}
}

DtsAc3Pin::DtsAc3Pin(HRESULT* hr, DtsAc3Source& filter, const std::wstring& fileName) : FramePushPin(nullptr, filter)
{
    *hr = E_FAIL;
    // hr already holds E_FAIL, so the early returns below need not set it.
    file_.Reset(::open(WideToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file_ || ::fstat(file_.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    BYTE head[kHeadBytes];
    const size_t read = ReadAt(file_.Get(), head, sizeof(head), 0);
    if (FAILED(ReadCompressedAudioLayout(std::span<const BYTE>(head, read), &layout_)))
        return;
    CriticalSectionLock lock(pinLock_);
    frameDuration_ = layout_.frameDuration;
    // Multiplying before dividing lets a partial last frame count in proportion. For AC3 at 448
    // kbit/s, 1,792,000 bytes in frames of 1792 bytes and 320,000 units make 320,000,000 units, or
    // 32 s.
    duration_ = stop_ = static_cast<LONGLONG>(status.st_size) * layout_.frameDuration / layout_.frameSize;
    *hr = S_OK;
}

HRESULT DtsAc3Pin::CheckMediaType(const CMediaType* type)
{
    return type->majortype == MEDIATYPE_Audio && type->subtype == kPassThroughSubtype ? S_OK : E_INVALIDARG;
}

HRESULT DtsAc3Pin::GetMediaType(int position, CMediaType* type)
{
    if (position != 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    CMediaType offered(MEDIATYPE_Audio);
    offered.SetSubtype(kPassThroughSubtype);
    offered.SetFormatType(FORMAT_WaveFormatEx);
    offered.SetTemporalCompression(FALSE);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(offered.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!format)
        return E_OUTOFMEMORY;
    format->wFormatTag = kPassThroughTag;
    // Fixed at 6 whatever the header says; only the sample rate and byte rate come from the file.
    format->nChannels = 6;
    format->nSamplesPerSec = layout_.sampleRate;
    format->nAvgBytesPerSec = layout_.averageBytesPerSecond;
    format->nBlockAlign = 0;
    format->wBitsPerSample = 0;
    format->cbSize = 0;
    *type = offered;
    return S_OK;
}

HRESULT DtsAc3Pin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return RequestFixedBuffers(allocator, request, 3, static_cast<LONG>(layout_.frameSize + kFrameSlack));
}

HRESULT DtsAc3Pin::FillFrame(IMediaSample*, DWORD index, BYTE* buffer, DWORD* size)
{
    if (*size < layout_.frameSize)
        return E_FAIL;
    // The casts come before the multiplication so that offsets beyond 4 GiB do not wrap in 32
    // bits. In a WAV file frame 2 starts at 44 + 2 * 4096 = 8236.
    const off_t offset =
        static_cast<off_t>(layout_.dataOffset) + static_cast<off_t>(index) * static_cast<off_t>(layout_.frameSize);
    // An incomplete last frame is not delivered: size is set only after a full read.
    if (ReadAt(file_.Get(), buffer, layout_.frameSize, offset) < layout_.frameSize)
        return S_FALSE;
    *size = layout_.frameSize;
    return S_OK;
}

HRESULT DtsAc3Pin::OnThreadStartPlay()
{
    CriticalSectionLock lock(pinLock_);
    discontinuity_ = true;
    return DeliverNewSegment(start_, stop_, rate_);
}

DtsAc3Source::DtsAc3Source() : WithInterfaces(Clsid)
{}

HRESULT DtsAc3Source::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*)
{
    if (!fileName)
        return E_POINTER;
    if (GetPinCount() > 0)
        return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = E_FAIL;
    try {
        // A constructor returns no result, so the pin reports through hr. It is added to the
        // filter before hr is looked at.
        AddPin(std::make_unique<DtsAc3Pin>(&hr, *this, fileName));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return hr;
    CriticalSectionLock lock(stateLock_);
    fileName_ = fileName;
    loaded_ = true;
    return S_OK;
}

HRESULT DtsAc3Source::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    if (type)
        std::memset(type, 0, sizeof(*type));
    CriticalSectionLock lock(stateLock_);
    *fileName = nullptr;
    // Before a successful Load the answer is S_OK with a null name, so the caller has to test the
    // pointer as well as the result.
    if (!loaded_)
        return S_OK;
    *fileName = CopyTaskText(fileName_.c_str());
    if (!*fileName)
        return E_OUTOFMEMORY;
    return S_OK;
}

ComPtr<DtsAc3Source> CreateDtsAc3Source(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<DtsAc3Source>(outer, hr);
}
