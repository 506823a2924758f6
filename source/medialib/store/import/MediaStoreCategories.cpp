/*
 * Files an object under category containers by its album, actor, artist, director and genre
 * values, and removes category containers that a query reports as unused. ReadCategoryEntries
 * collects the values in the form RunPerClassStep takes; that method reads the object's class,
 * maps class and property to a category kind and has a container found or created for a value that
 * maps to one. RemoveEmptyCategories goes the other way: it walks kCategoryRules and deletes
 * unused containers under a kind's root through RemoveObjectRows. CategoryKindFor and
 * kCategoryRules describe the same kinds, so a new kind concerns both.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaClass.h"

#include <new>
#include <vector>

namespace {

// What the category step makes of an object, by its class.
enum class CategoryClass { None, Audio, MusicVideo, Video, Image };

CategoryClass ClassifyForCategories(std::wstring_view className)
{
    using MediaClass::IsPrefixOf;
    if (IsPrefixOf(className, L"object.item.audioItem") || IsPrefixOf(className, L"object.item.cdtrack"))
        return CategoryClass::Audio;
    // Tested before the plain video item, whose class name is the start of this one; the other way
    // round, a music video would be classed as Video.
    if (IsPrefixOf(className, L"object.item.videoItem.musicVideoClip"))
        return CategoryClass::MusicVideo;
    if (IsPrefixOf(className, L"object.item.videoItem") || IsPrefixOf(className, L"object.container.movieSet")
        || IsPrefixOf(className, L"object.container.dvd"))
        return CategoryClass::Video;
    if (IsPrefixOf(className, L"object.item.imageItem"))
        return CategoryClass::Image;
    return CategoryClass::None;
}

// The category kind that a value of the property files under for the class; 0 for none.
int CategoryKindFor(WellKnownName property, CategoryClass objectClass)
{
    // Music videos file as music: their Artist gives CategoryMusicArtist, while their Actor gives
    // 0.
    const bool music = objectClass == CategoryClass::Audio || objectClass == CategoryClass::MusicVideo;
    const bool video = objectClass == CategoryClass::Video;
    switch (property) {
    case WellKnownName::Actor:
        return video ? CategoryVideoActor : 0;
    case WellKnownName::Director:
        return video ? CategoryVideoDirector : 0;
    case WellKnownName::Artist:
        return music ? CategoryMusicArtist : 0;
    case WellKnownName::Album:
        if (music)
            return CategoryMusicAlbum;
        if (video)
            return CategoryVideoAlbum;
        return objectClass == CategoryClass::Image ? CategoryPictureAlbum : 0;
    case WellKnownName::Genre:
        if (music)
            return CategoryMusicGenre;
        return video ? CategoryVideoGenre : 0;
    default:
        return 0;
    }
}

// ReadCategoryEntries binds these same properties by name, so a new one has to go into both
// places.
constexpr WellKnownName kCategoryProperties[] = {
    WellKnownName::Album, WellKnownName::Actor, WellKnownName::Artist, WellKnownName::Director, WellKnownName::Genre,
};

// Each kind's property, and the classes whose values keep its containers alive.
struct CategoryRule {
    int kind;
    WellKnownName property;
    // The query takes two classes, so a kind kept by a single class names it twice.
    WellKnownClass keptBy[2];
};

constexpr CategoryRule kCategoryRules[] = {
    {CategoryMusicAlbum, WellKnownName::Album, {WellKnownClass::AudioItem, WellKnownClass::MusicVideoClip}},
    {CategoryMusicArtist, WellKnownName::Artist, {WellKnownClass::AudioItem, WellKnownClass::MusicVideoClip}},
    {CategoryMusicGenre, WellKnownName::Genre, {WellKnownClass::AudioItem, WellKnownClass::MusicVideoClip}},
    {CategoryPictureAlbum, WellKnownName::Album, {WellKnownClass::ImageItem, WellKnownClass::ImageItem}},
    {CategoryVideoAlbum, WellKnownName::Album, {WellKnownClass::VideoItem, WellKnownClass::VideoItem}},
    {CategoryVideoActor, WellKnownName::Actor, {WellKnownClass::VideoItem, WellKnownClass::MovieSet}},
    {CategoryVideoDirector, WellKnownName::Director, {WellKnownClass::VideoItem, WellKnownClass::MovieSet}},
    {CategoryVideoGenre, WellKnownName::Genre, {WellKnownClass::VideoItem, WellKnownClass::MovieSet}},
};

}

// Stores the bare pointer, so the writer must stay alive while it is set. Null sends
// RunPerClassStep back to the store's own FindOrCreateCategoryContainer.
void MediaStore::SetCategoryWriter(CategoryWriter* writer)
{
    categoryWriter = writer;
}

// S_FALSE means that a row was read; S_OK means that there was none, and the name stays empty.
HRESULT MediaStore::ReadObjectClassName(std::int64_t objectId, std::wstring* className)
{
    className->clear();
    SqliteStatement& select = Statement(StoreSql::SelectObjectClassName);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, objectId);
    if (hr == S_FALSE)
        *className = select.ColumnText(0);
    return hr;
}

// Takes the entries by value because finding a music album can rewrite an entry's text. The first
// failure ends the loop; this method does not undo what was done for earlier entries.
HRESULT MediaStore::RunPerClassStep(std::int64_t objectId, std::vector<CategoryValue> entries)
{
    if (entries.empty())
        return S_OK;
    std::wstring className;
    HRESULT hr = ReadObjectClassName(objectId, &className);
    if (FAILED(hr))
        return hr;
    const CategoryClass objectClass = ClassifyForCategories(className);
    if (objectClass == CategoryClass::None)
        return S_OK;
    for (CategoryValue& entry : entries) {
        // Stays 0 for a property that the class does not file, such as Director on an audio item.
        int kind = 0;
        for (const WellKnownName property : kCategoryProperties) {
            if (entry.propertyNameId == wellKnownIds[property])
                kind = CategoryKindFor(property, objectClass);
        }
        if (kind == 0)
            continue;
        const bool musicVideo = objectClass == CategoryClass::MusicVideo;
        std::int64_t containerId = -1;
        hr = categoryWriter ? categoryWriter->FindOrCreateCategoryContainer(kind, true, musicVideo, entry, &containerId)
                            : FindOrCreateCategoryContainer(kind, true, musicVideo, entry, &containerId);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A failed push_back is noted in grown and reported once ForEachRow returns; an error of the query
// itself takes precedence. After a failure the list may be partial.
HRESULT MediaStore::ReadCategoryEntries(std::int64_t objectId, std::vector<CategoryValue>* entries)
{
    HRESULT grown = S_OK;
    const HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectCategoryValuesOfObject),
        [&](SqliteStatement& row) {
            try {
                entries->push_back({row.ColumnInt64(0), objectId, row.ColumnText(1)});
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        objectId, wellKnownIds[WellKnownName::Album], wellKnownIds[WellKnownName::Actor],
        wellKnownIds[WellKnownName::Artist], wellKnownIds[WellKnownName::Director], wellKnownIds[WellKnownName::Genre]);
    return FAILED(hr) ? hr : grown;
}

HRESULT MediaStore::RemoveEmptyCategories()
{
    for (const CategoryRule& rule : kCategoryRules) {
        const std::int64_t categoryRoot = GetPredefinedContainerId(rule.kind);
        if (categoryRoot == -1)
            continue;
        // Each kind gets its own transaction; a return before Commit leaves it to the guard to end
        // it.
        TransactionGuard guard(this);
        HRESULT hr = guard.Begin();
        // The query reads the value counts.
        if (FAILED(hr) || FAILED(hr = FlushValueReferences()))
            return hr;
        // Gathered first and deleted after the query, since SQLite does not define whether a
        // running select sees rows that the same connection changes.
        std::vector<std::int64_t> unused;
        HRESULT grown = S_OK;
        hr = ForEachRow(
            Statement(StoreSql::SelectUnusedCategories),
            [&](SqliteStatement& row) {
                const std::int64_t id = row.ColumnInt64(0);
                if (IsPredefinedContainer(id))
                    return;
                try {
                    unused.push_back(id);
                } catch (const std::bad_alloc&) {
                    grown = E_OUTOFMEMORY;
                }
            },
            categoryRoot, wellKnownIds[WellKnownName::Title], wellKnownIds[rule.property], wellKnownIds[rule.keptBy[0]],
            wellKnownIds[rule.keptBy[1]]);
        if (FAILED(hr) || FAILED(hr = grown))
            return hr;
        for (const std::int64_t id : unused) {
            // The update id is bumped while the object's rows still exist.
            if (FAILED(hr = BumpUpdateId(id, false)) || FAILED(hr = RemoveObjectRows(id)))
                return hr;
        }
        // Comes after the deletions, which bring the value counts down, and before Commit, so that
        // both take effect together.
        if (FAILED(hr = CollectUnusedValues()) || FAILED(hr = guard.Commit()))
            return hr;
    }
    return S_OK;
}

// Runs the deletes in order with the same object id and stops at the first failure without undoing
// the earlier ones. RemoveEmptyCategories calls it inside a transaction, so that they stand or
// fall together.
HRESULT MediaStore::RemoveObjectRows(std::int64_t objectId)
{
    // The Edge trigger takes the attribute and text rows of each property with it and
    // counts their values down.
    constexpr StoreSql kDeletes[] = {StoreSql::DeleteChildRows, StoreSql::DeleteEdge, StoreSql::DeleteEdgeClass};
    for (const StoreSql statement : kDeletes) {
        SqliteStatement& remove = Statement(statement);
        StatementScope scope(remove);
        const HRESULT hr = BindAndStep(remove, objectId);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
