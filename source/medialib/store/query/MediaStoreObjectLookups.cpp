/*
 * Answers single lookups in the media store: what an id stands for, which object holds a resource
 * path, and which file or picture a resource URL leads to. The row lookups share one convention:
 * S_FALSE says that a row was read and its columns are valid, S_OK says that there was none, so
 * SUCCEEDED alone does not mean found. MakeResourceUrl writes the URLs whose tail GetResource
 * takes apart, so the two must change together. BuildServerAddresses fills an address list that
 * stays on the store for the length of a search.
 */
#include "medialib/store/MediaStore.h"

#include "common/LocalTime.h"
#include "common/MediaFileTypes.h"
#include "common/TextEncoders.h"
#include "common/sqlite/StatementBinding.h"
#include "medialib/didl/IdString.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/ObjectId.h"
#include "medialib/store/paths/FolderPath.h"
#include "platform/com/AsciiCase.h"

#include <algorithm>
#include <new>

namespace {

// The container numbers of the "[No ...]" members of the category containers.
bool IsNoValueMember(int position)
{
    return (position >= PredefinedMusicNoAlbum && position <= PredefinedMusicNoGenre)
        || (position >= PredefinedPictureNoAlbum && position <= PredefinedVideoNoGenre);
}

// A decimal id of digits only, within the signed 64-bit range.
bool ParseResourceId(std::wstring_view text, std::int64_t* id)
{
    // Eighteen digits reach at most 999999999999999999, below the limit of 9223372036854775807, so
    // the sum below cannot overflow. Longer texts are refused even where the value would fit;
    // leading zeros pass, so "007" gives 7.
    if (text.empty() || text.size() > 18)
        return false;
    std::int64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    *id = value;
    return true;
}

}

int MediaStore::GetPredefinedPosition(std::int64_t id) const
{
    // Without this early return, a slot of predefinedIds holding -1 would be found and its index
    // returned as a position.
    if (id == -1)
        return -1;
    const auto found = std::find(predefinedIds.begin(), predefinedIds.end(), id);
    return found == predefinedIds.end() ? -1 : static_cast<int>(found - predefinedIds.begin());
}

HRESULT MediaStore::ReadObjectTitle(std::int64_t objectId, std::int64_t* parentId, std::wstring* title)
{
    SqliteStatement& select = Statement(StoreSql::SelectObjectParentAndTitle);
    StatementScope scope(select);
    // Without a row the out values keep what the caller put there, which is why ResolveObjectId
    // presets the parent ids to -1 and clears the titles.
    const HRESULT hr = BindAndStep(select, objectId, wellKnownIds[WellKnownName::Title]);
    if (hr == S_FALSE) {
        *parentId = select.ColumnInt64(0);
        *title = select.ColumnText(1);
    }
    return hr;
}

// Splits idText into an object id and an optional suffix id and looks both up. The result speaks
// for the object: S_FALSE when its row exists, S_OK when it does not, whether or not the suffix
// has a row. A failure in either part is returned, possibly after some out values are filled.
HRESULT MediaStore::ResolveObjectId(std::wstring_view idText, std::int64_t* id, int* suffixParentPosition,
                                    int* parentPosition, int* objectPosition, BOOL* noValue, std::wstring* title,
                                    BOOL* suffixNoValue, std::wstring* suffixTitle)
{
    *suffixParentPosition = *parentPosition = *objectPosition = -1;
    *noValue = *suffixNoValue = FALSE;
    title->clear();
    suffixTitle->clear();

    bool nonNumeric = false;
    std::wstring suffix;
    HRESULT hr = ParseObjectId(idText, false, id, &nonNumeric, &suffix);
    if (FAILED(hr))
        return hr;
    std::int64_t parentId = -1;
    const HRESULT found = ReadObjectTitle(*id, &parentId, title);
    if (FAILED(found))
        return found;
    *objectPosition = GetPredefinedPosition(*id);
    if (found == S_FALSE)
        *parentPosition = GetPredefinedPosition(parentId);
    *noValue = IsNoValueMember(*objectPosition) ? TRUE : FALSE;

    if (!suffix.empty()) {
        std::int64_t suffixId = -1;
        if (FAILED(hr = ParseObjectId(suffix, false, &suffixId, &nonNumeric, nullptr)))
            return hr;
        std::int64_t suffixParentId = -1;
        if (FAILED(hr = ReadObjectTitle(suffixId, &suffixParentId, suffixTitle)))
            return hr;
        if (hr == S_FALSE)
            *suffixParentPosition = GetPredefinedPosition(suffixParentId);
        *suffixNoValue = IsNoValueMember(GetPredefinedPosition(suffixId)) ? TRUE : FALSE;
    }
    return found;
}

HRESULT MediaStore::FindObjectByValue(std::wstring_view path, std::int64_t* id, std::wstring* className)
{
    *id = -1;
    SqliteStatement& select = Statement(StoreSql::SelectObjectByResource);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, wellKnownIds[WellKnownName::Res], path);
    if (hr == S_FALSE) {
        *id = select.ColumnInt64(0);
        if (className)
            *className = select.ColumnText(1);
    }
    return hr;
}

