/*
 * Turns an automatic playlist type into a query and starts it on a list the caller has made. Types
 * 0 to 3 first search the own store for usage records and then fetch the media these name; types 4
 * to 7 search for the media directly. Both paths give the list its titled object before anything
 * can fail, so a list whose build fails still has its title.
 */
#include "Lumaro/library/usage/AutoPlaylistBuilder.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/items/MediaId.h"
#include "Lumaro/library/usage/UsageRecords.h"
#include "common/UpnpValue.h"

namespace {
using UsageRecords::And;
using UsageRecords::Term;

constexpr double kNewForDays = 7.0;

struct UsageListKind {
    const wchar_t* mediaType;
    const wchar_t* sortProperty;
    LONG limit;
};
// Indexed by the type itself, so the order of the rows is fixed: type 2 is audio by play time, at
// most 25.
constexpr UsageListKind kUsageKinds[] = {
    {L"audio", L"upnp:lmrplaycount", 25},
    {L"video", L"upnp:lmrplaycount", 10},
    {L"audio", L"upnp:lmrplaytime", 25},
    {L"video", L"upnp:lmrplaytime", 10},
};

struct SearchKind {
    const wchar_t* itemClass;
    const wchar_t* property;
    bool sinceLastWeek;
};
// Subtracted from the type to index the table below: type 6 gives row 2, audio by time added.
constexpr LONG kFirstSearchType = 4;
constexpr SearchKind kSearchKinds[] = {
    {L"object.item.audioItem", L"upnp:lmruserRating", false},
    {L"object.item.videoItem", L"upnp:lmruserRating", false},
    {L"object.item.audioItem", L"upnp:lmrtimeadd", true},
    {L"object.item.videoItem", L"upnp:lmrtimeadd", true},
};

// The records' media whose server is known now, in record order.
std::vector<UsageEntry> KnownMedia(UpnpManager& manager, const std::vector<std::unique_ptr<MediaObject>>& records)
{
    std::vector<UsageEntry> entries;
    for (const auto& record : records) {
        UsageEntry entry;
        entry.title = record->GetElementValue(L"dc:title", L"");
        ComPtr<IMediaServerEntry> server;
        // An id that does not split, has no device part or names a server the manager does not
        // know is left out here, before the limit is applied. With 40 records of which 12 drop
        // out, 28 are passed on with the limit of 25.
        if (SplitMediaId(record->GetElementValue(UsageRecords::kMediaId, L""), &entry.deviceId, &entry.objectId)
            && !entry.deviceId.empty()
            && SUCCEEDED(manager.FindServerByUdn(entry.deviceId.c_str(), server.GetAddressOf())) && server)
            entries.push_back(std::move(entry));
    }
    return entries;
}
}

namespace AutoPlaylistBuilder {

HRESULT BuildFromUsage(ReadOnlyPlaylistItem& list, bool noWait, LONG type, std::wstring_view title)
{
    std::unique_ptr<MediaObject> object = MakeAutoPlaylistObject(title);
    if (!object)
        return E_OUTOFMEMORY;
    list.SetObject(std::move(object));
    if (type < 0 || type >= static_cast<LONG>(std::size(kUsageKinds)))
        return E_UNEXPECTED;
    const UsageListKind& kind = kUsageKinds[type];
    const std::vector<SearchCriterion> criteria{Term(L"upnp:class", usoEqual, UsageRecords::kMediaDataClass),
                                                Term(UsageRecords::kMediaType, usoEqual, kind.mediaType), And()};
    // The false asks for descending order, so the highest count or latest time comes first.
    const std::vector<SortCriterion> sort{{kind.sortProperty, L"", false}};
    std::vector<std::unique_ptr<MediaObject>> records;
    HRESULT hr = UsageRecords::SearchOwnStore(criteria, &sort, &records);
    if (FAILED(hr))
        return hr;
    UpnpManager* manager = list.Owner() ? list.Owner()->Manager() : nullptr;
    if (!manager)
        return UPNP_E_MANAGER_NOT_READY;
    return list.StartFetch(KnownMedia(*manager, records), kind.limit, noWait);
}

HRESULT BuildFromSearch(AutoPlaylistItem& list, bool noWait, LONG type, std::wstring_view title,
                        std::wstring_view filterProperty, const wchar_t* filterValue)
{
    std::unique_ptr<MediaObject> object = MakeAutoPlaylistObject(title);
    if (!object)
        return E_OUTOFMEMORY;
    list.SetObject(std::move(object));
    const LONG index = type - kFirstSearchType;
    if (index < 0 || index >= static_cast<LONG>(std::size(kSearchKinds)))
        return E_UNEXPECTED;
    const SearchKind& kind = kSearchKinds[index];
    // Times are counted in days, so the subtraction gives the moment one week ago, written as text
    // like the property it is compared with. The rating lists use a fixed lower bound of 4, which
    // itself still matches.
    const std::wstring bound =
        kind.sinceLastWeek ? UpnpValue::FormatDateTime(UsageRecords::LocalNow() - kNewForDays) : L"4";
    std::vector<SearchCriterion> criteria{Term(L"upnp:class", usoDerivedFrom, kind.itemClass),
                                          Term(kind.property, usoGreaterOrEqual, bound), And()};
    // Each further term brings its own operator: class, property, and, filter, and. An empty
    // property or a null value means no filter, while an empty but non-null value is still
    // compared.
    if (!filterProperty.empty() && filterValue) {
        criteria.push_back(Term(filterProperty, usoEqual, filterValue));
        criteria.push_back(And());
    }
    // Items with equal ratings or times are ordered by title, ascending.
    std::vector<SortCriterion> sort{{kind.property, L"", false}, {L"dc:title", L"", true}};
    return list.StartSearch(std::move(criteria), std::move(sort), noWait);
}

}
