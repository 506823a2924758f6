/*
 * Opens the file without denying others access and copies it, so the returned stream no longer
 * needs the file once the call ends.
 */
#include "Lumaro/ui/resources/ReadFileToMemoryStream.h"

#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"

HRESULT ReadFileToMemoryStream(const std::wstring& path, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    ComPtr<IStream> file;
    if (HRESULT hr = SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &file); FAILED(hr))
        return hr;
    return MemoryStream::CreateFromStream(file.Get(), stream);
}
