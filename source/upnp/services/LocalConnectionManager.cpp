/*
 * Answers the two queries from fixed data and refuses everything about making or ending
 * connections; the class holds no state, so calls may come in any order.
 */
#include "upnp/services/LocalConnectionManager.h"

#include "avvocab/UpnpCsv.h"

#include <new>

namespace {

// Adjacent literals join into one string, so each piece but the last must end with a comma;
// without it two protocols would merge into one entry.
constexpr std::wstring_view kSourceProtocols =
    L"http-get:*:audio/lpcm:*,http-get:*:audio/mpeg:*,http-get:*:audio/x-mpeg:*,http-get:*:audio/mpg:*,"
    L"http-get:*:audio/mp3:*,http-get:*:video/mpeg:*,http-get:*:video/mpeg2:*,http-get:*:video/x-mpeg:*,"
    L"http-get:*:video/mpg:*,http-get:*:video/MP1S:*,http-get:*:image/jpeg:*,http-get:*:image/jpg:*,"
    L"http-get:*:image/bmp:*,http-get:*:image/x-ms-bmp:*,http-get:*:audio/mpegurl:*,http-get:*:audio/x-mpegurl:*";

}

HRESULT LocalConnectionManager::GetProtocolInfo(std::vector<std::wstring>* source, std::vector<std::wstring>* sink)
{
    try {
        *source = UpnpCsv::Split(kSourceProtocols);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Reached only after a successful split: on E_OUTOFMEMORY sink keeps what the caller had in
    // it.
    sink->clear();
    return S_OK;
}

HRESULT LocalConnectionManager::PrepareForConnection(std::wstring_view, std::wstring_view, ULONG, UpnpDirection, ULONG*,
                                                     LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT LocalConnectionManager::ConnectionComplete(ULONG)
{
    return E_NOTIMPL;
}

HRESULT LocalConnectionManager::GetCurrentConnectionIDs(std::vector<ULONG>* connectionIds)
{
    try {
        // The count comes first: one element of value 0, replacing whatever the list held.
        connectionIds->assign(1, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT LocalConnectionManager::GetCurrentConnectionInfo(ULONG, LONG*, LONG*, std::wstring*, std::wstring*, ULONG*,
                                                         UpnpDirection*, UpnpConnectionStatus*)
{
    return E_NOTIMPL;
}
