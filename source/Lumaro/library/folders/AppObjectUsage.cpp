/*
 * Records what is being played and answers most-played questions from the usage database.
 * StartRegisterUsageData turns an item into a period and hands it to usage_; StopRegisterUsageData
 * later gives usage_ the database and the end time. The top-list methods each choose one UsageDb
 * query and leave the date conversion, the call and the joined text to ReadTopList.
 */
#include "Lumaro/library/AppObject.h"

#include "avvocab/UpnpCsv.h"
#include "common/LocalTime.h"
#include "medialib/store/UsageDb.h"
#include "platform/com/Bstr.h"

// The usage statistics: play periods and the most-played lists.

namespace {

using TopQuery = HRESULT (UsageDb::*)(int, std::int64_t, std::vector<UsageTopEntry>*);

// Converts by way of SYSTEMTIME. A date that either step refuses becomes 0, and the query then
// gets 0 as its cut-off.
std::int64_t DateToFileTime(DATE date)
{
    SYSTEMTIME time{};
    FILETIME fileTime{};
    if (!VariantTimeToSystemTime(date, &time) || !SystemTimeToFileTime(&time, &fileTime))
        return 0;
    // The high half is widened to 64 bits before the shift, which would otherwise push its bits
    // out: high 1 and low 5 give 4294967301.
    return static_cast<std::int64_t>((ULONGLONG{fileTime.dwHighDateTime} << 32) | fileTime.dwLowDateTime);
}

// The rows as name, id, name, id, ... in one escaped comma list; pbstr stays unwritten
// when there is no row or no database.
HRESULT ReadTopList(TopQuery query, LONG cCount, DATE dtCutOff, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    UsageDb* database = GetUsageDb();
    if (!database)
        return S_OK;
    std::vector<UsageTopEntry> rows;
    (database->*query)(cCount, DateToFileTime(dtCutOff), &rows);
    if (rows.empty())
        return S_OK;
    std::vector<std::wstring> texts;
    // Taken by reference so that the strings can be moved out; rows is not read again afterwards.
    for (UsageTopEntry& row : rows) {
        texts.push_back(std::move(row.name));
        texts.push_back(std::move(row.browseNode));
    }
    return Bstr(UpnpCsv::Join(texts)).CopyTo(pbstr);
}

bool IsDerivedFrom(ISearchResultItem* item, const wchar_t* upnpClass)
{
    VARIANT_BOOL derived = VARIANT_FALSE;
    // A call that fails counts as not derived, so an item that cannot answer ends up as
    // UsageKind::None.
    return SUCCEEDED(item->IsDerivedFromClass(Bstr(upnpClass).Get(), &derived)) && derived != VARIANT_FALSE;
}

UsageKind KindOfItem(ISearchResultItem* item)
{
    if (IsDerivedFrom(item, L"object.item.videoItem"))
        return UsageKind::Video;
    // Must come before the plain audioItem test: this class lies below object.item.audioItem, so a
    // station would match there first and be counted as Audio.
    if (IsDerivedFrom(item, L"object.item.audioItem.audioBroadcast.live365"))
        return UsageKind::InternetRadio;
    if (IsDerivedFrom(item, L"object.item.audioItem"))
        return UsageKind::Audio;
    return UsageKind::None;
}

std::wstring StringProperty(ISearchResultItem* item, const wchar_t* name)
{
    Bstr value;
    item->GetPropertyStringValue(Bstr(name).Get(), &value);
    return std::wstring(value.view());
}

// The non-empty values of a multi-valued property, in order.
std::vector<std::wstring> StringValues(ISearchResultItem* item, const wchar_t* name)
{
    std::vector<std::wstring> values;
    ComPtr<ISearchResultProperties> properties;
    if (FAILED(item->GetProperties(Bstr(name).Get(), properties.GetAddressOf())) || !properties)
        return values;
    LONG count = 0;
    // count starts at 0, so a get_Count that fails without writing leaves the loop nothing to do.
    properties->get_Count(&count);
    for (LONG at = 0; at < count; ++at) {
        Bstr value;
        if (SUCCEEDED(properties->GetStringValue(at, Bstr(L"").Get(), &value)) && !value.view().empty())
            values.emplace_back(value.view());
    }
    return values;
}

} // namespace

HRESULT AppObject::StartRegisterUsageData(ISearchResultItem* pItem)
{
    if (!pItem)
        return E_INVALIDARG;
    UsageRecorder::Period period;
    period.start = static_cast<std::int64_t>(GetLocalFileTime());
    const UsageKind kind = KindOfItem(pItem);
    // An item of no known kind still starts a period, but with nothing beyond its start time
    // filled in here.
    if (kind != UsageKind::None) {
        period.genre = StringProperty(pItem, L"upnp:genre");
        // Artists and album are read for Audio alone; Video and InternetRadio carry just the
        // genre.
        if (kind == UsageKind::Audio) {
            period.artists = StringValues(pItem, L"upnp:artist");
            // An item without an album adds no entry, which keeps an empty name out of the albums.
            if (std::wstring album = StringProperty(pItem, L"upnp:album"); !album.empty())
                period.albums.push_back(std::move(album));
        }
        period.kind = kind;
    }
    usage_.Start(std::move(period));
    return S_OK;
}

HRESULT AppObject::StopRegisterUsageData()
{
    usage_.Stop(GetUsageDb(), static_cast<std::int64_t>(GetLocalFileTime()));
    return S_OK;
}

HRESULT AppObject::GetTopMusicGenres(LONG cCount, DATE dtCutOff, BSTR* pbstr)
{
    return ReadTopList(&UsageDb::GetTopMusicGenres, cCount, dtCutOff, pbstr);
}

HRESULT AppObject::GetTopMusicArtists(LONG cCount, DATE dtCutOff, BSTR* pbstr)
{
    return ReadTopList(&UsageDb::GetTopMusicArtists, cCount, dtCutOff, pbstr);
}

HRESULT AppObject::GetTopMusicAlbums(LONG cCount, DATE dtCutOff, BSTR* pbstr)
{
    return ReadTopList(&UsageDb::GetTopMusicAlbums, cCount, dtCutOff, pbstr);
}

HRESULT AppObject::GetTopMovieGenres(LONG cCount, DATE dtCutOff, BSTR* pbstr)
{
    return ReadTopList(&UsageDb::GetTopMovieGenres, cCount, dtCutOff, pbstr);
}
