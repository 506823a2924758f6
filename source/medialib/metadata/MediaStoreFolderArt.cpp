// MediaStore::BuildFolderArt lives with the composer it runs: the store's own rooms
// cannot reach the art and metadata code that draws and records the pictures.
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/LocalTime.h"
#include "common/TraceLog.h"
#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/FolderArt.h"
#include "medialib/didl/MediaElement.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/FolderArtComposer.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/paths/FolderPath.h"
#include "platform/text/Utf.h"

namespace {

// Which of an item's elements a picture comes from: any, only generated ones
// (thumbnails) or only the item's own.
enum class ElementFlag { Any, Generated, Own };

struct PictureSource {
    WellKnownClass itemClass;
    WellKnownName element;
    ElementFlag flag;
};

// Audio items give their album art whether generated or not. Videos give only generated
// thumbnails, because their own "res" is the video itself, while an image's own "res" is the
// picture.
constexpr PictureSource kAlbumArt{WellKnownClass::AudioItem, WellKnownName::AlbumArtUri, ElementFlag::Any};
constexpr PictureSource kClipThumbnails{WellKnownClass::MusicVideoClip, WellKnownName::Res, ElementFlag::Generated};
constexpr PictureSource kVideoThumbnails{WellKnownClass::VideoItem, WellKnownName::Res, ElementFlag::Generated};
constexpr PictureSource kMovieSetThumbnails{WellKnownClass::MovieSet, WellKnownName::Res, ElementFlag::Generated};
constexpr PictureSource kImages{WellKnownClass::ImageItem, WellKnownName::Res, ElementFlag::Own};

// A category container takes pictures of the items whose property holds its title,
// from the first source, then the second.
struct CategoryArt {
    WellKnownClass container;
    int kind;
    WellKnownName property;
    PictureSource first;
    PictureSource second;
};

// Process looks a container up here by class id. Where both sources are the same, as for the two
// album rows, the second scan is skipped.
constexpr CategoryArt kCategories[] = {
    {WellKnownClass::MusicGenre, artMusicGenre, WellKnownName::Genre, kAlbumArt, kClipThumbnails},
    {WellKnownClass::MovieGenre, artVideoGenre, WellKnownName::Genre, kVideoThumbnails, kMovieSetThumbnails},
    {WellKnownClass::VideoAlbum, artVideoAlbum, WellKnownName::Album, kVideoThumbnails, kVideoThumbnails},
    {WellKnownClass::MusicArtist, artMusicArtist, WellKnownName::Artist, kAlbumArt, kClipThumbnails},
    {WellKnownClass::MovieActor, artVideoActor, WellKnownName::Actor, kVideoThumbnails, kMovieSetThumbnails},
    {WellKnownClass::MovieDirector, artVideoDirector, WellKnownName::Director, kVideoThumbnails, kMovieSetThumbnails},
    {WellKnownClass::PhotoAlbum, artPictureAlbum, WellKnownName::Album, kImages, kImages},
};

// Renew also uses this to recognise composites: a generated "res" with another extension stops the
// renewal.
constexpr std::wstring_view kCompositeExtension = L".png";
// Appended to the folder's own path, so "/media/films" gets the key "/media/films/folder.png".
constexpr std::wstring_view kFolderCompositeName = L"/folder.png";

std::function<void(std::int64_t)>& RunHook()
{
    // One hook serves the whole process. It stays empty until SetFolderArtRunHook sets it, and
    // BuildFolderArt tests it before use.
    static std::function<void(std::int64_t)> hook;
    return hook;
}

struct WorkEntry {
    std::int64_t containerId;
    std::int64_t classId;
};

// Appends the first column of each row to texts, keeping what is already there; args are bound in
// the order given.
template <typename... Args>
HRESULT ReadTexts(SqliteStatement& statement, std::vector<std::wstring>* texts, const Args&... args)
{
    return ForEachRowWhile(
        statement,
        [&](SqliteStatement& row) {
            texts->push_back(row.ColumnText(0));
            return true;
        },
        args...);
}

bool HasPath(const std::vector<FolderArtPicture>& pictures, const std::wstring& path)
{
    return std::any_of(pictures.begin(), pictures.end(), [&](const FolderArtPicture& p) { return p.path == path; });
}

bool HasArtist(const std::vector<FolderArtPicture>& pictures, const std::wstring& artist)
{
    return std::any_of(pictures.begin(), pictures.end(), [&](const FolderArtPicture& p) { return p.artist == artist; });
}

bool PictureExists(const std::wstring& path, ImageCache* cache)
{
    if (FileExists(path))
        return true;
    // The picture may live in the image cache alone, so a missing file is not the end. Only
    // S_FALSE from the lookup counts as found, and without a cache the answer is no.
    std::int64_t modifyTime = 0;
    DWORD size = 0;
    return cache && cache->GetEntryInfo(path, &modifyTime, &size) == S_FALSE;
}

// One run over the work list; the statements are the store's.
class FolderArtRun {
public:
    // The cache is the one of the constructing thread and may be null, so each use checks it
    // first. Statements come through the callback because this class is not part of MediaStore.
    FolderArtRun(MediaStore& store, std::function<SqliteStatement&(StoreSql)> statement)
            : store_(store),
              ids_(store.GetWellKnownIds()),
              statement_(std::move(statement)),
              cache_(ImageCache::ForCurrentThread())
    {}

