/*
 * Builds search criteria for usage records, runs them on the scripting store, and supplies the
 * client, wait and timestamps that go with such records. Criteria are written in postfix order:
 * Term gives an operand, And an operator, and ForMedia combines them into a list that
 * SearchOwnStore can take. The functions keep no state between calls; results go into objects the
 * caller owns.
 */
#include "Lumaro/library/usage/UsageRecords.h"

#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/items/TickObject.h"

#include "common/LocalTime.h"
#include "common/UpnpValue.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/query/SearchRequest.h"
#include "platform/fs/FileAttributes.h"
#include "upnp/manager/UpnpManager.h"

namespace UsageRecords {
namespace {
// The store's writer option that keeps the private "upnp:lmr" properties.
constexpr DWORD kWithPrivateProperties = 1;
// In milliseconds; it applies only to waits the user can't cancel.
constexpr DWORD kNoCancelTimeout = 5000;

// Appends each object the search delivers to the caller's vector. It holds only a reference, so
// the vector must outlive the sink.
class CollectObjects final : public DidlObjectSink {
public:
    explicit CollectObjects(std::vector<std::unique_ptr<MediaObject>>& found) : found_(found) {}
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override
    {
        found_.push_back(std::move(object));
        return S_OK;
    }

private:
    std::vector<std::unique_ptr<MediaObject>>& found_;
};
}

SearchCriterion Term(std::wstring_view property, UpnpSearchOperator op, std::wstring_view value)
{
    return {std::wstring(property), L"", std::wstring(value), op, -1};
}

SearchCriterion And()
{
    return {L"", L"", L"", usoNone, uloAnd};
}

std::vector<SearchCriterion> ForMedia(std::wstring_view objectClass, std::wstring_view mediaId)
{
    // The operator follows its two operands: class term, id term, then "and".
    return {Term(L"upnp:class", usoEqual, objectClass), Term(kMediaId, usoEqual, mediaId), And()};
}

HRESULT SearchOwnStore(const std::vector<SearchCriterion>& criteria, const std::vector<SortCriterion>* sort,
                       std::vector<std::unique_ptr<MediaObject>>* found)
{
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (!store)
        return E_UNEXPECTED;
    // Matches are added behind whatever found already holds; nothing is cleared first. The request
    // carries bare pointers to this local sink and to the caller's criteria and sort, so none of
    // them may go away before Search returns.
    CollectObjects sink(*found);
    SearchRequest request;
    request.allObjects = true;
    request.writerOptions = kWithPrivateProperties;
    request.criteria = &criteria;
    request.sort = sort;
    request.sink = &sink;
    DWORD total = 0;
    DWORD returned = 0;
    DWORD updateId = 0;
    return store->Search(request, &total, &returned, &updateId);
}

HRESULT OwnLibraryClient(UpnpManager* manager, ComPtr<IContentDirectoryClient>& client)
{
    if (!manager)
        return E_UNEXPECTED;
    ComPtr<IMediaServerEntry> server;
    HRESULT hr = manager->FindServerByUdn(L"", server.GetAddressOf());
    // A success without a server also ends here, so a caller has to test client as well as the
    // result.
    if (FAILED(hr) || !server)
        return hr;
    ComPtr<IUpnpServiceClient> service;
    // A missing service is no error to the caller: the result is S_OK and client is left as it
    // was.
    if (FAILED(server->GetService(usiContentDirectory, TRUE, service.GetAddressOf())) || !service)
        return S_OK;
    service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.ReleaseAndGetAddressOf()));
    return S_OK;
}

HRESULT PrepareLoadWait(AppObject* owner, bool noCancel, ScriptRequest& wait)
{
    // Stays null when the user may cancel, and Prepare then gets no timeout object.
    ComPtr<TickObject> timeout;
    if (noCancel) {
        const HRESULT hr = TickObject::Create(timeout.GetAddressOf());
        if (FAILED(hr))
            return hr;
        timeout->SetTimeout(kNoCancelTimeout);
    }
    return wait.Prepare(owner, true, nullptr, timeout.Get());
}

DATE LocalNow()
{
    const ULONGLONG now = GetLocalFileTime();
    const FILETIME time = FileTimeFromUInt64(now);
    SYSTEMTIME system{};
    DATE date = 0;
    // The file time is already local and FileTimeToSystemTime applies no time zone, so the hour is
    // not shifted twice. If either conversion fails the result is 0, which as a DATE is midnight
    // on 30 December 1899.
    if (!FileTimeToSystemTime(&time, &system) || !SystemTimeToVariantTime(&system, &date))
        return 0;
    return date;
}

std::wstring LocalNowText()
{
    return UpnpValue::FormatDateTime(LocalNow());
}
}
