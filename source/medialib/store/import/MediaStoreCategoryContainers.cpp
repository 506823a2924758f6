/*
 * Finds the category container for a property value, creates it or adds an item's values to it.
 * FindOrCreateCategoryContainer is the way in: it looks the title up under the kind's root, for
 * music albums through ChooseMusicAlbum, which may pick another title, and then goes on to
 * CreateCategoryContainer or ExtendCategoryContainer. Both read the item's values through
 * GetPropertyValues and write through the store's import and update methods. In the single-row
 * readers, S_FALSE means that a row was read and S_OK that there was none. No method here opens a
 * transaction itself, so undoing a half-done sequence is up to the caller.
 */
#include "medialib/store/MediaStore.h"

#include "common/TextEncoders.h"
#include "common/sqlite/StatementRows.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/import/CategoryPicture.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>

namespace {

constexpr std::wstring_view kMusicAlbumClass = L"object.container.album.musicAlbum";

// The properties of the item that a new container of the kind copies, in order.
std::span<const WellKnownName> CopiedProperties(int kind)
{
    // Static, because the returned span points into these arrays after the function has ended.
    static constexpr WellKnownName kMusicAlbum[] = {WellKnownName::Toc,       WellKnownName::Date,
                                                    WellKnownName::Publisher, WellKnownName::Artist,
                                                    WellKnownName::Genre,     WellKnownName::Upc};
    static constexpr WellKnownName kMusicArtist[] = {WellKnownName::Genre};
    static constexpr WellKnownName kDated[] = {WellKnownName::Date};
    switch (kind) {
    case CategoryMusicAlbum:
        return kMusicAlbum;
    case CategoryMusicArtist:
        return kMusicArtist;
    case CategoryPictureAlbum:
    case CategoryVideoAlbum:
        return kDated;
    default:
        return {};
    }
}

// "T(qualifier)": a title told apart by an artist, with no blank.
std::wstring QualifiedTitle(std::wstring_view title, std::wstring_view qualifier)
{
    // "Hits" and "Band" give "Hits(Band)". The sibling test in ChooseMusicAlbum recognises exactly
    // this shape, so the two must change together.
    std::wstring text(title);
    text += L'(';
    text += qualifier;
    text += L')';
    return text;
}

// The scope ends with the call, so a caller can run several writes in a row without holding a
// statement open between them.
template <typename... Args>
HRESULT RunWrite(SqliteStatement& statement, const Args&... args)
{
    StatementScope scope(statement);
    return BindAndStep(statement, args...);
}

// Allocation failure leaves here as bad_alloc; the callers rely on a catch in
// FindOrCreateCategoryContainer or CopyProperties to turn it into E_OUTOFMEMORY.
std::unique_ptr<MediaElement> MakeTextElement(std::wstring_view name, std::wstring_view text)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(text);
    return element;
}

}