    // The whole list is read before any container is processed, so Process can delete marks
    // without disturbing a running query.
    HRESULT ReadWorkList(std::vector<WorkEntry>* work)
    {
        HRESULT grown = S_OK;
        const HRESULT hr = ForEachRowWhile(statement_(StoreSql::SelectThumbDirtyWork), [&](SqliteStatement& row) {
            if (grown == S_OK) {
                // Running out of memory is turned into a result inside the callback, so no
                // exception passes through the row loop. The remaining rows are then read but not
                // kept.
                try {
                    work->push_back({row.ColumnInt64(0), row.ColumnInt64(1)});
                } catch (const std::bad_alloc&) {
                    grown = E_OUTOFMEMORY;
                }
            }
            return true;
        });
        return FAILED(hr) ? hr : grown;
    }

    // Renews one container's picture and takes its mark, inside the caller's
    // transaction. A composite that cannot be stored changes nothing and keeps the
    // mark. wrote tells whether the container's rows changed.
    HRESULT Process(const WorkEntry& entry, bool* wrote)
    {
        const bool folder = entry.classId == ids_[WellKnownClass::StorageFolder]
            || entry.classId == ids_[WellKnownClass::StorageFolderRoot];
        const CategoryArt* category = nullptr;
        // Class ids belong to the store and are known only at run time, so the table is searched
        // by looking each id up.
        for (const CategoryArt& candidate : kCategories) {
            if (entry.classId == ids_[candidate.container]) {
                category = &candidate;
                break;
            }
        }
        bool keepMark = false;
        HRESULT hr = S_OK;
        // A container that is neither a folder nor a listed category skips Renew and just loses
        // its mark.
        if ((folder || category) && FAILED(hr = Renew(entry.containerId, category, &keepMark, wrote)))
            return hr;
        return keepMark ? S_OK : Run(StoreSql::DeleteThumbDirty, entry.containerId);
    }

private:
    // Chooses the pictures first and goes on only when they differ from the recorded ones. It then
    // draws or removes the composite, updates the container's "res" and records the new choice. An
    // early S_OK leaves wrote false, and the mark still goes unless keepMark is set.
    HRESULT Renew(std::int64_t id, const CategoryArt* category, bool* keepMark, bool* wrote)
    {
        std::vector<std::wstring> generated;
        HRESULT hr =
            ReadTexts(statement_(StoreSql::SelectGeneratedValueOfName), &generated, id, ids_[WellKnownName::Res]);
        if (FAILED(hr))
            return hr;
        // A generated picture of another type is a cover someone chose.
        for (const std::wstring& path : generated) {
            if (FileExtension(path) != kCompositeExtension)
                return S_OK;
        }
        std::vector<FolderArtPicture> chosen;
        if (FAILED(hr = category ? ChooseForCategory(id, *category, &chosen) : ChooseForFolder(id, &chosen)))
            return hr;
        bool unchanged = false;
        // No pictures now and none recorded also counts as unchanged, so an empty container causes
        // no writes.
        if (FAILED(hr = IsUnchanged(id, &chosen, &unchanged)) || unchanged)
            return hr;

        std::wstring outputPath;
        if (FAILED(hr = CompositePath(id, category, &outputPath)))
            return hr;
        ResourceInfo composite;
        bool made = false;
        // Without pictures or without a path nothing is drawn, made stays false, and the container
        // ends up with no generated picture.
        if (!chosen.empty() && !outputPath.empty()) {
            hr = FolderArtComposer(chosen, outputPath, category != nullptr, &composite);
            if (FAILED(hr)) {
                // Reported as success so that one container's failure does not end the run.
                // Nothing has been written for it yet, and the kept mark brings it back in a later
                // run.
                GetTraceLog().Error1(hr, L"Folder art could not be stored", outputPath.c_str());
                *keepMark = true;
                return S_OK;
            }
            // Any success code other than S_OK means that no composite was made, and the old one
            // is then removed below.
            made = hr == S_OK;
        }
        if (!made && !outputPath.empty())
            RemoveComposite(outputPath, category != nullptr);

        *wrote = true;
        if (made) {
            hr = AlbumArt::SetAlbumArtUri(&store_, nullptr, id, composite, true);
        } else {
            BOOL allLocked = FALSE;
            // The flags restrict this to generated, unlocked "res" elements; the container's own
            // "res", which holds a folder's path, stays.
            hr = store_.RemoveNamedProperties(id, L"res", TRUE, FALSE, &allLocked);
        }
        // The old record goes before the new ids are inserted, so it holds exactly the current
        // choice. The choice is recorded even when no composite came of it, which lets the next
        // run see it as unchanged instead of trying again.
        if (FAILED(hr) || FAILED(hr = Run(StoreSql::DeleteThumbGen, id)))
            return hr;
        for (const FolderArtPicture& picture : chosen) {
            if (FAILED(hr = Run(StoreSql::InsertThumbGen, id, picture.elementId)))
                return hr;
        }
        return S_OK;
    }

