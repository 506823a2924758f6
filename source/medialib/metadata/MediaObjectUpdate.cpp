/*
 * Applies a MediaInfo record to a media object, held in memory or kept in the store.
 * UpdateFromInfo picks the target, and Refresh then handles class, single values, people, extra
 * properties and resources in that order. In store mode RefreshTarget runs each removal at once
 * but holds additions back until Finish sends them in one UpdateObject call, so Finish must come
 * last. A property whose elements are all locked gets no new value, and without replaceAll an
 * empty value in the record leaves the object's value alone.
 */
#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"
#include "medialib/store/MediaStore.h"

namespace {

constexpr DWORD kAudioKind = 1;

// Whether the object's class stays: the new class is empty, the same, an ancestor of
// the object's class, or the disc-image class of a disc-image video.
bool KeepsClass(std::wstring_view objectClass, std::wstring_view classText)
{
    if (classText.empty() || objectClass == classText)
        return true;
    // Indexing just past the prefix is in range: equal texts have already returned, so objectClass
    // is the longer one. The dot keeps the match to whole segments: "object.item" is an ancestor
    // of "object.item.videoItem", but "object.item.video" is not.
    if (objectClass.starts_with(classText) && objectClass[classText.size()] == L'.')
        return true;
    static constexpr std::array<std::wstring_view, 3> kDiscImageVideos = {
        L"object.item.videoItem.cdimg", L"object.item.videoItem.movie.cdimg",
        L"object.item.videoItem.musicVideoClip.cdimg"};
    return classText == L"object.item.cdimg"
        && std::find(kDiscImageVideos.begin(), kDiscImageVideos.end(), objectClass) != kDiscImageVideos.end();
}

// The object being refreshed: one in memory, or the stored object of an id whose new
// values are collected for one final store update.
class RefreshTarget {
public:
    RefreshTarget(MediaStore* store, MediaObject* object, std::int64_t objectId)
            : store_(store),
              object_(object),
              objectId_(objectId)
    {}

    // Removes the unlocked elements of the name; allLocked tells that only locked ones were there.
    HRESULT RemoveUnlocked(std::wstring_view name, BOOL* allLocked)
    {
        *allLocked = FALSE;
        if (store_)
            return store_->RemoveNamedProperties(objectId_, name, FALSE, FALSE, allLocked);
        MediaObject::RemoveUnlockedElements(*object_, name, allLocked);
        return S_OK;
    }

    // With replaceAll every "res" goes (in memory the unlocked ones), else only the
    // generated ones, locked or not.
    HRESULT RemoveResources(bool replaceAll)
    {
        BOOL ignored = FALSE;
        // The first flag limits the removal to generated elements, the second lets it take locked
        // ones as well.
        if (store_)
            return store_->RemoveNamedProperties(objectId_, L"res", replaceAll ? FALSE : TRUE, TRUE, &ignored);
        if (replaceAll)
            MediaObject::RemoveUnlockedElements(*object_, L"res", &ignored);
        else
            MediaObject::RemoveElementsByName(*object_, L"res", true, &ignored);
        return S_OK;
    }

    // Throws std::bad_alloc.
    void Add(std::unique_ptr<MediaElement> element, std::unique_ptr<MediaElement> current = nullptr)
    {
        if (!store_) {
            object_->elements.push_back(std::move(element));
            return;
        }
        // The two vectors stay parallel, since Finish pairs them by index. A null current value
        // marks a plain addition.
        currentValues_.push_back(std::move(current));
        newValues_.push_back(std::move(element));
    }

    void SetClass(std::wstring_view classText, std::wstring_view currentClass)
    {
        // The class is the one value sent with its current text, because no removal goes before
        // it. Other properties are removed first and then added.
        if (store_)
            Add(MakeInfoElement(L"upnp:class", classText), MakeInfoElement(L"upnp:class", currentClass));
        else
            object_->upnpClass.SetText(classText);
    }

