// The item layer in grid mode over a large grouped collection: binding 20,000 pictures
// in 200 groups, one filter change over them, and single inserts and removals in the
// middle of the grid, each keeping the cells' geometry.
#include "LumaroControls/items/ItemsTestHelpers.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace items_test;

namespace {

constexpr LONG kPictures = 20'000;
constexpr LONG kPicturesPerGroup = 100;

TestRow BenchPicture(LONG number)
{
    const std::wstring group = L"Day " + std::to_wstring(number / kPicturesPerGroup);
    return {{L"dc:title", L"Picture " + std::to_wstring(number)},
            {L"upnp:class", L"object.item.imageItem.photo"},
            {L"sort", group},
            {L"res", L"file:///pictures/" + std::to_wstring(number) + L".jpg"}};
}

ComPtr<TestItemCollection> MakePictures()
{
    setenv("LC_ALL", "en_US.UTF-8", 1);
    ComPtr<TestItemCollection> pictures = MakeComObject<TestItemCollection>();
    pictures->rows.reserve(kPictures + 1);
    for (LONG number = 0; number < kPictures; ++number)
        pictures->rows.push_back(BenchPicture(number));
    return pictures;
}

// A store in grid mode laid out as a thumbnail grid of five columns would lay it out.
ComPtr<HookRecordingItems> MakeGrid()
{
    ComPtr<HookRecordingItems> items = MakeComObject<HookRecordingItems>();
    items->SetGridMode(true);
    items->SetGridLayout(5, 120, 40, 600);
    return items;
}

void BindGroupedPictures(benchmark::State& state)
{
    ComPtr<TestItemCollection> pictures = MakePictures();
    for (auto _ : state) {
        ComPtr<HookRecordingItems> items = MakeGrid();
        items->BindData(pictures.Get(), true);
        benchmark::DoNotOptimize(items->Grid().ContentHeight());
        state.PauseTiming();
        items->UnbindData();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
    state.SetLabel("pictures bound/s as items/s");
}
BENCHMARK(BindGroupedPictures)->Unit(benchmark::kMillisecond);

void ChangeFilter(benchmark::State& state)
{
    ComPtr<TestItemCollection> pictures = MakePictures();
    ComPtr<HookRecordingItems> items = MakeGrid();
    items->BindData(pictures.Get(), true);
    bool filtered = false;
    for (auto _ : state) {
        filtered = !filtered;
        items->SetFilter(filtered ? L"picture 7" : L"", false);
        benchmark::DoNotOptimize(items->Grid().ContentHeight());
        state.PauseTiming();
        items->events.clear();
        state.ResumeTiming();
    }
    items->UnbindData();
    state.SetItemsProcessed(state.iterations() * kPictures);
    state.SetLabel("pictures filtered/s as items/s");
}
BENCHMARK(ChangeFilter)->Unit(benchmark::kMillisecond);

void InsertAndRemoveInTheMiddle(benchmark::State& state)
{
    constexpr int kEdits = 1000;
    ComPtr<TestItemCollection> pictures = MakePictures();
    ComPtr<HookRecordingItems> items = MakeGrid();
    items->BindData(pictures.Get(), true);
    for (auto _ : state) {
        for (int edit = 0; edit < kEdits; ++edit) {
            pictures->Insert(kPictures / 2, BenchPicture(kPictures / 2));
            pictures->Remove(kPictures / 2);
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

}