// Returns S_FALSE for a container that was already there and a success code from the import for a
// new one. With create false, a missing container gives S_OK and an id of -1. The value's text may
// come back changed for a music album. When extending the container or updating the item fails,
// the id found is still handed out with the error.
HRESULT MediaStore::FindOrCreateCategoryContainer(int kind, bool create, bool musicVideo, CategoryValue& value,
                                                  std::int64_t* containerId)
{
    *containerId = -1;
    // The range test here and the kind <= CategoryMusicGenre test below lean on the order of the
    // kinds, with the music kinds first.
    if (kind < CategoryMusicAlbum || kind > CategoryVideoGenre)
        return E_INVALIDARG;
    const std::int64_t categoryRoot = GetPredefinedContainerId(kind);
    if (categoryRoot == -1)
        return E_UNEXPECTED;
    try {
        // Copied before the lookup, as ChooseMusicAlbum may overwrite value.text and the item's
        // stored album still has the old text.
        const std::wstring incoming = value.text;
        std::int64_t found = -1;
        HRESULT hr = kind == CategoryMusicAlbum ? ChooseMusicAlbum(categoryRoot, value, &found)
                                                : FindCategoryByTitle(categoryRoot, value.text, &found);
        if (FAILED(hr)) {
            *containerId = found;
            return hr;
        }
        if (found == -1 && create) {
            if (FAILED(hr = CreateCategoryContainer(kind, musicVideo, value, &found)))
                return hr;
        } else if (found != -1) {
            // Music containers gather values from their items; video and picture containers keep
            // what they were created with.
            if (value.itemId != -1 && kind <= CategoryMusicGenre
                && FAILED(hr = ExtendCategoryContainer(kind, musicVideo, value.itemId, found))) {
                *containerId = found;
                return hr;
            }
            hr = S_FALSE;
        }
        // The item's album follows the title chosen for it; its own filing under the new
        // text then finds this container and keeps the text.
        if (kind == CategoryMusicAlbum && value.itemId != -1 && value.text != incoming) {
            // With "Hits" as the incoming text and "Hits(Band)" as the chosen one, the item's
            // "Hits" is the current element and "Hits(Band)" its replacement.
            const std::unique_ptr<MediaElement> current = MakeTextElement(L"upnp:album", incoming);
            const std::unique_ptr<MediaElement> chosen = MakeTextElement(L"upnp:album", value.text);
            MediaElement* currents[] = {current.get()};
            MediaElement* chosens[] = {chosen.get()};
            // Kept in its own variable, so that a successful update does not hide whether the
            // container was found or created.
            const HRESULT updated = UpdateObject(&value.itemId, nullptr, true, false, currents, chosens, 1);
            if (FAILED(updated)) {
                *containerId = found;
                return updated;
            }
        }
        *containerId = found;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// With create false and an item id of -1 this is a pure lookup: nothing is created, extended or
// updated. S_FALSE comes with the id of the container, S_OK with -1.
HRESULT MediaStore::WriteDiscAlbum(int disc, std::wstring_view text, std::int64_t* containerId)
{
    // Covers the copy of the text, which is made before the callee's own try block starts.
    try {
        CategoryValue value{-1, -1, std::wstring(text)};
        return FindOrCreateCategoryContainer(disc, false, false, value, containerId);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Folds "row read" and "no row" into S_OK, so callers tell them apart by the id, which is -1 when
// nothing matched.
HRESULT MediaStore::FindCategoryByTitle(std::int64_t categoryRoot, std::wstring_view title, std::int64_t* containerId)
{
    *containerId = -1;
    SqliteStatement& select = Statement(StoreSql::FindChildByTitle);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, wellKnownIds[WellKnownName::Title], title, categoryRoot);
    if (hr == S_FALSE)
        *containerId = select.ColumnInt64(0);
    return FAILED(hr) ? hr : S_OK;
}

// Picks the album for a title in falling order of preference and leaves the title that goes with
// it in value.text. The id is written when an album is looked up or chosen, not otherwise, so the
// caller must pass it in as -1; if it is still -1 on return, value.text is the title for a new
// album.
HRESULT MediaStore::ChooseMusicAlbum(std::int64_t categoryRoot, CategoryValue& value, std::int64_t* containerId)
{
    const std::wstring title = value.text;
    std::int64_t plain = -1;
    HRESULT hr = FindCategoryByTitle(categoryRoot, title, &plain);
    std::vector<std::wstring> artists;
    if (FAILED(hr) || FAILED(hr = GetPropertyValues(wellKnownIds[WellKnownName::Artist], value.itemId, &artists)))
        return hr;
    // The plain title, when its album shares an artist with the item.
    bool shares = false;
    if (plain != -1 && FAILED(hr = SharesArtist(plain, artists, &shares)))
        return hr;
    if (shares) {
        *containerId = plain;
        return S_OK;
    }
    // The title told apart by one of the item's artists.
    for (const std::wstring& artist : artists) {
        const std::wstring qualified = QualifiedTitle(title, artist);
        std::int64_t candidate = -1;
        if (FAILED(hr = FindCategoryByTitle(categoryRoot, qualified, &candidate)))
            return hr;
        // The candidate may share any of the item's artists, not just the one in its title.
        // Without a candidate, shares is still false here, as a true value has already returned.
        if (candidate != -1 && FAILED(hr = SharesArtist(candidate, artists, &shares)))
            return hr;
        if (shares) {
            value.text = qualified;
            *containerId = candidate;
            return S_OK;
        }
    }
    // The album that the item's folder already files the title under.
    if (!title.empty()) {
        std::wstring siblingTitle;
        const auto qualifies = [&](const std::wstring& album) {
            // For "Hits" this takes "Hits" and "Hits(Band)", but not "Hits(Band) Live", which does
            // not end in a bracket. The size test comes first and keeps the index into the album
            // in range. Titles are compared by the rules of the store's locale.
            const bool matches = LocaleCompareString(lcid, album, title) == 0
                || (album.size() > title.size() + 1 && album[title.size()] == L'(' && album.back() == L')'
                    && LocaleCompareString(lcid, std::wstring_view(album).substr(0, title.size()), title) == 0);
            if (matches)
                siblingTitle = album;
            return matches;
        };
        if (FAILED(hr = GetSiblingAlbumTitles(value.itemId, qualifies)))
            return hr;
        if (!siblingTitle.empty()) {
            // The sibling's title is kept even when no container has it; the id is then -1 and the
            // caller creates the album under that title.
            value.text = siblingTitle;
            return FindCategoryByTitle(categoryRoot, siblingTitle, containerId);
        }
    }
    // A title taken by other artists' albums becomes a new album told apart by the
    // item's first artist; an item without artists joins the plain title.
    if (plain != -1) {
        if (artists.empty())
            *containerId = plain;
        else
            value.text = QualifiedTitle(title, artists.front());
    }
    return S_OK;
}

// Stops at the first artist that the container lists. An empty artist list shares nothing, which
// is why an item without artists passes the first two steps of ChooseMusicAlbum.
HRESULT MediaStore::SharesArtist(std::int64_t containerId, const std::vector<std::wstring>& artists, bool* shares)
{
    *shares = false;
    for (const std::wstring& artist : artists) {
        const HRESULT hr = ListsPropertyValue(containerId, wellKnownIds[WellKnownName::Artist], artist, true, shares);
        if (FAILED(hr) || *shares)
            return hr;
    }
    return S_OK;
}

// Builds the container in memory and writes it with a single import below the kind's root, so a
// failure while it is being filled leaves nothing stored. Running out of memory is caught in
// FindOrCreateCategoryContainer.
HRESULT MediaStore::CreateCategoryContainer(int kind, bool musicVideo, const CategoryValue& value,
                                            std::int64_t* containerId)
{
    auto container = std::make_unique<MediaObject>();
    container->SetContainer(true);
    container->name.SetText(L"container");
    container->upnpClass.SetText(GetPredefinedContainer(kind).collectsClass);
    HRESULT hr = container->AddElement(MakeTextElement(L"dc:title", value.text));
    if (SUCCEEDED(hr) && musicVideo)
        hr = container->AddElement(MakeTextElement(GetWellKnownName(WellKnownName::MusicVideo), L"1"));
    if (FAILED(hr))
        return hr;
    // Without an item there is nothing to copy, and the container gets its title, class and
    // perhaps a picture.
    if (value.itemId != -1) {
        std::vector<PropertyName> names;
        for (const WellKnownName name : CopiedProperties(kind))
            names.push_back({wellKnownIds[name], GetWellKnownName(name)});
        if (FAILED(hr = CopyProperties(names.data(), names.size(), value.itemId, container.get())))
            return hr;
    }
    if (FAILED(hr = AddCategoryPicture(*this, kind, value.itemId, value.text, *container)))
        return hr;
    return ImportDidl(GetPredefinedContainerId(kind), nullptr, container.get(), containerId);
}

// Adds what the item has and the container lacks: artists and genres for an album, genres for an
// artist, and for a genre container nothing but the music video mark. An album listing artist A
// that receives an item by A and B gains B.
HRESULT MediaStore::ExtendCategoryContainer(int kind, bool musicVideo, std::int64_t itemId, std::int64_t containerId)
{
    std::vector<std::unique_ptr<MediaElement>> additions;
    const auto addMissing = [&](WellKnownName name, std::wstring_view text) {
        const std::wstring_view qualifiedName = GetWellKnownName(name);
        // The store does not know the additions still waiting here, so a genre that the item lists
        // twice would be added twice without this check.
        for (const auto& addition : additions) {
            if (addition->name.GetText() == qualifiedName && addition->value.GetText() == text)
                return S_OK;
        }
        bool listed = false;
        const HRESULT hr = ListsPropertyValue(containerId, wellKnownIds[name], text, false, &listed);
        if (SUCCEEDED(hr) && !listed)
            additions.push_back(MakeTextElement(qualifiedName, text));
        return hr;
    };
    HRESULT hr = S_OK;
    if (musicVideo && FAILED(hr = addMissing(WellKnownName::MusicVideo, L"1")))
        return hr;
    std::vector<WellKnownName> extended{WellKnownName::Genre};
    // Put in front, so that artists are added before genres.
    if (kind == CategoryMusicAlbum)
        extended.insert(extended.begin(), WellKnownName::Artist);
    if (kind != CategoryMusicGenre) {
        for (const WellKnownName name : extended) {
            std::vector<std::wstring> values;
            if (FAILED(hr = GetPropertyValues(wellKnownIds[name], itemId, &values)))
                return hr;
            for (const std::wstring& text : values) {
                if (FAILED(hr = addMissing(name, text)))
                    return hr;
            }
        }
    }
    // With nothing to add, UpdateObject is not called at all.
    if (additions.empty())
        return S_OK;
    // A null current element pairs with each new one: these are additions that replace nothing.
    std::vector<MediaElement*> currents(additions.size(), nullptr);
    std::vector<MediaElement*> news;
    for (const auto& addition : additions)
        news.push_back(addition.get());
    return UpdateObject(&containerId, nullptr, true, false, currents.data(), news.data(), news.size());
}

// Points an album art text row at the value for another path. The value must exist and be indexed
// before the row can refer to it. The old value loses one reference but is not deleted here.
HRESULT MediaStore::ReplaceArtUri(std::int64_t textRowId, std::int64_t oldValueId, std::wstring_view path)
{
    std::int64_t newValueId = -1;
    HRESULT hr = GetOrCreateValue(true, wellKnownIds[WellKnownName::AlbumArtUri], -1, path, &newValueId);
    if (FAILED(hr) || FAILED(hr = IndexPath(path, newValueId, false)))
        return hr;
    // Adding the new reference before removing the old one keeps the count from dipping when both
    // ids are the same value.
    if (FAILED(hr = RunWrite(Statement(StoreSql::UpdateTextRowValue), newValueId, textRowId))
        || FAILED(hr = RunWrite(Statement(StoreSql::AddValueReference), newValueId)))
        return hr;
    return RunWrite(Statement(StoreSql::RemoveValueReference), oldValueId);
}

// Adds the values grouped by property, in the order of the names. After a failure the target keeps
// the elements added so far. A count of 0 succeeds and adds nothing.
HRESULT MediaStore::CopyProperties(const PropertyName* names, size_t count, std::int64_t itemId, MediaObject* target)
{
    try {
        for (size_t i = 0; i < count; ++i) {
            std::vector<std::wstring> values;
            HRESULT hr = GetPropertyValues(names[i].nameId, itemId, &values);
            if (FAILED(hr))
                return hr;
            for (const std::wstring& text : values) {
                if (FAILED(hr = target->AddElement(MakeTextElement(names[i].qualifiedName, text))))
                    return hr;
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Appends to the list without clearing it. Empty texts are left out, so an empty artist cannot
// lead to a title such as "Hits()".
HRESULT MediaStore::GetPropertyValues(std::int64_t nameId, std::int64_t objectId, std::vector<std::wstring>* values)
{
    HRESULT grown = S_OK;
    const HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectPropertyTexts),
        [&](SqliteStatement& row) {
            try {
                std::wstring text = row.ColumnText(0);
                if (!text.empty())
                    values->push_back(std::move(text));
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        objectId, nameId);
    return FAILED(hr) ? hr : grown;
}

// Returns S_FALSE with the id of a match, or S_OK with -1. A null artist accepts any album of that
// title. If the album class is not stored yet, it is not created and the answer is "none".
HRESULT MediaStore::FindMusicAlbum(std::wstring_view title, const std::wstring* artist, std::int64_t* albumId)
{
    *albumId = -1;
    std::int64_t albumClass = -1;
    HRESULT hr = FindClassByFullName(false, kMusicAlbumClass, &albumClass);
    if (FAILED(hr) || albumClass == -1)
        return FAILED(hr) ? hr : S_OK;
    std::vector<std::int64_t> albums;
    try {
        if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectCategoriesByTitle), &albums,
                                           wellKnownIds[WellKnownName::Title], title, albumClass)))
            return hr;
        // Makes the choice independent of the query's row order: of the matching albums 40 and 12,
        // 12 is taken.
        std::sort(albums.begin(), albums.end());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (const std::int64_t album : albums) {
        if (artist) {
            bool listed = false;
            if (FAILED(hr = ListsPropertyValue(album, wellKnownIds[WellKnownName::Artist], *artist, false, &listed)))
                return hr;
            if (!listed)
                continue;
        }
        *albumId = album;
        return S_FALSE;
    }
    return S_OK;
}

// Reads the first row alone; without one the text keeps what the caller had in it.
HRESULT MediaStore::ReadFirstElementText(std::int64_t objectId, std::wstring_view name, std::wstring* text)
{
    SqliteStatement& select = Statement(StoreSql::SelectPropertiesByName);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, objectId, name);
    if (hr == S_FALSE)
        *text = select.ColumnText(2);
    return hr;
}

// Offers the non-empty titles to take one by one until it returns true. The result is S_OK whether
// or not one was taken, so the caller has to record the hit itself, as ChooseMusicAlbum does. The
// statement is still open during the callback, which therefore must not run this query again.
HRESULT MediaStore::GetSiblingAlbumTitles(std::int64_t itemId, const std::function<bool(const std::wstring&)>& take)
{
    SqliteStatement& select = Statement(StoreSql::SelectSiblingAlbumTitles);
    StatementScope scope(select);
    HRESULT hr = BindAndStep(select, itemId, wellKnownIds[WellKnownName::Album]);
    try {
        // BindAndStep has already fetched the first row; the loop steps to later ones and ends on
        // the last row or an error.
        for (; hr == S_FALSE; hr = SqliteResultToHResult(select.Step())) {
            const std::wstring title = select.ColumnText(0);
            if (!title.empty() && take(title))
                return S_OK;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return hr;
}

// The outputs are written together when there is a row and left alone otherwise. The two ids are
// the kind that ReplaceArtUri takes to swap the picture.
HRESULT MediaStore::ReadItemPicture(std::int64_t itemId, std::int64_t* textRowId, std::int64_t* valueId,
                                    std::wstring* path)
{
    SqliteStatement& select = Statement(StoreSql::SelectPropertyTextRows);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, itemId, wellKnownIds[WellKnownName::AlbumArtUri]);
    if (hr != S_FALSE)
        return hr;
    *textRowId = select.ColumnInt64(0);
    *valueId = select.ColumnInt64(1);
    *path = select.ColumnText(2);
    return S_FALSE;
}

// Leaves the text untouched unless S_FALSE is returned, so a caller can set a default beforehand.
HRESULT MediaStore::ReadOwnPropertyText(std::int64_t objectId, WellKnownName name, std::wstring* text)
{
    SqliteStatement& select = Statement(StoreSql::SelectOwnPropertyTexts);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, objectId, wellKnownIds[name]);
    if (hr == S_FALSE)
        *text = select.ColumnText(0);
    return hr;
}
