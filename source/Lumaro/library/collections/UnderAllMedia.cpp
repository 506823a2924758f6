/*
 * Filters out ids that cannot name a plain library object before asking the store about the rest;
 * the item overload only fetches the two inputs.
 */
#include "Lumaro/library/collections/UnderAllMedia.h"

#include "idl/SearchResultItem.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/ObjectId.h"

bool IsUnderAllMedia(bool local, std::wstring_view objectId)
{
    std::int64_t id = 0;
    bool nonNumeric = false;
    std::wstring suffix;
    // The local test comes first, so a remote server's id is not parsed as one of this library's.
    if (!local || FAILED(ParseObjectId(objectId, false, &id, &nonNumeric, &suffix)) || nonNumeric || !suffix.empty())
        return false;
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    return store && store->IsInAllMedia(id) == S_FALSE;
}

bool IsUnderAllMedia(IBrowseItem* item)
{
    VARIANT_BOOL local = VARIANT_FALSE;
    Bstr id;
    // A null item or a failed getter ends the chain with false.
    return item && SUCCEEDED(item->IsLocal(&local)) && SUCCEEDED(item->GetId(&id))
        && IsUnderAllMedia(local == VARIANT_TRUE, id.view());
}
