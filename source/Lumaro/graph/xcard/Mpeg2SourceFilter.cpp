/*
 * Opens the recording once, read-only, and lends the descriptor to a DescriptorByteSource through
 * which the pin reads it. Load has to come first: under sourceLock_ it records the type, the
 * descriptor and the name, and only then hands the byte source to the pin, with the lock released.
 * AbortWait and the stream queries go straight to the pin and take no lock here.
 */
#include "Lumaro/graph/xcard/Mpeg2SourceFilter.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/com/TaskMem.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// The file under the pin, through the filter's descriptor; sizes are read afresh each
// time, as a writer may be appending.
class DescriptorByteSource final : public PesByteSource {
public:
    explicit DescriptorByteSource(int descriptor) : descriptor_(descriptor) {}

    LONGLONG Size() override
    {
        struct stat status {};
        // A failed fstat counts as size 0, so the reader sees an empty file rather than an error.
        return ::fstat(descriptor_, &status) == 0 ? status.st_size : 0;
    }

    LONGLONG ReadAt(LONGLONG position, BYTE* buffer, LONGLONG count) override
    {
        // A short read does not end the loop; only the full count, the present end of the file or
        // an error does. pread takes its own position and leaves the descriptor's offset alone.
        LONGLONG done = 0;
        while (done < count) {
            const ssize_t n = ::pread(descriptor_, buffer + done, static_cast<size_t>(count - done),
                                      static_cast<off_t>(position + done));
            // A signal interrupted the call before it read anything, so the same range is tried
            // again.
            if (n < 0 && errno == EINTR)
                continue;
            // Bytes already read win over a later error: if 100 of 300 bytes arrived, the result
            // is 100, and -1 means that none did.
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

private:
    int descriptor_;
};
}

Mpeg2SourceFilter::Mpeg2SourceFilter(bool indexed, bool audioOnly, bool growing)
        : WithInterfaces(Clsid),
          audioOnly_(audioOnly),
          growing_(growing)
{
    auto pin = std::make_unique<GrowingFileStream>(nullptr, *this, indexed);
    // Taken before the move, because AddPin receives the ownership and pin_ stays a plain pointer.
    pin_ = pin.get();
    AddPin(std::move(pin));
}

HRESULT Mpeg2SourceFilter::Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    {
        CriticalSectionLock hold(sourceLock_);
        // An open descriptor marks the filter as loaded. A failed open leaves file_ empty, so Load
        // may be called again.
        if (file_)
            return E_UNEXPECTED;
        if (type) {
            type_ = *type;
        } else {
            type_ = CMediaType(MEDIATYPE_Stream);
            type_.SetSubtype(GUID_NULL);
        }
        file_.Reset(::open(WideToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC));
        if (!file_)
            return E_FAIL;
        fileName_ = fileName;
    }
    pin_->Open(std::make_unique<DescriptorByteSource>(file_.Get()), audioOnly_, growing_);
    return S_OK;
}

HRESULT Mpeg2SourceFilter::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock hold(sourceLock_);
    *fileName = nullptr;
    // Before a successful Load the answer is still S_OK, with a null name and the caller's type
    // left untouched.
    if (!file_)
        return S_OK;
    *fileName = CopyTaskText(fileName_.c_str());
    if (!*fileName)
        return E_OUTOFMEMORY;
    return type ? CopyMediaType(type, &type_) : S_OK;
}

HRESULT Mpeg2SourceFilter::AbortWait()
{
    pin_->AbortWait();
    return S_OK;
}

void Mpeg2SourceFilter::GetStreamInfo(int* width, int* height, int* aspectRatioCode, int* sampleRate)
{
    const StreamParameters parameters = pin_->Parameters();
    *width = parameters.width;
    *height = parameters.height;
    *aspectRatioCode = parameters.aspectRatioCode;
    *sampleRate = parameters.sampleRate;
}

bool Mpeg2SourceFilter::HasNoVideo()
{
    return pin_->NoVideoAtStart();
}

bool Mpeg2SourceFilter::HasNoAudio()
{
    return pin_->NoAudioAtStart();
}

ComPtr<Mpeg2SourceFilter> CreateMpeg2SourceFilter(IUnknown* outer, bool indexed, bool audioOnly, bool growing,
                                                  HRESULT* hr)
{
    return CreateOwnFilter<Mpeg2SourceFilter>(outer, hr, indexed, audioOnly, growing);
}