// Works as FindObjectByValue does, with the write time read in the same step, so that id and time
// come from one row.
HRESULT MediaStore::FindObjectAndWriteTimeByValue(std::wstring_view path, std::int64_t* id, std::wstring* className,
                                                  std::wstring* writeTime)
{
    *id = -1;
    SqliteStatement& select = Statement(StoreSql::SelectObjectAndWriteTimeByResource);
    StatementScope scope(select);
    const HRESULT hr =
        BindAndStep(select, wellKnownIds[WellKnownName::Res], path, wellKnownIds[WellKnownName::WriteTime]);
    if (hr == S_FALSE) {
        *id = select.ColumnInt64(0);
        if (className)
            *className = select.ColumnText(1);
        if (writeTime)
            *writeTime = select.ColumnText(2);
    }
    return hr;
}

// S_OK means that the resource is known, not that its file exists. The result of the cache lookup
// is not passed on, so a caller has to look at *cachedPicture as well as *filePath.
HRESULT MediaStore::GetResource(std::string_view urlPath, std::wstring* filePath, IStream** cachedPicture,
                                std::string* mimeType)
{
    std::string bytes;
    HRESULT hr = UrlDecodeBytes(urlPath, bytes);
    if (FAILED(hr))
        return hr;
    // A control character names no file; a "%00" would otherwise cut the path short.
    if (std::any_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return E_INVALIDARG;
    std::wstring path;
    if (FAILED(hr = Utf8ToWide(bytes.c_str(), path)))
        return hr;
    if (!path.starts_with(L"/R"))
        return E_INVALIDARG;
    const std::wstring_view rest = std::wstring_view(path).substr(2);
    // For "/R42.jpg" rest is "42.jpg" and dot is 2, which gives the id text "42" and the extension
    // ".jpg". The first dot splits, so "42.a.jpg" has the extension ".a.jpg". Without a dot the
    // whole rest is the id text.
    const size_t dot = rest.find(L'.');
    const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : rest.substr(dot);
    std::int64_t propertyId = -1;
    if (!ParseResourceId(rest.substr(0, dot), &propertyId))
        return E_INVALIDARG;

    std::wstring storedPath;
    {
        SqliteStatement& select = Statement(StoreSql::SelectResourceOfSharedObject);
        StatementScope scope(select);
        hr =
            BindAndStep(select, propertyId, wellKnownIds[WellKnownName::Res], wellKnownIds[WellKnownName::AlbumArtUri]);
        if (FAILED(hr))
            return hr;
        if (hr == S_OK)
            return E_INVALIDARG;
        storedPath = select.ColumnText(1);
    }
    if (storedPath.empty())
        return E_UNEXPECTED;
    // The request has to name the stored file's own extension, so the MIME type looked up from the
    // request further down fits the stored file too. ".JPG" passes for a stored ".jpg", ".txt"
    // does not.
    if (!EqualsIgnoringAsciiCase(FileExtension(storedPath), extension))
        return E_INVALIDARG;

    // A picture that is gone from the disk may still be in the image cache (album art
    // fetched online, a thumbnail kept for a file on a removed drive); a folder's
    // composite ".png" is only ever there.
    const bool cachedType = EqualsIgnoringAsciiCase(extension, L".jpg") || EqualsIgnoringAsciiCase(extension, L".png");
    if (cachedPicture && cachedType && !FileExists(storedPath)) {
        if (ImageCache* cache = ImageCache::ForCurrentThread()) {
            std::int64_t modifyTime = 0;
            DWORD size = 0;
            cache->Get(storedPath, false, 0, 0, &modifyTime, &size, cachedPicture);
        }
    }

    MediaFileType entry;
    // extension is a view into path, not into storedPath, so it stays valid after storedPath is
    // moved from.
    try {
        *filePath = std::move(storedPath);
        *mimeType = MediaFileTypes::LookupEntry(extension, &entry) && !entry.mime.empty()
            ? entry.mime
            : std::string("application/octet-stream");
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// edgeId is the property id that GetResource parses back: 42 with a path ending in ".jpg" gives a
// URL ending in "/media/R42.jpg", of which GetResource expects the part from "/R" on. A failed
// encoding leaves url as it was.
HRESULT MediaStore::MakeResourceUrl(std::wstring_view path, std::int64_t edgeId, const ServerAddress& address,
                                    IdString* url)
{
    std::wstring text = L"http://" + FormatServerAddress(address) + L"/media/R" + std::to_wstring(edgeId);
    text += FileExtension(path);
    const HRESULT hr = UrlEncode(text);
    if (FAILED(hr))
        return hr;
    url->SetText(text);
    return S_OK;
}

HRESULT MediaStore::BuildServerAddresses(const ServerAddressRecord* record)
{
    serverAddresses.clear();
    if (!record)
        return S_OK;
    BOOL filterSet = FALSE;
    BOOL childCount = FALSE;
    BOOL searchable = FALSE;
    GetFilterFlags(&filterSet, &childCount, &searchable);
    // With a filter set and allAddressesAdmitted false, at most the first address is used: a
    // record of three gives one, an empty record gives none.
    const size_t count =
        !filterSet || allAddressesAdmitted ? record->addresses.size() : std::min<size_t>(1, record->addresses.size());
    try {
        for (size_t i = 0; i < count; ++i)
            serverAddresses.push_back({record->addresses[i], record->port});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
