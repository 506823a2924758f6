// The item layer of the list controls over a large collection: binding 50,000 grouped
// tracks, one filter change over them, single inserts and removals in the middle of the
// grouped list as an import or the play queue reports them, and the list drawing a
// 20-row view of them into a recording drawing service.
#include "DrawBenchSite.h"
#include "LumaroControls/List.h"
#include "LumaroControls/items/ItemsTestHelpers.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace items_test;

namespace {

constexpr LONG kTracks = 50'000;
// Integer division by this gives 500 sort values, Album 0 to Album 499, each shared by 100
// consecutive tracks.
constexpr LONG kTracksPerAlbum = 100;

// Builds a row from its number alone, so equal numbers give equal rows. Number 12345 becomes Track
// 12345 of Album 123, with 10 + 45 = 55 seconds, so 0:03:55. The added 10 keeps the seconds at two
// digits, between 10 and 59.
TestRow BenchTrack(LONG number)
{
    const std::wstring album = L"Album " + std::to_wstring(number / kTracksPerAlbum);
    return {{L"dc:title", L"Track " + std::to_wstring(number)},
            {L"upnp:class", L"object.item.audioItem.musicTrack"},
            {L"sort", album},
            {L"res@duration", L"0:03:" + std::to_wstring(10 + number % 50)},
            {L"res", L"file:///music/" + std::to_wstring(number) + L".mp3"}};
}

ComPtr<TestItemCollection> MakeTracks()
{
    // The last argument overwrites a value already in the environment, so the caller's own locale
    // does not carry into the run.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    ComPtr<TestItemCollection> tracks = MakeComObject<TestItemCollection>();
    // One place more than the tracks, for the single extra row that InsertAndRemoveInTheMiddle has
    // in the collection between an insert and its removal.
    tracks->rows.reserve(kTracks + 1);
    for (LONG number = 0; number < kTracks; ++number)
        tracks->rows.push_back(BenchTrack(number));
    return tracks;
}

void BindGroupedTracks(benchmark::State& state)
{
    ComPtr<TestItemCollection> tracks = MakeTracks();
    for (auto _ : state) {
        // A new object for each pass makes every bind start from nothing, while the collection
        // behind it is built once, outside the loop. Unbinding happens with the clock stopped.
        ComPtr<HookRecordingItems> items = MakeComObject<HookRecordingItems>();
        items->BindData(tracks.Get(), true);
        benchmark::DoNotOptimize(items->RowCount());
        state.PauseTiming();
        items->UnbindData();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
    state.SetLabel("tracks bound/s as items/s");
}
BENCHMARK(BindGroupedTracks)->Unit(benchmark::kMillisecond);

void ChangeFilter(benchmark::State& state)
{
    ComPtr<TestItemCollection> tracks = MakeTracks();
    ComPtr<HookRecordingItems> items = MakeComObject<HookRecordingItems>();
    items->BindData(tracks.Get(), true);
    bool filtered = false;
    for (auto _ : state) {
        // Flipping the flag first means two passes in a row never ask for the same filter, so each
        // has a change to work out.
        filtered = !filtered;
        items->SetFilter(filtered ? L"track 7" : L"", false);
        benchmark::DoNotOptimize(items->VisibleCount());
        state.PauseTiming();
        // Emptied with the clock stopped, so that what one pass left in the list does not carry
        // over into the next.
        items->events.clear();
        state.ResumeTiming();
    }
    items->UnbindData();
    state.SetItemsProcessed(state.iterations() * kTracks);
    state.SetLabel("tracks filtered/s as items/s");
}
BENCHMARK(ChangeFilter)->Unit(benchmark::kMillisecond);

void InsertAndRemoveInTheMiddle(benchmark::State& state)
{
    // Stopping and starting the clock has a cost of its own, so 1000 pairs share one pause.
    constexpr int kEdits = 1000;
    ComPtr<TestItemCollection> tracks = MakeTracks();
    ComPtr<HookRecordingItems> items = MakeComObject<HookRecordingItems>();
    items->BindData(tracks.Get(), true);
    for (auto _ : state) {
        for (int edit = 0; edit < kEdits; ++edit) {
            // The new track has number 25,000 and goes in at index 25,000, so it shares Album 250
            // with its neighbours. Removing the same index restores 50,000 rows, and every pair
            // starts from the same state.
            tracks->Insert(kTracks / 2, BenchTrack(kTracks / 2));
            tracks->Remove(kTracks / 2);
        }
        state.PauseTiming();
        items->events.clear();
        state.ResumeTiming();
    }
    items->UnbindData();
    state.SetItemsProcessed(state.iterations() * kEdits * 2);
    state.SetLabel("single edits/s as items/s");
}
BENCHMARK(InsertAndRemoveInTheMiddle)->Unit(benchmark::kMillisecond);

void DrawTwentyRows(benchmark::State& state)
{
    ComPtr<TestItemCollection> tracks = MakeTracks();
    ComPtr<DrawBenchSite> site = MakeComObject<DrawBenchSite>();
    ComPtr<List> list = MakeComObject<List>();
    list->SetSite(site.Get());
    list->Attach();
    // No skin reader here: the looks get resolved handles directly, so that every layer
    // of a row reaches the drawing service.
    static const wchar_t kLook[] = L"look";
    auto& values = const_cast<ListValues&>(list->SkinValues());
    values.rowHeight = DrawBenchSite::kRowHeight;
    values.scrollWidth = 12;
    // One non-null pointer serves for all thirteen looks. The text it points to is static, so it
    // outlives the list.
    for (SkinHandle* look :
         {&values.imageBack, &values.imageNosel, &values.imageNoselAlt, &values.imageFocus, &values.imageSel,
          &values.imageGroup, &values.imageDivider, &values.imageScrollBack, &values.imageScrollNosel,
          &values.fontNosel, &values.fontFocus, &values.fontSel, &values.fontGroup})
        look->handle = const_cast<wchar_t*>(kLook);
    list->BindData(static_cast<ITestItemRows*>(tracks.Get()), VARIANT_TRUE, nullptr);
    list->SetSelectState(kTracks / 2, kTracks / 2 + 3);
    std::size_t layers = 0;
    for (auto _ : state) {
        list->Draw();
        state.PauseTiming();
        // Read before the calls are cleared. Each pass overwrites the number, so the counter
        // reports the layers of the last draw, not a sum.
        layers = site->drawing->calls.size();
        site->drawing->calls.clear();
        site->calls.clear();
        state.ResumeTiming();
    }
    list->Detach();
    state.SetItemsProcessed(state.iterations() * DrawBenchSite::kRows);
    state.counters["layers"] = static_cast<double>(layers);
    state.SetLabel("rows drawn/s as items/s");
}
BENCHMARK(DrawTwentyRows)->Unit(benchmark::kMicrosecond);
}
