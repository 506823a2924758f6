// Objects per second that the store imports: 10,000 typical music tracks written
// under one folder container, as DIDL-Lite text and as replayed MediaObjects, inside
// one outer transaction, and for information with one transaction per object.
#include "MusicTrackGenerator.h"

#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/store/MediaStore.h"
#include "platform/text/Utf.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 10000;

// A new library in a temporary folder with one folder container under "All Media".
class BenchLibrary {
public:
    // A constructor has no result to return, so a failed step shows as a null store, which the
    // caller must check through Store().
    BenchLibrary()
    {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/lumaro-import-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        // Set as soon as the folder exists, so the destructor removes it even when a later step
        // fails.
        folder = pattern;
        if (FAILED(MediaStore::Create(&store))
            || FAILED(
                store->Open(Utf8ToWide(folder + "/MediaLibrary.db"), Utf8ToWide(folder + "/"), 1033, 5000, false))) {
            store.reset();
            return;
        }
        auto container = std::make_unique<MediaObject>();
        container->SetContainer(true);
        container->upnpClass.SetText(L"object.container.storageFolder");
        auto title = std::make_unique<MediaElement>();
        title->name.SetText(L"dc:title");
        title->value.SetText(L"music");
        container->AddElement(std::move(title));
        if (FAILED(store->ImportDidl(store->GetPredefinedContainerId(PredefinedAllMedia), nullptr, container.get(),
                                     &folderId)))
            store.reset();
    }
    ~BenchLibrary()
    {
        // The store goes before the folder because its database lies in it.
        store.reset();
        // With an error code, a failed removal is not thrown out of the destructor.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    MediaStore* Store() const { return store.get(); }
    std::int64_t Folder() const { return folderId; }

private:
    std::string folder;
    std::unique_ptr<MediaStore> store;
    // Filled by the import in the constructor; it names a container only while Store() is not
    // null.
    std::int64_t folderId = -1;
};

enum class Feed { Text, Replay };

void BM_Import(benchmark::State& state, Feed feed, bool oneTransaction)
{
    // Both feeds are prepared before the timed loop, so making tracks and writing their text do
    // not count as import time.
    std::vector<std::unique_ptr<MediaObject>> objects;
    std::vector<std::wstring> texts;
    for (int i = 0; i < kTracks; ++i) {
        objects.push_back(bench::MakeMusicTrackObject(bench::MakeMusicTrack(i)));
        if (feed == Feed::Text) {
            // Grows in step with objects, so texts[i] describes objects[i]. For Replay it stays
            // empty, and the import below then never indexes it.
            texts.emplace_back();
            if (FAILED(DidlWriter::WriteDocument(*objects.back(), true, &texts.back()))) {
                state.SkipWithError("a track could not be written as text");
                return;
            }
        }
    }
    for (auto _ : state) {
        // Each iteration fills a new library, whose creation is left out of the time.
        state.PauseTiming();
        auto library = std::make_unique<BenchLibrary>();
        if (library->Store() == nullptr) {
            state.SkipWithError("the library did not open");
            return;
        }
        MediaStore* store = library->Store();
        state.ResumeTiming();

        // Without a store there is no outer transaction around the loop, which leaves each import
        // to its own.
        TransactionGuard guard(oneTransaction ? store : nullptr);
        if (FAILED(guard.Begin())) {
            state.SkipWithError("no transaction");
            return;
        }
        for (int i = 0; i < kTracks; ++i) {
            std::int64_t id = -1;
            const HRESULT hr = feed == Feed::Text
                ? store->ImportDidl(library->Folder(), texts[i].c_str(), nullptr, &id)
                : store->ImportDidl(library->Folder(), nullptr, objects[i].get(), &id);
            if (FAILED(hr)) {
                state.SkipWithError("an import failed");
                return;
            }
        }
        // Committed while the timer runs, so the figure includes what the outer transaction puts
        // off until its end.
        if (FAILED(guard.Commit())) {
            state.SkipWithError("the commit failed");
            return;
        }

        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    // kIsRate divides the total by the elapsed time: one iteration of 10,000 tracks in 4 s gives
    // 2,500 per second.
    state.counters["objects_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTracks, benchmark::Counter::kIsRate);
}

}

// One iteration is already 10,000 imports. Real time makes the rate include waits for the disk,
// which processor time would miss.
BENCHMARK_CAPTURE(BM_Import, text_one_transaction, Feed::Text, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, replay_one_transaction, Feed::Replay, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, text_transaction_per_object, Feed::Text, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
