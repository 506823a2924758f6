// The item layer in grid mode over a large grouped collection: binding 20,000 pictures
// in 200 groups, one filter change over them, single inserts and removals in the middle
// of the grid, each keeping the cells' geometry, and the thumbnail grid drawing a view of
// 30 cells into a recording drawing service.
#include "DrawBenchSite.h"
#include "LumaroControls/grid/Thumbnail.h"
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

void DrawThirtyCells(benchmark::State& state)
{
    constexpr LONG kCells = 30;
    ComPtr<TestItemCollection> pictures = MakePictures();
    ComPtr<DrawBenchSite> site = MakeComObject<DrawBenchSite>();
    ComPtr<Thumbnail> grid = MakeComObject<Thumbnail>();
    grid->SetSite(site.Get());
    grid->Attach();
    // No skin reader here: the looks get resolved handles directly, so that every layer
    // of a cell reaches the drawing service. Cells of 98 x 80 beside a 12-pixel strip:
    // six columns, five rows.
    static const wchar_t kLook[] = L"look";
    auto& values = const_cast<ThumbnailValues&>(grid->SkinValues());
    values.cellWidth = 98;
    values.cellHeight = 80;
    values.scrollWidth = 12;
    values.groupRowHeight = 40;
    for (SkinHandle* look :
         {&values.imageBack, &values.imageNosel, &values.imageFocus, &values.imageSel, &values.imageGroupNosel,
          &values.imageGroupDivider, &values.imageScrollBack, &values.imageScrollNosel, &values.fontNosel,
          &values.fontFocus, &values.fontSel, &values.fontGroup})
        look->handle = const_cast<wchar_t*>(kLook);
    grid->BindData(static_cast<ITestItemRows*>(pictures.Get()), VARIANT_TRUE, nullptr);
    // Five whole rows inside one group: the 31st to 60th pictures of the 101st day.
    LONG row = 0;
    grid->GetDataDisplayIndex(100 * kPicturesPerGroup + 30, &row);
    grid->SetSelectState(row, row + 3);
    std::size_t layers = 0;
    for (auto _ : state) {
        grid->Draw();
        state.PauseTiming();
        layers = site->drawing->calls.size();
        site->drawing->calls.clear();
        site->calls.clear();
        state.ResumeTiming();
    }
    grid->Detach();
    state.SetItemsProcessed(state.iterations() * kCells);
    state.counters["layers"] = static_cast<double>(layers);
    state.SetLabel("cells drawn/s as items/s");
}
BENCHMARK(DrawThirtyCells)->Unit(benchmark::kMicrosecond);
}
