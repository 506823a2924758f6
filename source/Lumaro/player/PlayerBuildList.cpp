// The build list: a playlist into which pages collect items (to save them as a playlist,
// for example) without playing them. Items go only into a temporary playlist.
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerObject.h"

HRESULT PlayerObject::get_buildinglist(VARIANT_BOOL* building)
{
    if (building == nullptr)
        return E_POINTER;
    *building = buildList_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::GetBuildList(ILumaroPlaylist** list)
{
    if (list == nullptr)
        return E_POINTER;
    *list = buildList_.Get();
    // The caller gets a reference of its own to release. With no build list the out value is null
    // and the call still succeeds.
    if (*list != nullptr)
        (*list)->AddRef();
    return S_OK;
}

// A second call replaces the earlier list, and a null list leaves the same state as StopBuildList.
HRESULT PlayerObject::StartBuildList(ILumaroPlaylist* list)
{
    buildList_ = list;
    return S_OK;
}

HRESULT PlayerObject::StopBuildList()
{
    buildList_.Reset();
    return S_OK;
}

// No build list, or one that is not temporary, makes this a successful no-op; a failing check of
// the list is passed on.
HRESULT PlayerObject::AddItemToBuildList(ISearchResultItem* item)
{
    if (!buildList_)
        return S_OK;
    HRESULT hr = S_OK;
    if (!IsTemporaryPlaylist(buildList_.Get(), &hr))
        return FAILED(hr) ? hr : S_OK;
    buildList_->StartPropertyChanges();
    VARIANT_BOOL added = VARIANT_FALSE;
    buildList_->AddItem(item, &added);
    buildList_->CommitListChanges(VARIANT_FALSE);
    FireEvent(PlayerEvent::kAddedToBuildList);
    return S_OK;
}

HRESULT PlayerObject::AddListToBuildList(IDispatch* list)
{
    if (!buildList_)
        return S_OK;
    HRESULT hr = S_OK;
    if (!IsTemporaryPlaylist(buildList_.Get(), &hr))
        return FAILED(hr) ? hr : S_OK;
    // One event covers the whole batch, and none fires when nothing was added.
    if (AddListItems(buildList_.Get(), list) > 0)
        FireEvent(PlayerEvent::kAddedToBuildList);
    return S_OK;
}