    // Only a category's composite is a file; a folder's lives in the image cache alone,
    // and a file of that name in the folder is the user's.
    void RemoveComposite(const std::wstring& path, bool isFile)
    {
        if (isFile)
            ::unlink(WideToUtf8(path).c_str());
        if (cache_)
            cache_->RemoveEntry(path);
    }

    // The arguments pair each item class with the element its picture comes from: album art for
    // audio, "res" for videos, movie sets and images.
    HRESULT ChooseForFolder(std::int64_t id, std::vector<FolderArtPicture>* chosen)
    {
        const std::int64_t res = ids_[WellKnownName::Res];
        return ForEachRowWhile(
            statement_(StoreSql::SelectFolderArtSources), [&](SqliteStatement& row) { return Offer(row, chosen); }, id,
            ids_[WellKnownClass::AudioItem], ids_[WellKnownName::AlbumArtUri], ids_[WellKnownClass::VideoItem], res,
            ids_[WellKnownClass::MovieSet], res, ids_[WellKnownClass::ImageItem], res);
    }

    // Takes the row's picture when its path is new and exists; false once three are chosen.
    bool Offer(SqliteStatement& row, std::vector<FolderArtPicture>* chosen)
    {
        FolderArtPicture picture{row.ColumnInt64(0), row.ColumnText(1), {}};
        // For the paths a, a, b, c, all existing, the second a is skipped and the scan ends after
        // c. Rows whose picture is gone take up no place.
        if (!HasPath(*chosen, picture.path) && PictureExists(picture.path, cache_))
            chosen->push_back(std::move(picture));
        return chosen->size() < kFolderArtMaxPictures;
    }

