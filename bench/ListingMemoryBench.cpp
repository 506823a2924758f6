// The memory a remote folder of 100,000 tracks costs the interface's side: the manager's
// browse of it on a media server of 127.0.0.1 that answers each Browse with what it asks
// for, with this thread pumping the request's messages as the UI thread does. The list
// keeps at most MergingRequest::kMaxKeptPerServer of them. Prints the process's resident
// memory before the browse, once the list holds what it keeps, and after the list was let
// go (as a page that is left lets go of it) and its entries were destroyed. A plain
// program; it runs itself again in a private network namespace.
#include "FinishFlag.h"
#include "HostileServerHelpers.h"
#include "PrivateNetworkMain.h"
#include "ProcessMemory.h"
#include "idl/ServerList.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MessagePump.h"
#include "upnp/manager/MergingRequest.h"
#include "upnp/manager/UpnpManager.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

constexpr wchar_t kServerName[] = L"Neighbour";

// The entry of the server of that name once the manager lists it; null after 30 s.
ComPtr<IMediaServerEntry> FindServer(UpnpManager& manager)
{
    const ComPtr<bench::FinishFlag> sink = MakeComObject<bench::FinishFlag>();
    ComPtr<IServerList> servers;
    ComPtr<IMediaServerEntry> found;
    if (FAILED(manager.StartServerList(usiContentDirectory, sink.Get(), servers.GetAddressOf())))
        return found;
    test_support::PumpUntil(
        [&] {
            for (LONG at = 0; at < servers->GetCount() && !found; ++at) {
                Bstr name;
                ComPtr<IMediaServerEntry> entry;
                if (SUCCEEDED(servers->GetServer(at, &name, nullptr, entry.GetAddressOf()))
                    && name.view() == kServerName)
                    found = entry;
            }
            return found != nullptr;
        },
        std::chrono::seconds(30));
    return found;
}

long ResidentKilobytes()
{
    return bench::TreeRssKilobytes(getpid());
}

int Run()
{
    folder_test::IsolatedFolders folders;
    hostile_peer::StalledSocket stalled;
    hostile_peer::HostileMediaServer server(WideToUtf8(kServerName), "0b11c1a0-0000-4000-8000-0000000000b0", false,
                                            stalled.Url(""));
    std::unique_ptr<UpnpManager> manager;
    if (FAILED(UpnpManager::CreateInstance(&manager)))
        return 1;
    manager->Start(Utf8ToWide(folders.DataFolder()), false);
    if (!manager->WaitReady(20000)) {
        std::printf("listing_memory_bench: the manager did not start\n");
        return 1;
    }
    const ComPtr<IMediaServerEntry> entry = FindServer(*manager);
    if (!entry) {
        std::printf("listing_memory_bench: the server was not found\n");
        manager->Stop();
        return 1;
    }
    const long before = ResidentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    const ComPtr<bench::FinishFlag> sink = MakeComObject<bench::FinishFlag>();
    ComPtr<IResultList> listing;
    if (FAILED(manager->StartBrowse(entry.Get(), L"big", TRUE, UpnpFilterList(), {}, sink.Get(), nullptr,
                                    listing.GetAddressOf()))
        || !test_support::PumpUntil([&] { return sink->finished.load(); }, std::chrono::minutes(5),
                                    std::chrono::milliseconds(1))) {
        std::printf("listing_memory_bench: the browse did not finish\n");
        manager->Stop();
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const long during = ResidentKilobytes();
    const LONG kept = listing->GetCount();
    const std::size_t pages = server.Browses("big").size();
    listing.Reset();
    // The entries go on the release thread, at idle priority.
    test_support::PumpUntil([] { return false; }, std::chrono::seconds(3));
    const long after = ResidentKilobytes();
    std::printf("listing_memory_bench: a folder of %lu tracks: %ld of them kept, in %zu pages of %lu, in %.2f s\n",
                hostile_peer::kBigFolder, static_cast<long>(kept), pages,
                static_cast<unsigned long>(MergingRequest::kPageSize), took.count());
    std::printf("listing_memory_bench: resident memory before %ld kB, with the list %ld kB (+%ld kB), after it "
                "went %ld kB (+%ld kB)\n",
                before, during, during - before, after, after - before);
    manager->Stop();
    return 0;
}

} // namespace

int main(int, char** argv)
{
    return bench::RunInPrivateNetwork("listing_memory_bench", LUMARO_NAMESPACE_LAUNCHER, argv, [] { return Run(); });
}
