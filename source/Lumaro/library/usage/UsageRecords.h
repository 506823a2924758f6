#pragma once
// What bookmarks, media-data records and the usage lists share: the record classes and
// element names, their postfix criteria, the program's own store searched directly, the
// ContentDirectory client of the program's own library (the manager's first server
// entry), the wait of their loads, and the local time written as the records' timestamps.
#include "avvocab/UpnpSortCriteria.h"
#include "idl/ContentDirectoryClient.h"
#include "idl/UpnpAvTypes.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Date.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AppObject;
class ScriptRequest;
class UpnpManager;

namespace UsageRecords {
inline constexpr wchar_t kBookmarkClass[] = L"object.item.bookmark";
inline constexpr wchar_t kMediaDataClass[] = L"object.item.mediadata";
inline constexpr wchar_t kMediaId[] = L"upnp:lmrmediaid";
inline constexpr wchar_t kMediaType[] = L"upnp:lmrmediatype";
inline constexpr wchar_t kBookmarkTime[] = L"upnp:lmrbookmarktime";
inline constexpr wchar_t kTimestamp[] = L"timestamp";

// One relational term, and the "and" that joins the two entries before it.
SearchCriterion Term(std::wstring_view property, UpnpSearchOperator op, std::wstring_view value);
SearchCriterion And();
// upnp:class = objectClass and upnp:lmrmediaid = mediaId.
std::vector<SearchCriterion> ForMedia(std::wstring_view objectClass, std::wstring_view mediaId);

// Every object of the calling thread's store that matches, private properties
// included, in sort order (sort may be null). E_UNEXPECTED without the store; the
// search's failure.
HRESULT SearchOwnStore(const std::vector<SearchCriterion>& criteria, const std::vector<SortCriterion>* sort,
                       std::vector<std::unique_ptr<MediaObject>>* found);

// The ContentDirectory client of the program's own library: the manager's failure (not
// ready), S_OK with nothing when the first entry has no such client.
HRESULT OwnLibraryClient(UpnpManager* manager, ComPtr<IContentDirectoryClient>& client);

// Prepares the synchronous wait of a load for owner's page. noCancel: the user can't
// cancel it, and it gives up after 5 s instead.
HRESULT PrepareLoadWait(AppObject* owner, bool noCancel, ScriptRequest& wait);

// The local time now, and as the library writes date-times.
DATE LocalNow();
std::wstring LocalNowText();
}
