// Pages from XML on the page engine: a synchronous Navigate to a page of 200 controls with
// a page script (read, controls created and loaded through the engine's control site,
// script engine made and InitPage run), and Back over a stack of ten such pages. The
// engine runs over a frame of a hidden window; its controls are a minimal control of a
// namespace of this program, made through the engine's control-creation hook, so that
// neither a control plug-in nor the page suites' harness is needed.
#include "BenchPageHost.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "platform/window/Window.h"
#include "support/TemporaryFolder.h"
#include "uibase/ControlElementObject.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kControls = 200;
constexpr int kStackDepth = 10;
constexpr wchar_t kBenchNamespace[] = L"urn:lumaro-bench:page";

// A page of kControls controls with a page class of its own that counts its InitPage calls.
std::string ControlsPageText()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<page xmlns:b=\"urn:lumaro-bench:page\">\n"
                       "  <controls>\n";
    for (int index = 0; index < kControls; ++index)
        text += "    <b:box id=\"c" + std::to_string(index) + "\" width=\"200\" height=\"20\"/>\n";
    text += "  </controls>\n"
            "  <behavior scriptlang=\"javascript\">\n"
            "    function BenchPage() {}\n"
            "    BenchPage.prototype = new baseClass();\n"
            "    BenchPage.prototype.InitPage = function (first, second, bag) {\n"
            "      this.visits = (this.visits || 0) + 1;\n"
            "    };\n"
            "    baseClass = BenchPage;\n"
            "  </behavior>\n</page>\n";
    return text;
}

class PageEngine {
public:
    PageEngine()
    {
        RegisterScriptEngine();
        RegisterLumaroUIExtTypeLibrary();
        OsdEngineLinks links;
        links.frame = &frame_;
        engine_ = std::make_unique<OsdEngine>(std::move(links));
        engine_->Hooks().createControl = [this](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                                PageObjectEntry& entry) -> HRESULT {
            if (nameSpace != kBenchNamespace)
                return E_FAIL;
            ComPtr<BenchControl> control = MakeComObject<BenchControl>(L"box");
            control->SetSite(MakeComObject<ControlSite>(engine_.get(), &page).Get());
            entry.object = control.Get();
            return S_OK;
        };
        const std::string file = folder_.File("controls.page");
        std::ofstream(file) << ControlsPageText();
        for (int index = 0; index < kStackDepth; ++index)
            engine_->Pages().InsertPageEntry(PageTableEntry{L"p" + std::to_wstring(index), {Utf8ToWide(file)}});
    }
    ~PageEngine()
    {
        engine_->StopWorkerThreads(false);
        engine_.reset();
    }

    HRESULT Navigate(int index)
    {
        Bstr page(L"p" + std::to_wstring(index));
        return engine_->Navigate(page.Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, VARIANT_FALSE);
    }
    HRESULT Back(LONG steps) { return engine_->Back(steps); }
    // One frame tick, which finishes what a navigation left for it.
    void Tick()
    {
        LONG code = 0;
        engine_->Tick(nullptr, 33, &code);
    }
    std::size_t StackSize() const { return engine_->Pages().StackSize(); }

private:
    test_support::TemporaryFolder folder_{"page-bench"};
    HiddenFrame frame_{L"PageBenchFrame", 1280, 720};
    std::unique_ptr<OsdEngine> engine_;
};

// Milliseconds per synchronous Navigate from one scripted 200-control page to another;
// the Back that keeps the stack at one page is not timed.
void BM_NavigateScriptedPage(benchmark::State& state)
{
    PageEngine pages;
    if (FAILED(pages.Navigate(0))) {
        state.SkipWithError("the first page did not load");
        return;
    }
    pages.Tick();
    for (auto _ : state) {
        if (FAILED(pages.Navigate(1))) {
            state.SkipWithError("Navigate failed");
            break;
        }
        state.PauseTiming();
        pages.Tick();
        pages.Back(1);
        pages.Tick();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NavigateScriptedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Milliseconds per Back over a stack of ten scripted 200-control pages: Back(steps) from
// the top, the stack filled up again (untimed) before each.
void BM_BackOverTenPageStack(benchmark::State& state)
{
    PageEngine pages;
    const LONG steps = static_cast<LONG>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        while (pages.StackSize() < kStackDepth && SUCCEEDED(pages.Navigate(static_cast<int>(pages.StackSize()))))
            pages.Tick();
        if (pages.StackSize() != kStackDepth) {
            state.SkipWithError("the stack did not reach ten pages");
            break;
        }
        state.ResumeTiming();
        if (FAILED(pages.Back(steps))) {
            state.SkipWithError("Back failed");
            break;
        }
        state.PauseTiming();
        pages.Tick();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackOverTenPageStack)->Arg(1)->Arg(kStackDepth - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
