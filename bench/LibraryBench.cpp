// Library throughput on libraries of 10,000 and 100,000 generated music tracks by
// 2,000 artists in a temporary data folder: the import through ImportDidl in
// transactions of 250 tracks, as the scanner imports them, with and without filing
// under the category containers; a Search by artist written as DIDL-Lite; and
// 200-object pages of a container of 10,000 tracks sorted by title, with resource
// URLs, written as DIDL-Lite, as first pages and as following ones; the same page of
// a search of every audio item of the library, as a network client asks for it, as
// first and as following pages; Browse pages of 200 of that container, unsorted and
// sorted by title, as the media server asks for them; and pages of 200 of a storage
// folder of 10,000 files, with the time of the process's first such page; and the
// rewrite of one track's "res" as a rescan writes it, on libraries of 1,000, 10,000
// and 100,000 tracks. The searches, browses and rewrites run on the libraries with
// categories. Every case prints the machine's load beside its figures.
#include "MachineLoad.h"
#include "MusicTrackGenerator.h"

#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "common/Folders.h"
#include "common/MediaFileTypes.h"
#include "common/sqlite/SqliteMemory.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/query/SearchRequest.h"
#include "medialib/store/query/ServerAddress.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/text/Utf.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kArtists = 2000;
constexpr int kBigContainerTracks = 10000;
constexpr int kFolderTracks = 1000;
constexpr int kTracksPerTransaction = 250;
constexpr DWORD kPageSize = 200;
// The tracks whose "res" the rewrite case takes in turn, the same ones at every size.
constexpr int kRewrittenTracks = 1000;

// The data folder of the run, removed at exit. SQLite takes its page memory as the
// programs that write the library have it take it; nothing has opened a database yet.
class DataFolder {
public:
    DataFolder()
    {
        ConfigureSqliteMemory();
        char pattern[] = "/tmp/lumaro-library-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path = pattern;
            setenv("LUMARO_DATA_DIR", path.c_str(), 1);
        }
    }
    ~DataFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    bool Ok() const { return !path.empty(); }

private:
    std::string path;
};

DataFolder& GetDataFolder()
{
    static DataFolder folder;
    return folder;
}

// The generated track of that index, by one of 2,000 artists.
std::unique_ptr<MediaObject> MakeTrack(int index)
{
    bench::MusicTrack track = bench::MakeMusicTrack(index);
    wchar_t artist[32];
    std::swprintf(artist, sizeof artist / sizeof artist[0], L"Artist %04d", index % kArtists);
    track.artist = artist;
    return bench::MakeMusicTrackObject(track);
}

// Stands in for the store's own category writer to measure the import alone.
class NoFilingWriter final : public CategoryWriter {
public:
    HRESULT FindOrCreateCategoryContainer(int, bool, bool, CategoryValue&, std::int64_t* containerId) override
    {
        *containerId = -1;
        return S_OK;
    }
};

// The objects under the category containers: the ones made and the fixed "[No ...]" ones.
DWORD CountCategoryObjects(MediaStore& store)
{
    DWORD total = 0;
    for (int kind = CategoryMusicAlbum; kind <= CategoryVideoGenre; ++kind) {
        DWORD count = 0;
        store.CountChildren(store.GetPredefinedContainerId(kind), TRUE, &count);
        total += count;
    }
    return total;
}

struct Library {
    std::unique_ptr<MediaStore> store;
    std::int64_t music = -1;
    std::int64_t big = -1;
    double importSeconds = 0;
    DWORD categoriesMade = 0;
    // The first tracks imported, in import order.
    std::vector<std::int64_t> firstTracks;
};

