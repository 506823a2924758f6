/*
 * Builds search criteria and new objects for number records, and sends changes of existing ones to
 * their server. Both searches share one criteria builder. Rename and Destroy first get the
 * directory client from the record's origin, then address the record by its object id; the sink is
 * passed along for the outcome.
 */
#include "Lumaro/library/playlists/QanRecords.h"

#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "idl/ContentDirectoryClient.h"

namespace QanRecords {
namespace {
std::vector<SearchCriterion> ClassAnd(std::wstring_view property, std::wstring_view value)
{
    // Postfix order: for number 12 the terms read class, title = 12, and.
    return {
        {L"upnp:class", L"", kClass, usoEqual, -1},
        {std::wstring(property), L"", std::wstring(value), usoEqual, -1},
        {L"", L"", L"", usoNone, uloAnd},
    };
}

HRESULT ClientOf(IUnknown* origin, ComPtr<IContentDirectoryClient>& client)
{
    // Without an origin there is no server to send the change to; Rename and Destroy return this
    // failure unchanged.
    if (!origin)
        return E_UNEXPECTED;
    return origin->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
}
}

std::vector<SearchCriterion> ForMedia(std::wstring_view mediaId)
{
    return ClassAnd(kMediaIdElement, mediaId);
}

std::vector<SearchCriterion> ForNumber(std::wstring_view number)
{
    return ClassAnd(L"dc:title", number);
}

std::unique_ptr<MediaObject> Make(std::wstring_view mediaId, std::wstring_view number)
{
    std::unique_ptr<MediaObject> record = MakeLibraryRecord(kClass, number);
    if (!record || FAILED(SetElementText(*record, kMediaIdElement, mediaId)))
        return nullptr;
    return record;
}

HRESULT Rename(IUnknown* origin, const MediaObject& record, std::wstring_view number, IContentDirectorySink* sink)
{
    ComPtr<IContentDirectoryClient> client;
    HRESULT hr = ClientOf(origin, client);
    if (FAILED(hr))
        return hr;
    // The two arrays pair by position, so entry 0 of each must be the same element: the title as
    // the record was read, then the new one. A server may refuse the update when the current value
    // does not match its own.
    std::unique_ptr<MediaElement> current[1] = {MakeTextElement(L"dc:title", record.GetElementValue(L"dc:title", L""))};
    std::unique_ptr<MediaElement> renamed[1] = {MakeTextElement(L"dc:title", number)};
    return client->UpdateObject(record.objectId.GetText(), current, renamed, 1, sink);
}

HRESULT Destroy(IUnknown* origin, const MediaObject& record, IContentDirectorySink* sink)
{
    ComPtr<IContentDirectoryClient> client;
    HRESULT hr = ClientOf(origin, client);
    if (FAILED(hr))
        return hr;
    return client->DestroyObject(record.objectId.GetText(), sink);
}
}
