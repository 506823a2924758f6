// The play queue and the build list as the script face shows them. The queue itself
// (its play order, shuffle and the moves through it) is not built yet: the operations
// that would make or change one answer E_NOTIMPL, and no queue ever exists.
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerObject.h"

namespace {

constexpr wchar_t kTemporaryPlaylistClass[] = L"object.item.playlistext";

HRESULT AddRefTo(ILumaroPlaylist* list, ILumaroPlaylist** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = list;
    if (list != nullptr)
        list->AddRef();
    return S_OK;
}

} // namespace

HRESULT PlayerObject::StartQueue()
{
    return E_NOTIMPL;
}

HRESULT PlayerObject::StartQueuePlaylist(ILumaroPlaylist*)
{
    return E_NOTIMPL;
}

HRESULT PlayerObject::StopQueue()
{
    return E_NOTIMPL;
}

HRESULT PlayerObject::GetQueue(ILumaroPlaylist** queue)
{
    return AddRefTo(queue_.Get(), queue);
}

HRESULT PlayerObject::QueueList(IDispatch*)
{
    return E_NOTIMPL;
}

HRESULT PlayerObject::PlayQueue(LONG)
{
    return E_NOTIMPL;
}

HRESULT PlayerObject::GetQueueIndex(ISearchResultItem* item, LONG* index)
{
    if (item == nullptr)
        return E_INVALIDARG;
    if (index == nullptr)
        return E_POINTER;
    *index = -1;
    return S_OK;
}

HRESULT PlayerObject::Stop(VARIANT_BOOL removeNowPlaying)
{
    if (slideshow_.IsActive()) {
        const bool background = backgroundSlideshow_;
        slideshow_.Stop(true);
        static_cast<PlayerHostInterface*>(this)->Resume(0);
        if (!background)
            return S_OK;
    }
    if (Starting())
        return S_OK;
    if (removeNowPlaying != VARIANT_FALSE)
        ClearCurrentItem();
    return Send(ecStop, 1, 1);
}

HRESULT PlayerObject::put_shuffle(VARIANT_BOOL shuffle)
{
    shuffle_ = shuffle != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::get_shuffle(VARIANT_BOOL* shuffle)
{
    if (shuffle == nullptr)
        return E_POINTER;
    *shuffle = shuffle_;
    return S_OK;
}

HRESULT PlayerObject::put_repeatsingle(VARIANT_BOOL repeat)
{
    repeatSingle_ = repeat != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::get_repeatsingle(VARIANT_BOOL* repeat)
{
    if (repeat == nullptr)
        return E_POINTER;
    *repeat = repeatSingle_;
    return S_OK;
}

HRESULT PlayerObject::put_repeatlist(VARIANT_BOOL repeat)
{
    repeatList_ = repeat != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::get_repeatlist(VARIANT_BOOL* repeat)
{
    if (repeat == nullptr)
        return E_POINTER;
    *repeat = repeatList_;
    return S_OK;
}

HRESULT PlayerObject::IsInVideoPlaylistTransition(VARIANT_BOOL* transition)
{
    if (transition == nullptr)
        return E_POINTER;
    *transition = videoTransition_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::get_buildinglist(VARIANT_BOOL* building)
{
    if (building == nullptr)
        return E_POINTER;
    *building = buildList_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::GetBuildList(ILumaroPlaylist** list)
{
    return AddRefTo(buildList_.Get(), list);
}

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

HRESULT PlayerObject::AddItemToBuildList(ISearchResultItem* item)
{
    if (!buildList_)
        return S_OK;
    Bstr listClass;
    const HRESULT hr = buildList_->GetClass(&listClass);
    if (FAILED(hr))
        return hr;
    if (listClass.view() != kTemporaryPlaylistClass)
        return S_OK;
    buildList_->StartPropertyChanges();
    VARIANT_BOOL added = VARIANT_FALSE;
    buildList_->AddItem(item, &added);
    buildList_->CommitListChanges(VARIANT_FALSE);
    FireEvent(PlayerEvent::kAddedToBuildList);
    return S_OK;
}

HRESULT PlayerObject::AddListToBuildList(IDispatch*)
{
    return E_NOTIMPL;
}
