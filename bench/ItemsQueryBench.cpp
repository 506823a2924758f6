// An items query of 1,000 objects against the in-process server over a library of
// generated tracks: from the start to the last object in the list, with this thread
// pumping the request's messages as the UI thread does. It starts the manager, so it
// runs only inside a private network namespace.
#include "FinishFlag.h"
#include "MusicTrackGenerator.h"

#include "LumaroDMS/DmsTestHelpers.h"
#include "platform/com/ComObject.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"
#include "support/MessagePump.h"
#include "support/PrivateNetwork.h"
#include "upnp/ServerIdentity.h"
#include "upnp/manager/UpnpManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kObjects = 1000;
constexpr wchar_t kUdn[] = L"11111111-2222-33333333333333333333";

// The library of kObjects shared tracks, served by the manager's in-process server.
class InProcessLibrary {
public:
    InProcessLibrary()
    {
        if (!dms_test::SetMachineString(ServerUdnSetting, kUdn))
            return;
        const std::wstring data = Utf8ToWide(folders_.DataFolder());
        bool imported = false;
        // The store belongs to the thread that opens it and closes with it, so the
        // in-process server opens the library afresh.
        std::thread([&] {
            MediaStore* store = test_support::OpenLibrary(data);
            const std::int64_t container = store ? bench::ImportStorageFolder(*store, 0, L"Tracks") : -1;
            std::vector<std::int64_t> ids;
            imported = container >= 0 && SUCCEEDED(store->SetSharingMode(container, TRUE))
                && bench::ImportMusicTracks(*store, container, kObjects, &ids);
            for (const std::int64_t id : ids)
                ids_.push_back(std::to_wstring(id));
        }).join();
        if (!imported || FAILED(UpnpManager::CreateInstance(&manager_)))
            return;
        manager_->Start(data, true);
        ready_ = manager_->WaitReady(20000);
    }
    ~InProcessLibrary()
    {
        if (manager_)
            manager_->Stop();
    }
    InProcessLibrary(const InProcessLibrary&) = delete;
    InProcessLibrary& operator=(const InProcessLibrary&) = delete;

    bool Ready() const { return ready_; }
    // One query over every object, in import order; false when it did not list them all.
    bool QueryAll()
    {
        const std::vector<std::wstring> udns(ids_.size(), kUdn);
        const ComPtr<bench::FinishFlag> sink = MakeComObject<bench::FinishFlag>();
        ComPtr<IResultList> items;
        return SUCCEEDED(manager_->StartItemsQuery(udns, ids_, sink.Get(), nullptr, items.GetAddressOf()))
            // Finished may come from another thread without a message: look again soon.
            && test_support::PumpUntil([&] { return sink->finished && items->GetCount() == kObjects; },
                                       std::chrono::minutes(1), std::chrono::milliseconds(1));
    }

private:
    dms_test::DmsFolders folders_;
    std::vector<std::wstring> ids_;
    std::unique_ptr<UpnpManager> manager_;
    bool ready_ = false;
};

void BM_ItemsQueryInProcess(benchmark::State& state)
{
    if (!IsPrivateNetwork()) {
        const char* reason = std::getenv(NoPrivateNetworkVariable);
        state.SkipWithError(reason ? reason : "not inside a private network namespace");
        return;
    }
    InProcessLibrary library;
    if (!library.Ready()) {
        state.SkipWithError("the in-process server over the generated library did not start");
        return;
    }
    for (auto _ : state) {
        if (!library.QueryAll()) {
            state.SkipWithError("the items query did not list every object");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
// A fixed count, so the library and the manager are made once: estimation runs would
// build them again.
BENCHMARK(BM_ItemsQueryInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}
