#include "medialib/metadata/LibraryAlbum.h"

#include <memory>
#include <string>
#include <vector>

#include "idl/UpnpAvTypes.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/query/SearchRequest.h"

namespace {

// Keeps the first object found.
class FirstObject final : public DidlObjectSink {
public:
    HRESULT Take(std::unique_ptr<MediaObject>&& taken) override
    {
        if (!object)
            object = std::move(taken);
        return S_OK;
    }
    std::unique_ptr<MediaObject> object;
};

SearchCriterion Term(std::wstring_view property, UpnpSearchOperator op, std::wstring_view value)
{
    SearchCriterion term;
    term.property = property;
    term.op = op;
    term.value = value;
    return term;
}

SearchCriterion And()
{
    SearchCriterion link;
    link.link = uloAnd;
    return link;
}

void FillWhenEmpty(std::wstring& field, std::wstring_view value)
{
    if (field.empty())
        field = value;
}

} // namespace

bool TakeLibraryAlbum(MediaInfo* info)
{
    MediaStore* store = FindThreadMediaStore(0);
    if (!store)
        return false;
    std::vector<SearchCriterion> criteria = {
        Term(L"upnp:class", usoDerivedFrom, L"object.container.album.musicAlbum"),
        Term(L"dc:title", usoEqual, info->album),
        And(),
    };
    if (!info->artists.empty()) {
        criteria.push_back(Term(L"upnp:artist", usoEqual, info->artists.front()));
        criteria.push_back(And());
    }
    FirstObject found;
    SearchRequest request;
    request.allObjects = true;
    request.criteria = &criteria;
    request.requestedCount = 1;
    request.sink = &found;
    DWORD total = 0;
    DWORD returned = 0;
    DWORD updateId = 0;
    if (FAILED(store->Search(request, &total, &returned, &updateId)) || !found.object)
        return false;
    const MediaObject& album = *found.object;
    FillWhenEmpty(info->genre, album.GetElementValue(L"upnp:genre", L""));
    FillWhenEmpty(info->date, album.GetElementValue(L"dc:date", L""));
    FillWhenEmpty(info->upc, album.GetElementValue(L"upnp:lmrupc", L""));
    FillWhenEmpty(info->artResource.path, album.GetElementValue(L"upnp:albumArtURI", L""));
    return true;
}