// Tracks go first into the big container, then into folders of 1,000; the shared
// "Music" container makes every track shared, as the media server sees them.
HRESULT BuildLibrary(int tracks, bool filing, Library* library)
{
    const std::wstring folder =
        GetCommonDataFolder() + std::to_wstring(tracks) + (filing ? L"-filed" : L"-unfiled") + L"/";
    std::filesystem::create_directories(WideToUtf8(folder));
    HRESULT hr = MediaStore::Create(&library->store);
    if (FAILED(hr) || FAILED(hr = library->store->Open(folder + L"MediaLibrary.db", folder, 1033, 5000, false)))
        return hr;
    MediaStore& store = *library->store;
    library->music = bench::ImportStorageFolder(store, 0, L"Music");
    if (library->music == -1 || FAILED(hr = store.SetSharingMode(library->music, TRUE)))
        return FAILED(hr) ? hr : E_FAIL;
    library->big = bench::ImportStorageFolder(store, library->music, L"Big");
    static NoFilingWriter noFiling;
    store.SetCategoryWriter(filing ? nullptr : &noFiling);
    const DWORD categoriesBefore = CountCategoryObjects(store);

    const auto start = std::chrono::steady_clock::now();
    std::int64_t container = library->big;
    for (int index = 0; index < tracks && SUCCEEDED(hr); ++index) {
        if (index >= kBigContainerTracks && (index - kBigContainerTracks) % kFolderTracks == 0)
            container = bench::ImportStorageFolder(store, library->music, L"Folder " + std::to_wstring(index));
        if (container == -1)
            return E_FAIL;
        if (index % kTracksPerTransaction == 0 && FAILED(hr = store.BeginTransaction()))
            break;
        const std::unique_ptr<MediaObject> object = MakeTrack(index);
        std::int64_t id = -1;
        hr = store.ImportDidl(container, nullptr, object.get(), &id);
        if (SUCCEEDED(hr) && index < kRewrittenTracks)
            library->firstTracks.push_back(id);
        if (SUCCEEDED(hr) && (index % kTracksPerTransaction == kTracksPerTransaction - 1 || index == tracks - 1))
            hr = store.CommitTransaction();
    }
    if (FAILED(hr)) {
        store.RollbackTransaction();
        return hr;
    }
    library->importSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    library->categoriesMade = CountCategoryObjects(store) - categoriesBefore;
    store.SetCategoryWriter(nullptr);
    return S_OK;
}

Library* GetLibrary(int tracks, bool filing, benchmark::State& state)
{
    // The folder is made before the libraries, so that at exit it is removed after they close.
    if (!GetDataFolder().Ok()) {
        state.SkipWithError("no temporary data folder");
        return nullptr;
    }
    static std::map<std::pair<int, bool>, Library> libraries;
    auto found = libraries.find({tracks, filing});
    if (found != libraries.end())
        return found->second.store ? &found->second : nullptr;
    Library& library = libraries[{tracks, filing}];
    if (FAILED(BuildLibrary(tracks, filing, &library))) {
        library.store.reset();
        state.SkipWithError("the library could not be built");
        return nullptr;
    }
    return &library;
}

// Runs one search into a fresh memory stream; the stream's size in bytes, or 0 after
// a failure.
ULONGLONG SearchIntoStream(MediaStore& store, SearchRequest request, DWORD* total)
{
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return 0;
    request.output = stream.Get();
    DWORD returned = 0;
    if (FAILED(store.Search(request, total, &returned, nullptr)))
        return 0;
    STATSTG statistics{};
    stream->Stat(&statistics, 0);
    return statistics.cbSize.QuadPart;
}

void BM_Import(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    const bool filing = state.range(1) != 0;
    Library* library = nullptr;
    for (auto _ : state) {
        library = GetLibrary(tracks, filing, state);
        if (!library)
            return;
        state.SetIterationTime(library->importSeconds);
    }
    if (library) {
        state.counters["items/s"] = tracks / library->importSeconds;
        state.counters["categories"] = library->categoriesMade;
        state.counters["load"] = bench::LoadAverage();
    }
}

void BM_SearchByArtist(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    Library* library = GetLibrary(tracks, true, state);
    if (!library)
        return;
    // About 50 tracks: ten artists of five tracks, or one artist of fifty.
    const std::wstring term = tracks / kArtists >= 50 ? L"Artist 0042" : L"Artist 004";
    std::vector<SearchCriterion> criteria;
    UpnpSearchCriteria::ParseText(L"upnp:artist contains \"" + term + L"\"", criteria);
    const ServerAddressRecord addresses{61210, {0x0100007F}};
    SearchRequest request;
    request.serverAddresses = &addresses;
    request.containerId = 0;
    request.criteria = &criteria;
    DWORD total = 0;
    ULONGLONG bytes = 0;
    // Every search is a first one: no rows kept from the one before.
    library->store->EnableOrderCaches(false);
    for (auto _ : state)
        bytes = SearchIntoStream(*library->store, request, &total);
    library->store->EnableOrderCaches(true);
    if (bytes == 0)
        state.SkipWithError("the search failed");
    state.counters["matches"] = total;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["load"] = bench::LoadAverage();
}