    HRESULT Finish()
    {
        // Removals have already reached the store, so with no new values there is nothing left to
        // send.
        if (!store_ || newValues_.empty())
            return S_OK;
        // These arrays only borrow the elements for the call; the member vectors keep ownership.
        std::vector<MediaElement*> current;
        std::vector<MediaElement*> added;
        for (size_t i = 0; i < newValues_.size(); ++i) {
            current.push_back(currentValues_[i].get());
            added.push_back(newValues_[i].get());
        }
        return store_->UpdateObject(&objectId_, nullptr, true, false, current.data(), added.data(), added.size());
    }

private:
    MediaStore* store_;
    MediaObject* object_;
    std::int64_t objectId_;
    std::vector<std::unique_ptr<MediaElement>> currentValues_;
    std::vector<std::unique_ptr<MediaElement>> newValues_;
};

// One property with a single value: replaced when the record has a value (or always
// with replaceAll), unless the object's value is locked.
HRESULT RefreshProperty(RefreshTarget& target, std::wstring_view name, std::wstring_view value, bool replaceAll)
{
    // With replaceAll an empty value goes on to the removal below and adds nothing, which clears
    // an unlocked value.
    if (!replaceAll && value.empty())
        return S_OK;
    BOOL allLocked = FALSE;
    const HRESULT hr = target.RemoveUnlocked(name, &allLocked);
    if (FAILED(hr))
        return hr;
    if (!value.empty() && !allLocked)
        target.Add(MakeInfoElement(name, value));
    return S_OK;
}

HRESULT RefreshMetadata(RefreshTarget& target, const MediaInfo& info, bool replaceAll)
{
    HRESULT hr = S_OK;
    for (const InfoTextProperty& property : kInfoTextProperties) {
        if (FAILED(hr = RefreshProperty(target, property.name, info.*property.field, replaceAll)))
            return hr;
    }
    for (const InfoPeopleProperty& people : kInfoPeopleProperties) {
        const std::vector<std::wstring>& list = info.*people.field;
        if (!replaceAll && list.empty())
            continue;
        BOOL allLocked = FALSE;
        // The old names go once, before the loop. Removing inside it would, in memory, drop people
        // added a moment earlier.
        if (FAILED(hr = target.RemoveUnlocked(people.name, &allLocked)))
            return hr;
        if (allLocked)
            continue;
        for (const std::wstring& person : list)
            target.Add(MakeInfoElement(people.name, person));
    }
    // The extra properties are sorted by name: each run of one name replaces that name.
    const std::vector<MediaProperty>& extras = info.extraProperties;
    // For the names A, A, B the first pass takes indexes 0 to 1 and the second takes index 2. The
    // sort order matters: if a name came back in a later run, its removal would, in memory, also
    // hit the elements the earlier run had added.
    for (size_t first = 0; first < extras.size();) {
        size_t end = first;
        while (end < extras.size() && extras[end].name == extras[first].name)
            ++end;
        BOOL allLocked = FALSE;
        // replaceAll plays no part here, as a run has at least one entry to put in place. Names
        // absent from the extras are not touched by this loop.
        if (FAILED(hr = target.RemoveUnlocked(extras[first].name, &allLocked)))
            return hr;
        for (size_t i = first; i < end && !allLocked; ++i)
            target.Add(MakeInfoElement(extras[i].name, extras[i].value));
        first = end;
    }
    return S_OK;
}

HRESULT RefreshResources(RefreshTarget& target, const MediaInfo& info, bool replaceAll)
{
    const ResourceInfo& art = info.artResource;
    HRESULT hr = S_OK;
    // Audio items carry their picture as album art, not as a "res". An empty path gets past this
    // test only with replaceAll, and then just clears the unlocked art.
    if ((info.lookupFlags & kLookupArt) && info.resource.kind == kAudioKind && (replaceAll || !art.path.empty())) {
        BOOL allLocked = FALSE;
        if (FAILED(hr = target.RemoveUnlocked(kAlbumArtName, &allLocked)))
            return hr;
        if (!art.path.empty() && !allLocked)
            target.Add(MakeInfoElement(kAlbumArtName, art.path));
    }
    if (!(info.lookupFlags & (kLookupMetadata | kLookupArt)))
        return S_OK;
    if (FAILED(hr = target.RemoveResources(replaceAll)))
        return hr;
    std::unique_ptr<MediaElement> element;
    // The main "res" is rebuilt only when the removal above covered it. A partial refresh removed
    // just the generated ones, so the object's own "res" is still there.
    if (replaceAll) {
        if (FAILED(hr = MediaInfo::BuildResAttributes(info.resource, false, &element)))
            return hr;
        if (element)
            target.Add(std::move(element));
    }
    // For other kinds the picture becomes a generated "res", the sort that a later partial refresh
    // removes and builds again.
    if (info.resource.kind != kAudioKind && !art.path.empty()) {
        if (FAILED(hr = MediaInfo::BuildResAttributes(art, true, &element)))
            return hr;
        target.Add(std::move(element));
    }
    return S_OK;
}

HRESULT Refresh(RefreshTarget& target, const MediaInfo& info, int metadataFilled, std::wstring_view classText,
                bool replaceAll, int discNumber)
{
    const bool metadata = (info.lookupFlags & kLookupMetadata) != 0;
    // Without the metadata flag the class stays as it is, whatever classText says.
    if (metadata && !KeepsClass(info.objectClass, classText))
        target.SetClass(classText, info.objectClass);
    HRESULT hr = RefreshProperty(target, kUpcName, info.upc, replaceAll);
    if (SUCCEEDED(hr))
        hr = RefreshProperty(target, kMetadataFilledName, metadataFilled ? L"1" : L"", replaceAll);
    // Zero is a real disc number and is stored as "0". A negative number turns into an empty text,
    // which leaves the old value or, with replaceAll, clears it.
    if (SUCCEEDED(hr))
        hr = RefreshProperty(target, kDiscNumberName, discNumber >= 0 ? std::to_wstring(discNumber) : L"", replaceAll);
    if (SUCCEEDED(hr) && metadata)
        hr = RefreshMetadata(target, info, replaceAll);
    if (SUCCEEDED(hr))
        hr = RefreshResources(target, info, replaceAll);
    if (SUCCEEDED(hr))
        hr = target.Finish();
    return hr;
}

} // namespace

HRESULT MediaObject::UpdateFromInfo(MediaStore* store, MediaObject* object, const MediaInfo& info, int metadataFilled,
                                    std::wstring_view classText, int replaceAll, int discNumber)
{
    if (!store && !object)
        return E_INVALIDARG;
    try {
        // The store wins when both are given: the object is then ignored and info.objectId names
        // the one to refresh.
        RefreshTarget target(store, store ? nullptr : object, info.objectId);
        if (!store)
            return Refresh(target, info, metadataFilled, classText, replaceAll != 0, discNumber);
        // The removals and the final update stand or fall together.
        TransactionGuard guard(store);
        HRESULT hr = guard.Begin();
        if (SUCCEEDED(hr))
            hr = Refresh(target, info, metadataFilled, classText, replaceAll != 0, discNumber);
        // After a failure Commit is not reached, and the guard leaves scope uncommitted.
        return SUCCEEDED(hr) ? guard.Commit() : hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
