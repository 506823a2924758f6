// Filling a search result from the media server program over loopback, in a private
// network namespace of its own (the program re-runs itself through the namespace
// launcher): 10,000 generated tracks in the server's library, one search sorted by
// title into the collection page scripts get, with a list sink that reads every new
// row as a list control does. Prints the time until the last row arrived and the UI
// thread's CPU time per 100 rows (merging, notifying, the sink's reads).
#include "MusicTrackGenerator.h"
#include "PrivateNetworkMain.h"

#include "Lumaro/library/collections/CollectionTestHelpers.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/collections/SearchResult.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "avvocab/UpnpSearchCriteria.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "support/LibraryStore.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "upnp/manager/UpnpManager.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kTracks = 10000;

double ThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Delivers the thread's messages until the server is known or the time is up.
ComPtr<IMediaServerEntry> AwaitServer(UpnpManager& manager)
{
    ComPtr<IMediaServerEntry> server;
    test_support::PumpUntil([&] { return SUCCEEDED(manager.FindServerByUdn(L"", server.ReleaseAndGetAddressOf())); },
                            std::chrono::seconds(60), std::chrono::milliseconds(20));
    return server;
}

int RunInNamespace()
{
    dms_test::DmsFolders folders;
    if (!dms_test::InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml")) {
        std::fputs("search_results_bench: the file-type table could not be installed\n", stderr);
        return 1;
    }
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(folders.DataFolder()));
    const std::int64_t tracks = store ? dms_test::ImportSharedContainer(*store, L"Tracks") : -1;
    if (tracks < 0 || !bench::ImportMusicTracks(*store, tracks, kTracks)) {
        std::fputs("search_results_bench: the library could not be built\n", stderr);
        return 1;
    }
    dms_test::DmsProgram program(folders);
    if (!program.Started() || !program.WaitForLog("Service started", std::chrono::seconds(60))) {
        std::fputs("search_results_bench: LumaroDMS did not start\n", stderr);
        return 1;
    }

    // The program's side without its in-process server, so that the server program on
    // this machine is the one it lists.
    GetUpnpAddressFilter().Load();
    test_support::TemporaryFolder own{"lumaro-search-bench"};
    std::unique_ptr<UpnpManager> manager;
    if (FAILED(UpnpManager::CreateInstance(&manager)) || FAILED(manager->Start(Utf8ToWide(own.Path() + "/"), false))
        || !manager->WaitReady(20000)) {
        std::fputs("search_results_bench: the manager did not start\n", stderr);
        return 1;
    }
    const ComPtr<IMediaServerEntry> server = AwaitServer(*manager);
    std::vector<SearchCriterion> criteria;
    std::vector<SortCriterion> sort;
    ComPtr<SearchResult> result;
    ScriptRequest request;
    if (!server || FAILED(UpnpSearchCriteria::ParseText(L"upnp:class derivedfrom \"object.item.audioItem\"", criteria))
        || FAILED(UpnpSortCriteria::Parse(L"+dc:title", sort)) || FAILED(SearchResult::Create(nullptr, result))
        || FAILED(request.Prepare(nullptr, false))) {
        std::fputs("search_results_bench: the search could not be made\n", stderr);
        return 1;
    }
    // As a page does: an asynchronous search, a list control bound to it at once.
    const double cpuBefore = ThreadCpuMilliseconds();
    const auto started = std::chrono::steady_clock::now();
    HRESULT hr = request.Finish(manager->StartSearch(server.Get(), FALSE, FALSE, criteria, std::nullopt, sort,
                                                     request.Sink(), request.Cancel(), result->ListSlot()));
    const ComPtr<collections_test::RecordingListSink> sink =
        MakeComObject<collections_test::RecordingListSink>(static_cast<IListDataSource*>(result.Get()));
    result->Advise(sink.Get());
    LONG loading = 1;
    MSG message{};
    while (SUCCEEDED(hr) && loading && GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
        result->IsLoading(&loading);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = ThreadCpuMilliseconds() - cpuBefore;
    const LONG rows = result->GetCount();
    result->Unadvise(sink.Get());
    result->Disconnect();
    if (FAILED(hr) || rows <= 0) {
        std::fprintf(stderr, "search_results_bench: the search failed (0x%08X, %ld rows)\n", static_cast<unsigned>(hr),
                     static_cast<long>(rows));
        return 1;
    }
    std::printf("Search of %d tracks from LumaroDMS over loopback, sorted by title, into a search result:\n", kTracks);
    std::printf("  rows %ld, filled in %.0f ms, UI-thread time %.3f ms per 100 rows (%zu sink calls)\n",
                static_cast<long>(rows), seconds * 1000, cpu * 100 / static_cast<double>(rows), sink->calls.size());
    result.Reset();
    manager->Stop();
    program.Stop();
    return 0;
}

} // namespace

int main(int, char** argv)
{
    return bench::RunInPrivateNetwork("search_results_bench", LUMARO_NAMESPACE_LAUNCHER, argv, RunInNamespace);
}