// A search page sorted by title, as a first page (range 2 = 0: no rows kept) or as a
// following one (1: the rows of the request before are kept).
void BM_SortedPage(benchmark::State& state)
{
    Library* library = GetLibrary(static_cast<int>(state.range(0)), true, state);
    if (!library)
        return;
    library->store->EnableOrderCaches(state.range(2) != 0);
    std::vector<SearchCriterion> criteria;
    std::vector<SortCriterion> sort;
    UpnpSortCriteria::Parse(L"+dc:title", sort);
    const ServerAddressRecord addresses{61210, {0x0100007F}};
    SearchRequest request;
    request.serverAddresses = &addresses;
    request.containerId = library->big;
    request.criteria = &criteria;
    request.sort = &sort;
    request.startingIndex = static_cast<DWORD>(state.range(1));
    request.requestedCount = kPageSize;
    DWORD total = 0;
    ULONGLONG bytes = 0;
    for (auto _ : state)
        bytes = SearchIntoStream(*library->store, request, &total);
    library->store->EnableOrderCaches(true);
    if (bytes == 0 || total != kBigContainerTracks)
        state.SkipWithError("the page was not written");
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["load"] = bench::LoadAverage();
}

// The page of every audio item of the library sorted by title, as a network client
// asks for it, as a first page (range 2 = 0: no rows kept) or as a following one (1).
void BM_SortedAudioSearchPage(benchmark::State& state)
{
    Library* library = GetLibrary(static_cast<int>(state.range(0)), true, state);
    if (!library)
        return;
    library->store->EnableOrderCaches(state.range(2) != 0);
    std::vector<SearchCriterion> criteria;
    UpnpSearchCriteria::ParseText(L"upnp:class derivedfrom \"object.item.audioItem\"", criteria);
    std::vector<SortCriterion> sort;
    UpnpSortCriteria::Parse(L"+dc:title", sort);
    const ServerAddressRecord addresses{61210, {0x0100007F}};
    SearchRequest request;
    request.serverAddresses = &addresses;
    request.containerId = 0;
    request.criteria = &criteria;
    request.sort = &sort;
    request.startingIndex = static_cast<DWORD>(state.range(1));
    request.requestedCount = kPageSize;
    DWORD total = 0;
    ULONGLONG bytes = 0;
    for (auto _ : state)
        bytes = SearchIntoStream(*library->store, request, &total);
    library->store->EnableOrderCaches(true);
    if (bytes == 0)
        state.SkipWithError("the page was not written");
    state.counters["matches"] = total;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["load"] = bench::LoadAverage();
}

// Runs one browse into a fresh memory stream; the stream's size in bytes, or 0 after a
// failure.
ULONGLONG BrowseIntoStream(MediaStore& store, const std::int64_t* id, const wchar_t* idText, BOOL localAccess,
                           const std::vector<SortCriterion>* sort, LONG start, DWORD* total)
{
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return 0;
    const ServerAddressRecord addresses{61210, {0x0100007F}};
    DWORD returned = 0;
    if (FAILED(store.Browse(&addresses, id, idText, localAccess, 0, TRUE, FALSE, nullptr, sort, start,
                            static_cast<LONG>(kPageSize), total, &returned, nullptr, nullptr, stream.Get(), nullptr))
        || returned != kPageSize)
        return 0;
    STATSTG statistics{};
    stream->Stat(&statistics, 0);
    return statistics.cbSize.QuadPart;
}

// A page of the 10,000-track container as a network client asks for it: unsorted
// (range 2 = 0) or sorted by title (1); as a first page (range 3 = 0: no order kept)
// or as a following one (1: the order of the request before is kept).
void BM_BrowsePage(benchmark::State& state)
{
    Library* library = GetLibrary(static_cast<int>(state.range(0)), true, state);
    if (!library)
        return;
    std::vector<SortCriterion> sort;
    if (state.range(2) != 0)
        UpnpSortCriteria::Parse(L"+dc:title", sort);
    library->store->EnableOrderCaches(state.range(3) != 0);
    DWORD total = 0;
    ULONGLONG bytes = 0;
    for (auto _ : state)
        bytes = BrowseIntoStream(*library->store, &library->big, nullptr, FALSE, &sort,
                                 static_cast<LONG>(state.range(1)), &total);
    library->store->EnableOrderCaches(true);
    if (bytes == 0 || total != kBigContainerTracks)
        state.SkipWithError("the page was not written");
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["load"] = bench::LoadAverage();
}

