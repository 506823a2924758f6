#include "Lumaro/library/collections/UnderAllMedia.h"

#include "idl/SearchResultItem.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/ObjectId.h"

bool IsUnderAllMedia(IBrowseItem* item)
{
    VARIANT_BOOL local = VARIANT_FALSE;
    if (!item || FAILED(item->IsLocal(&local)) || local != VARIANT_TRUE)
        return false;
    Bstr id;
    if (FAILED(item->GetId(&id)))
        return false;
    std::int64_t objectId = 0;
    bool nonNumeric = false;
    std::wstring suffix;
    if (FAILED(ParseObjectId(id.view(), false, &objectId, &nonNumeric, &suffix)) || nonNumeric || !suffix.empty())
        return false;
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    return store && store->IsInAllMedia(objectId) == S_FALSE;
}
