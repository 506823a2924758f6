/*
 * Removes the elements that refer to files at or below a path, and marks as dirty the thumbnails
 * of the containers whose art may depend on them. For each element, a rule chosen by the class of
 * its object names the element that art is made from and the categories the object appears in. The
 * marking comes before the deletion, because it reads the rows that the deletion takes away. In
 * the row lookups and class tests here, S_FALSE is the positive answer (a row, or a match) and
 * S_OK the negative one.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaElement.h"

#include <new>
#include <span>
#include <string>
#include <vector>

namespace {

// A property whose values name category containers of a class.
struct CategoryLink {
    WellKnownName property;
    WellKnownClass category;
};

constexpr CategoryLink kMusicCategories[] = {
    {WellKnownName::Genre, WellKnownClass::MusicGenre},
    {WellKnownName::Artist, WellKnownClass::MusicArtist},
};
constexpr CategoryLink kVideoCategories[] = {
    {WellKnownName::Genre, WellKnownClass::MovieGenre},
    {WellKnownName::Actor, WellKnownClass::MovieActor},
    {WellKnownName::Director, WellKnownClass::MovieDirector},
    {WellKnownName::Album, WellKnownClass::VideoAlbum},
};
constexpr CategoryLink kImageCategories[] = {
    {WellKnownName::Album, WellKnownClass::PhotoAlbum},
};

// The kinds of object whose art is made from one of their elements, tried in order:
// the first rule whose class the object has decides.
struct ArtRule {
    WellKnownClass objectClass;
    // A second class that the rule accepts as well; rules for a single class repeat it here.
    WellKnownClass otherClass;
    // Finds the element the art is made from.
    StoreSql sourceLookup;
    WellKnownName sourceName;
    // Whether the source is told apart by its flag, and the flag it has.
    bool flagMatters;
    // Has no effect when flagMatters is false.
    bool sourceFlagged;
    std::span<const CategoryLink> categories;
};

// In UPnP a music video clip is also a video item, so its rule has to stand before the VideoItem
// one to get the music categories.
const ArtRule kArtRules[] = {
    {WellKnownClass::AudioItem, WellKnownClass::AudioItem, StoreSql::SelectChildByName, WellKnownName::AlbumArtUri,
     false, false, kMusicCategories},
    {WellKnownClass::MusicVideoClip, WellKnownClass::MusicVideoClip, StoreSql::SelectFlaggedChildByName,
     WellKnownName::Res, true, true, kMusicCategories},
    {WellKnownClass::VideoItem, WellKnownClass::MovieSet, StoreSql::SelectFlaggedChildByName, WellKnownName::Res, true,
     true, kVideoCategories},
    {WellKnownClass::ImageItem, WellKnownClass::ImageItem, StoreSql::SelectUnflaggedChildByName, WellKnownName::Res,
     true, false, kImageCategories},
};

}

HRESULT MediaStore::RemoveFileReferencesUnderPath(std::wstring_view path)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<std::int64_t> valueIds;
    if (FAILED(hr = FindPathValuesAtOrBelow(path, &valueIds)))
        return hr;
    // The ids are collected in full before the first removal, so no query is still reading
    // elements while they are deleted.
    std::vector<std::int64_t> elements;
    for (const std::int64_t valueId : valueIds) {
        if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectFlaggedResourcesOfValue), &elements, valueId,
                                           wellKnownIds[WellKnownName::Res])))
            return hr;
    }
    for (const std::int64_t valueId : valueIds) {
        if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectElementsOfValue), &elements, valueId,
                                           wellKnownIds[WellKnownName::AlbumArtUri])))
            return hr;
    }
    for (const std::int64_t elementId : elements) {
        if (FAILED(hr = RemoveElement(elementId)))
            return hr;
    }
    return guard.Commit();
}

HRESULT MediaStore::RemoveElement(std::int64_t elementId)
{
    // Has to come first: once the edge is deleted, neither its object nor its part in the art can
    // be looked up.
    const HRESULT hr = InvalidateArtForElement(elementId);
    if (FAILED(hr))
        return hr;
    SqliteStatement& remove = Statement(StoreSql::DeleteEdge);
    StatementScope scope(remove);
    return BindAndStep(remove, elementId);
}

// Marks the object's category containers, and its parent folder when the element itself could be
// the source of the art. An object that fits no rule needs nothing.
HRESULT MediaStore::InvalidateArtForElement(std::int64_t elementId)
{
    std::int64_t objectId = -1;
    std::int64_t nameId = -1;
    bool flagged = false;
    HRESULT hr = ReadEdgeRow(elementId, &objectId, &nameId, &flagged);
    // S_OK here means there is no such element, which leaves nothing to mark.
    if (hr != S_FALSE)
        return hr;
    const ArtRule* rule = nullptr;
    for (const ArtRule& candidate : kArtRules) {
        if (FAILED(hr = IsObjectOfClass(objectId, wellKnownIds[candidate.objectClass], nullptr)))
            return hr;
        // The second class is tested only when the first did not match; either match picks the
        // rule.
        if (hr != S_FALSE && FAILED(hr = IsObjectOfClass(objectId, wellKnownIds[candidate.otherClass], nullptr)))
            return hr;
        if (hr == S_FALSE) {
            rule = &candidate;
            break;
        }
    }
    if (!rule)
        return S_OK;
    {
        SqliteStatement& select = Statement(rule->sourceLookup);
        StatementScope scope(select);
        // An object without a source element has no art of this kind, so the call ends here with
        // S_OK and marks nothing.
        if ((hr = BindAndStep(select, objectId, wellKnownIds[rule->sourceName])) != S_FALSE)
            return hr;
    }
    // Done for whichever element is going, even one that is not the source; only the folder below
    // depends on that.
    for (const CategoryLink& link : rule->categories) {
        if (FAILED(hr = MarkCategoriesDirty(objectId, link.property, link.category)))
            return hr;
    }
    // For a video item only a flagged Res counts as the source, while for an audio item
    // AlbumArtUri counts whatever its flag.
    const bool isSource =
        nameId == wellKnownIds[rule->sourceName] && (!rule->flagMatters || flagged == rule->sourceFlagged);
    if (!isSource)
        return S_OK;
    std::int64_t parentId = -1;
    // An object's own edge row gives its parent, just as the element's row gave the object.
    if ((hr = ReadEdgeRow(objectId, &parentId, nullptr, nullptr)) != S_FALSE)
        return hr;
    if ((hr = IsObjectOfClass(parentId, wellKnownIds[WellKnownClass::StorageFolder], nullptr)) != S_FALSE)
        return hr;
    return MarkThumbDirty(parentId);
}

// The outputs are written only when a row was found, which S_FALSE reports. The name and the flag
// are optional and may be null.
HRESULT MediaStore::ReadEdgeRow(std::int64_t id, std::int64_t* parentId, std::int64_t* nameId, bool* flagged)
{
    SqliteStatement& select = Statement(StoreSql::SelectEdgeRow);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, id);
    if (hr == S_FALSE) {
        *parentId = select.ColumnInt64(0);
        if (nameId)
            *nameId = select.ColumnInt64(1);
        if (flagged)
            *flagged = (select.ColumnInt64(2) & kElementFlagged) != 0;
    }
    return hr;
}

HRESULT MediaStore::MarkCategoriesDirty(std::int64_t objectId, WellKnownName property, WellKnownClass category)
{
    std::vector<std::wstring> values;
    // The row callback returns nothing, so running out of memory is kept here and reported once
    // the rows are done.
    HRESULT grown = S_OK;
    HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectPropertyTexts),
        [&](SqliteStatement& row) {
            try {
                values.push_back(row.ColumnText(0));
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        objectId, wellKnownIds[property]);
    if (FAILED(hr) || FAILED(hr = grown))
        return hr;
    std::vector<std::int64_t> containers;
    for (const std::wstring& value : values) {
        // Containers are found by title and class, so one value can bring in several of them.
        if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectCategoriesByTitle), &containers,
                                           wellKnownIds[WellKnownName::Title], value, wellKnownIds[category])))
            return hr;
    }
    for (const std::int64_t container : containers) {
        if (FAILED(hr = MarkThumbDirty(container)))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::MarkThumbDirty(std::int64_t objectId)
{
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectThumbDirty);
        StatementScope scope(select);
        // A row means the object is marked already, which is success; only S_OK, no row, goes on
        // to the insert. Marking the same container again therefore adds no second row.
        if ((hr = BindAndStep(select, objectId)) != S_OK)
            return FAILED(hr) ? hr : S_OK;
    }
    SqliteStatement& insert = Statement(StoreSql::InsertThumbDirty);
    StatementScope scope(insert);
    return BindAndStep(insert, objectId);
}
