#include "medialib/art/SaveImageAsJpeg.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/ImageEncoderClsid.h"
#include "common/LocalTime.h"
#include "platform/com/ComPtr.h"
#include "platform/com/UniqueFd.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"

namespace {

constexpr int kTemporaryNameAttempts = 16;
constexpr ULONG kCopyChunk = 64 * 1024;

HRESULT EncodeBitmap(const Bitmap& bitmap, ComPtr<IStream>& jpeg)
{
    CLSID encoder{};
    if (GetImageEncoderClsid(L"image/jpeg", &encoder) < 0)
        return E_FAIL;
    ComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = bitmap.Save(stream.Get(), encoder);
    if (FAILED(hr))
        return hr;
    jpeg = std::move(stream);
    return S_OK;
}

HRESULT EncodeJpeg(IStream* picture, ComPtr<IStream>& jpeg)
{
    const LARGE_INTEGER start{};
    if (FAILED(picture->Seek(start, STREAM_SEEK_SET, nullptr)))
        return E_FAIL;
    std::unique_ptr<Bitmap> bitmap;
    const HRESULT hr = Bitmap::FromStream(picture, &bitmap);
    if (FAILED(hr))
        return hr;
    return EncodeBitmap(*bitmap, jpeg);
}

// A new file beside the target, created as a plain create would (0666 less the umask).
UniqueFd CreateTemporaryBeside(const std::string& target, std::string* temporaryPath)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        unsigned long long random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            return UniqueFd();
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", random);
        *temporaryPath = folder + "." + name + suffix;
        UniqueFd file(::open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file || errno != EEXIST)
            return file;
    }
    return UniqueFd();
}

bool CopyStreamToFile(IStream* stream, int file)
{
    const LARGE_INTEGER start{};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    std::vector<BYTE> buffer(kCopyChunk);
    for (;;) {
        ULONG read = 0;
        if (FAILED(stream->Read(buffer.data(), kCopyChunk, &read)))
            return false;
        if (read == 0)
            return true;
        for (ULONG done = 0; done < read;) {
            const ssize_t written = ::write(file, buffer.data() + done, read - done);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += static_cast<ULONG>(written);
        }
    }
}

// 1 when the target holds the JPEG (or, without overwrite, already existed).
int WriteOverTarget(IStream* jpeg, const std::string& target, bool overwrite)
{
    std::string temporaryPath;
    UniqueFd file = CreateTemporaryBeside(target, &temporaryPath);
    if (!file)
        return 0;
    const bool copied = CopyStreamToFile(jpeg, file.Get());
    const bool closed = ::close(file.Release()) == 0;
    if (copied && closed) {
        if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, target.c_str(), overwrite ? 0 : RENAME_NOREPLACE) == 0)
            return 1;
        if (!overwrite && errno == EEXIST) {
            ::unlink(temporaryPath.c_str());
            return 1;
        }
    }
    ::unlink(temporaryPath.c_str());
    return 0;
}

// Hands out the size and the stream as asked, after writing the file when asked.
int StoreJpeg(ComPtr<IStream> jpeg, std::wstring_view target, bool writeFile, bool overwrite, ULONGLONG* size,
              IStream** jpegStream)
{
    if (size) {
        STATSTG statistics{};
        if (FAILED(jpeg->Stat(&statistics, STATFLAG_NONAME)))
            return 0;
        *size = statistics.cbSize.QuadPart;
    }
    if (writeFile && !WriteOverTarget(jpeg.Get(), WideToUtf8(target), overwrite))
        return 0;
    if (jpegStream) {
        const LARGE_INTEGER start{};
        jpeg->Seek(start, STREAM_SEEK_SET, nullptr);
        *jpegStream = jpeg.Detach();
    }
    return 1;
}

} // namespace

int SaveImageAsJpeg(IStream* picture, std::wstring_view target, int overwrite, ULONGLONG* size, IStream** jpegStream)
{
    if (!picture)
        return 0;
    bool writeFile = true;
    if (!overwrite && FileExists(target)) {
        if (!jpegStream)
            return 1;
        writeFile = false;
    }
    ComPtr<IStream> jpeg;
    if (FAILED(EncodeJpeg(picture, jpeg)))
        return 0;
    return StoreJpeg(std::move(jpeg), target, writeFile, overwrite != 0, size, jpegStream);
}

int SaveBitmapAsJpeg(const Bitmap& bitmap, std::wstring_view target, ULONGLONG* size, IStream** jpegStream)
{
    ComPtr<IStream> jpeg;
    if (FAILED(EncodeBitmap(bitmap, jpeg)))
        return 0;
    return StoreJpeg(std::move(jpeg), target, true, true, size, jpegStream);
}
