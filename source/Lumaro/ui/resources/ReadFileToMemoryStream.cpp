#include "Lumaro/ui/resources/ReadFileToMemoryStream.h"

#include "platform/com/ComPtr.h"

HRESULT ReadFileToMemoryStream(const std::wstring& path, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    ComPtr<IStream> file;
    HRESULT hr = SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &file);
    if (FAILED(hr))
        return hr;
    ComPtr<IStream> copy;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, &copy);
    if (FAILED(hr))
        return hr;
    BYTE buffer[1024];
    for (;;) {
        ULONG read = 0;
        hr = file->Read(buffer, sizeof buffer, &read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            break;
        ULONG written = 0;
        hr = copy->Write(buffer, read, &written);
        if (FAILED(hr))
            return hr;
        if (written != read)
            return E_FAIL;
    }
    hr = copy->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    *stream = copy.Detach();
    return S_OK;
}