    // Scans the first source and, if places are left, the second. Music genres go for different
    // artists first: with rows by X, X and Y, the first X and Y are chosen and the other X waits
    // in spare, from where it fills the third place at the end.
    HRESULT ChooseForCategory(std::int64_t id, const CategoryArt& category, std::vector<FolderArtPicture>* chosen)
    {
        const bool byArtist = category.container == WellKnownClass::MusicGenre;
        // Rows whose artist is already shown fill the list up when too few artists are.
        std::vector<FolderArtPicture> spare;
        // The row callback can only say whether to go on, so a failed artist lookup stops the scan
        // and leaves its code here. The scan itself then still reports success, which is why both
        // results are checked.
        HRESULT artistResult = S_OK;
        const auto onRow = [&](SqliteStatement& row) {
            if (!byArtist)
                return Offer(row, chosen);
            FolderArtPicture picture{row.ColumnInt64(0), row.ColumnText(1), {}};
            if (HasPath(*chosen, picture.path) || HasPath(spare, picture.path) || !PictureExists(picture.path, cache_))
                return true;
            // This query runs while the scan is in the middle of its rows, so it needs a statement
            // separate from the scan's.
            if (FAILED(artistResult = ReadArtist(picture.elementId, &picture.artist)))
                return false;
            // Pictures without an artist all have the empty text, so they count as one artist and
            // only the first is chosen directly.
            if (!HasArtist(*chosen, picture.artist))
                chosen->push_back(std::move(picture));
            else if (spare.size() < kFolderArtMaxPictures)
                spare.push_back(std::move(picture));
            // The scan ends only when chosen is full. A full spare list does not stop it, since a
            // new artist may still follow.
            return chosen->size() < kFolderArtMaxPictures;
        };
        HRESULT hr = ScanSource(id, category, category.first, onRow);
        const bool sameSource = category.first.itemClass == category.second.itemClass;
        if (SUCCEEDED(hr) && SUCCEEDED(artistResult) && chosen->size() < kFolderArtMaxPictures && !sameSource)
            hr = ScanSource(id, category, category.second, onRow);
        if (FAILED(hr) || FAILED(hr = artistResult))
            return hr;
        for (FolderArtPicture& picture : spare) {
            if (chosen->size() >= kFolderArtMaxPictures)
                break;
            if (!HasPath(*chosen, picture.path))
                chosen->push_back(std::move(picture));
        }
        return S_OK;
    }

    // Passes on the items whose given property holds the container's title, using the query with
    // an extra flag argument when the source wants only generated or only own elements.
    template <typename OnRow>
    HRESULT ScanSource(std::int64_t id, const CategoryArt& category, const PictureSource& source, OnRow onRow)
    {
        const std::int64_t title = ids_[WellKnownName::Title];
        const std::int64_t property = ids_[category.property];
        const std::int64_t itemClass = ids_[source.itemClass];
        const std::int64_t element = ids_[source.element];
        if (source.flag == ElementFlag::Any)
            return ForEachRowWhile(statement_(StoreSql::SelectCategoryArtSources), onRow, id, title, property,
                                   itemClass, element);
        // Generated elements are matched by the flag value, an item's own by 0.
        const std::int64_t flag = source.flag == ElementFlag::Generated ? std::int64_t{kElementFlagged} : 0;
        return ForEachRowWhile(statement_(StoreSql::SelectFlaggedCategoryArtSources), onRow, id, title, property,
                               itemClass, element, flag);
    }

    // Takes the first artist row and stops; without a row the text stays as the caller passed it,
    // which is empty here.
    HRESULT ReadArtist(std::int64_t elementId, std::wstring* artist)
    {
        return ForEachRowWhile(
            statement_(StoreSql::SelectArtistOfElement),
            [&](SqliteStatement& row) {
                *artist = row.ColumnText(0);
                return false;
            },
            elementId, ids_[WellKnownName::Artist]);
    }

    // The chosen pictures (sorted here by element id) are the ones the current
    // composite was made from.
    HRESULT IsUnchanged(std::int64_t id, std::vector<FolderArtPicture>* chosen, bool* unchanged)
    {
        std::vector<std::int64_t> recorded;
        const HRESULT hr = ForEachRowWhile(
            statement_(StoreSql::SelectThumbGen),
            [&](SqliteStatement& row) {
                recorded.push_back(row.ColumnInt64(1));
                return true;
            },
            id);
        if (FAILED(hr))
            return hr;
        std::sort(recorded.begin(), recorded.end());
        std::sort(chosen->begin(), chosen->end(),
                  [](const FolderArtPicture& a, const FolderArtPicture& b) { return a.elementId < b.elementId; });
        *unchanged = std::equal(recorded.begin(), recorded.end(), chosen->begin(), chosen->end(),
                                [](std::int64_t a, const FolderArtPicture& b) { return a == b.elementId; });
        return S_OK;
    }