// A page of 200 of a folder of 10,000 files, listed live.
void BM_StorageFolderPage(benchmark::State& state)
{
    if (!GetDataFolder().Ok()) {
        state.SkipWithError("no temporary data folder");
        return;
    }
    Library* library = GetLibrary(kBigContainerTracks, true, state);
    if (!library)
        return;
    const std::string folder = WideToUtf8(GetCommonDataFolder()) + "storage/";
    static bool made = false;
    if (!made) {
        std::filesystem::create_directories(folder + "files");
        std::ofstream(folder + "Suffixes.xml") << "<Suffixes><s name=\"mp3\" type=\"audio\" mime=\"audio/mpeg\" "
                                                  "prot=\"http-get:*:audio/mpeg:*\"/></Suffixes>";
        MediaFileTypes::Init(Utf8ToWide(folder + "Suffixes.xml"), L"");
        for (int i = 0; i < kBigContainerTracks; ++i)
            std::ofstream(folder + "files/Track " + std::to_string(i) + ".mp3");
        made = true;
    }
    const std::wstring path = Utf8ToWide(folder + "files");
    DWORD total = 0;
    ULONGLONG bytes = 0;
    // The process's first listing of the folder, timed on its own.
    static double firstMilliseconds = 0;
    if (firstMilliseconds == 0) {
        const auto start = std::chrono::steady_clock::now();
        bytes = BrowseIntoStream(*library->store, nullptr, path.c_str(), TRUE, nullptr,
                                 static_cast<LONG>(state.range(0)), &total);
        firstMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    for (auto _ : state)
        bytes = BrowseIntoStream(*library->store, nullptr, path.c_str(), TRUE, nullptr,
                                 static_cast<LONG>(state.range(0)), &total);
    if (bytes == 0 || total != kBigContainerTracks)
        state.SkipWithError("the page was not written");
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["load"] = bench::LoadAverage();
    state.counters["first ms"] = firstMilliseconds;
}

// One track's "res" removed and written again in one transaction, as a rescan of the
// file replaces it: the cost of an edit of one object, which must not grow with the
// library.
void BM_RewriteTrackResource(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    Library* library = GetLibrary(tracks, true, state);
    if (!library)
        return;
    MediaStore& store = *library->store;
    std::vector<std::unique_ptr<MediaElement>> resources;
    for (int index = 0; index < static_cast<int>(library->firstTracks.size()); ++index) {
        const std::unique_ptr<MediaObject> track = MakeTrack(index);
        std::unique_ptr<MediaElement> res;
        if (FAILED(track->FindElement(L"res")->Clone(&res))) {
            state.SkipWithError("the resource could not be copied");
            return;
        }
        resources.push_back(std::move(res));
    }
    size_t next = 0;
    HRESULT hr = S_OK;
    for (auto _ : state) {
        const size_t index = next++ % resources.size();
        std::int64_t id = library->firstTracks[index];
        MediaElement* const noCurrent = nullptr;
        MediaElement* const added = resources[index].get();
        BOOL allLocked = FALSE;
        if (FAILED(hr = store.BeginTransaction())
            || FAILED(hr = store.RemoveNamedProperties(id, L"res", FALSE, TRUE, &allLocked))
            || FAILED(hr = store.UpdateObject(&id, nullptr, true, false, &noCurrent, &added, 1))
            || FAILED(hr = store.CommitTransaction())) {
            store.RollbackTransaction();
            break;
        }
    }
    if (FAILED(hr))
        state.SkipWithError("the rewrite failed");
    state.counters["load"] = bench::LoadAverage();
}

// The second argument turns filing under the category containers on.
BENCHMARK(BM_Import)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SearchByArtist)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedPage)
    ->Args({10000, 0, 0})
    ->Args({10000, 9800, 0})
    ->Args({10000, 9800, 1})
    ->Args({100000, 0, 0})
    ->Args({100000, 9800, 0})
    ->Args({100000, 9800, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedAudioSearchPage)
    ->Args({10000, 9800, 0})
    ->Args({10000, 9800, 1})
    ->Args({100000, 9800, 0})
    ->Args({100000, 9800, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_BrowsePage)
    ->Args({10000, 0, 0, 0})
    ->Args({10000, 9800, 0, 0})
    ->Args({10000, 9800, 0, 1})
    ->Args({10000, 0, 1, 0})
    ->Args({10000, 9800, 1, 0})
    ->Args({10000, 9800, 1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageFolderPage)->Arg(0)->Arg(9800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteTrackResource)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}
