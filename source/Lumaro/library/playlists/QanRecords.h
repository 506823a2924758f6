#pragma once
// Quick-access numbers as the library keeps them: objects of class "object.item.qan"
// in the "QANs" container, each holding the number as its "dc:title" and naming its
// media by media id ("upnp:lmrmediaid"). Several records may name one media; all of
// them count as its number. Renames and removals go to the server the record came
// from and are not awaited.
#include "idl/ContentDirectorySink.h"
#include "idl/UpnpAvTypes.h"
#include "medialib/didl/MediaObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QanRecords {
inline constexpr wchar_t kClass[] = L"object.item.qan";
inline constexpr wchar_t kMediaIdElement[] = L"upnp:lmrmediaid";

// upnp:class = "object.item.qan" and upnp:lmrmediaid = mediaId, in postfix order.
std::vector<SearchCriterion> ForMedia(std::wstring_view mediaId);
// upnp:class = "object.item.qan" and dc:title = number.
std::vector<SearchCriterion> ForNumber(std::wstring_view number);
// Null when it cannot be made.
std::unique_ptr<MediaObject> Make(std::wstring_view mediaId, std::wstring_view number);
// UpdateObject of the record's "dc:title" through origin's ContentDirectory client.
HRESULT Rename(IUnknown* origin, const MediaObject& record, std::wstring_view number, IContentDirectorySink* sink);
HRESULT Destroy(IUnknown* origin, const MediaObject& record, IContentDirectorySink* sink);
}
