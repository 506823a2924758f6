#include "Lumaro/library/AppObject.h"

#include "common/LocalTime.h"
#include "common/UpnpCsv.h"
#include "medialib/store/UsageDb.h"
#include "platform/com/Bstr.h"

// The usage statistics: play periods and the most-played lists.

namespace {

using TopQuery = HRESULT (UsageDb::*)(int, std::int64_t, std::vector<UsageTopEntry>*);

std::int64_t DateToFileTime(DATE date)
{
    SYSTEMTIME time{};
    FILETIME fileTime{};
    if (!VariantTimeToSystemTime(date, &time) || !SystemTimeToFileTime(&time, &fileTime))
        return 0;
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
    for (UsageTopEntry& row : rows) {
        texts.push_back(std::move(row.name));
        texts.push_back(std::move(row.browseNode));
    }
    return Bstr(UpnpCsv::Join(texts)).CopyTo(pbstr);
}

} // namespace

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