    // A folder's composite is keyed by its own path; a category's is a file in the art
    // folder named after its title. Empty when the container has neither.
    HRESULT CompositePath(std::int64_t id, const CategoryArt* category, std::wstring* path)
    {
        std::vector<std::wstring> values;
        const WellKnownName name = category ? WellKnownName::Title : WellKnownName::Res;
        const HRESULT hr = ReadTexts(statement_(StoreSql::SelectOwnPropertyTexts), &values, id, ids_[name]);
        // An S_OK with an empty path is a normal outcome: the caller then neither draws nor
        // removes a composite, but still updates the rows.
        if (FAILED(hr) || values.empty() || values.front().empty())
            return hr;
        if (!category) {
            *path = values.front() + std::wstring(kFolderCompositeName);
            return S_OK;
        }
        // The art folder may not have been made yet; a folder that cannot be made fails
        // the write and keeps the mark.
        EnsureArtFolders(store_.GetImageFolder());
        if (!FolderArt::BuildArtPath(store_.GetImageFolder(), category->kind, values.front(), nullptr, false, *path))
            path->clear();
        return S_OK;
    }

    // For inserts and deletes: binds the arguments in order and steps once.
    template <typename... Args>
    HRESULT Run(StoreSql sql, const Args&... args)
    {
        SqliteStatement& statement = statement_(sql);
        StatementScope scope(statement);
        return BindAndStep(statement, args...);
    }

    MediaStore& store_;
    const WellKnownIds& ids_;
    std::function<SqliteStatement&(StoreSql)> statement_;
    ImageCache* cache_;
};

} // namespace

// The hook is called before each container with no transaction of the run open. An empty function
// switches it off.
void SetFolderArtRunHook(std::function<void(std::int64_t containerId)> hook)
{
    RunHook() = std::move(hook);
}

// Containers that change nothing but their mark share a transaction, so an unchanged
// library costs one commit per batch; a container whose picture changed is committed
// at once.
HRESULT MediaStore::BuildFolderArt(const std::function<bool()>& stopBefore)
{
    constexpr int kBatch = 100;
    try {
        FolderArtRun run(*this, [this](StoreSql sql) -> SqliteStatement& { return Statement(sql); });
        std::vector<WorkEntry> work;
        HRESULT hr = run.ReadWorkList(&work);
        // The guard outlives single loop passes so that containers can share it. It is empty
        // whenever no transaction is open.
        std::optional<TransactionGuard> batch;
        int batched = 0;
        bool stopped = false;
        for (const WorkEntry& entry : work) {
            // Catches both a failed read of the work list and a failed commit at the end of the
            // previous pass.
            if (FAILED(hr))
                break;
            // Asked between containers only, so none is left half done. Those not reached keep
            // their marks for a later run.
            if (stopBefore && stopBefore()) {
                stopped = true;
                break;
            }
            if (RunHook()) {
                // Open work is committed before the hook runs. With a hook set, each container
                // therefore gets a transaction of its own.
                if (batch && FAILED(hr = batch->Commit()))
                    break;
                batch.reset();
                RunHook()(entry.containerId);
            }
            if (!batch) {
                batch.emplace(this);
                batched = 0;
                if (FAILED(hr = batch->Begin()))
                    break;
            }
            bool wrote = false;
            if (FAILED(hr = run.Process(entry, &wrote)))
                break;
            // With 250 containers whose pictures stay the same, commits come after 100 and 200,
            // and the last 50 are left to the commit after the loop. A container that changed rows
            // commits at once, together with the unchanged ones waiting before it.
            if (wrote || ++batched >= kBatch) {
                hr = batch->Commit();
                batch.reset();
            }
        }
        // Also reached after a stop, so the marks already taken in the open batch are kept. After
        // a failure the batch is left uncommitted.
        if (batch && SUCCEEDED(hr))
            hr = batch->Commit();
        // A failure outranks a stop, and S_FALSE tells the caller that the run ended before the
        // list did.
        return FAILED(hr) ? hr : stopped ? S_FALSE : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
