/*
 * Writes a persistent object to a stream behind its class identifier and rebuilds it from there.
 * Loading must start at the position where saving started, because nothing marks or searches for
 * the beginning.
 */
#include "platform/dshow/core/PersistStreams.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/HResult.h"

// A stream may report success for a short read, so the byte count decides as well as the HRESULT.
HRESULT ReadExactly(IStream* stream, void* buffer, ULONG size)
{
    ULONG read = 0;
    const HRESULT hr = stream->Read(buffer, size, &read);
    if (FAILED(hr))
        return hr;
    return read == size ? S_OK : STG_E_READFAULT;
}

HRESULT OleSaveToStream(IPersistStream* object, IStream* stream)
{
    if (!object || !stream)
        return E_POINTER;
    CLSID clsid{};
    HRESULT hr = object->GetClassID(&clsid);
    if (FAILED(hr))
        return hr;
    hr = stream->Write(&clsid, sizeof clsid, nullptr);
    if (FAILED(hr))
        return hr;
    // TRUE asks the object to clear its dirty flag, as its state is now stored.
    return object->Save(stream, TRUE);
}

HRESULT OleLoadFromStream(IStream* stream, REFIID riid, void** object)
{
    if (!stream || !object)
        return E_POINTER;
    *object = nullptr;
    CLSID clsid{};
    HRESULT hr = ReadExactly(stream, &clsid, sizeof clsid);
    if (FAILED(hr))
        return hr;
    ComPtr<IPersistStream> persist;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPersistStream::Iid,
                          reinterpret_cast<void**>(persist.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    // A failure here releases the half-loaded object through persist, and the caller's pointer
    // stays null.
    hr = persist->Load(stream);
    if (FAILED(hr))
        return hr;
    return persist->QueryInterface(riid, object);
}
