#pragma once
// The usage database "Usage.db": how long each music genre, artist and album was
// listened to and each movie genre watched, with top lists since a given time. Each
// thread has its own object; the id counter of the name rows is shared between every
// process through a small block and the usage mutex, both named after the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "medialib/store/SmallDatabase.h"
#include "platform/kernel/Handle.h"

struct UsageTopEntry {
    std::wstring name;
    // The genre's browse node; empty for artists and albums.
    std::wstring browseNode;
    std::int64_t totalDuration = 0;
    std::int32_t count = 0;
};

// The block shared by every process with the file open: FileProp 1 to 3 while the
// file is in use. Counter 0 is the next id of a name row.
struct UsageCounters {
    std::int64_t counter[3];
};
static_assert(sizeof(UsageCounters) == 24);

class UsageDb : public SmallDatabase {
public:
    UsageDb();
    ~UsageDb() override;

    HRESULT Open(std::wstring_view path, DWORD busyTimeout);
    HRESULT Close() override;

    // Records one play. A name seen for the first time takes the next id; when the
    // usage mutex cannot be had for that, the call gives E_PENDING and writes nothing;
    // when the stored counter is negative or cannot grow, E_UNEXPECTED.
    HRESULT AddMusicGenreUsage(std::wstring_view genre, std::wstring_view browseNode, std::int64_t time,
                               std::int64_t duration);
    HRESULT AddMusicArtistUsage(std::wstring_view artist, std::int64_t time, std::int64_t duration);
    HRESULT AddMusicAlbumUsage(std::wstring_view album, std::int64_t time, std::int64_t duration);
    HRESULT AddMovieGenreUsage(std::wstring_view genre, std::wstring_view browseNode, std::int64_t time,
                               std::int64_t duration);

    // The names with the most time played after `since` (later, not equal), most first.
    // At most maximumCount entries are appended; S_FALSE (1) when more remained.
    HRESULT GetTopMusicGenres(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries);
    HRESULT GetTopMovieGenres(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries);
    HRESULT GetTopMusicArtists(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries);
    HRESULT GetTopMusicAlbums(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries);

private:
    struct NameTable;

    HRESULT OnOpened() override;
    HRESULT AddUsage(const NameTable& table, std::wstring_view name, std::wstring_view browseNode, std::int64_t time,
                     std::int64_t duration);
    HRESULT TakeNameId(std::int64_t* id, UsageCounters* counters);
    HRESULT ReadTopList(int statement, bool withBrowseNode, int maximumCount, std::int64_t since,
                        std::vector<UsageTopEntry>* entries);

    UniqueHandle mapping_;
    UsageCounters* counters_ = nullptr;
};

// The process-wide path and busy time-out (ms) of the usage database.
void SetUsageDbPath(std::wstring_view path, DWORD busyTimeout);
// The calling thread's usage database, opened on first use; null when no path is set
// or it cannot be opened (the next call tries again).
UsageDb* GetUsageDb();
