#pragma once
// A page in front of the real player: the page engine runs on the UI thread beside the
// player and the application object (PlaybackTest), in the overlay method, with the
// build's control plug-in and a skin in the scratch folder whose main page the test
// writes. The remote's buttons go to the pages as the frame hands them on.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "PlayerPlaybackHelpers.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/Bstr.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/page_harness/PageHarness.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace player_test {

// Page time a tick, in milliseconds.
constexpr DWORD kTick = 66;

class PageTest : public PlaybackTest {
protected:
    void TearDown() override
    {
        if (host)
            host->Run([&] {
                if (engine) {
                    engine->StopWorkerThreads(false);
                    engine.reset();
                }
                pageWindow.reset();
            });
        PlaybackTest::TearDown();
    }

    // Writes the skin with this main page and starts the page engine on it (160 x 120),
    // in the display method (an OSDScreenMode; the device methods draw through
    // page_harness::RenderInterface). An empty style and chrome page are written unless
    // the test put its own in the skin folder first.
    void StartPages(const std::string& mainPage, LONG displayMode = osmOverlay)
    {
        skinFolder = scratch.File("skin/");
        const auto write = [&](const std::string& name, const std::string& text, bool keep = false) {
            const std::filesystem::path path = skinFolder + "themes/default/" + name;
            if (keep && std::filesystem::exists(path))
                return;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << text;
        };
        write("classes.style", "<style></style>\n", true);
        write("status.page", "<page><layout><group id='root' root='yes'/></layout></page>\n", true);
        write("main.page", mainPage);
        StartEngine(skinFolder, displayMode);
    }

    // Starts the page engine (160 x 120, the overlay method) on the build's own skin, the
    // default theme and its English texts; the player's events reach its pages as the
    // frame hands them on.
    void StartDefaultSkin()
    {
        skinFolder = scratch.File("skin/");
        std::filesystem::create_directories(skinFolder);
        StartEngine(GetDefaultInstallFolder(), osmOverlay);
        host->Run([&] {
            engine->Resources().SetLanguage(L"English");
            frame.onEvent = [this](const std::wstring& name) {
                if (engine)
                    engine->Script().FireUpdateEvent(Bstr(name).Get());
            };
        });
    }

    // The engine over the skin of that program folder; skinFolder holds its image cache.
    void StartEngine(const std::string& programFolder, LONG displayMode)
    {
        host->Run([&] {
            pageWindow = std::make_unique<TestWindow>(
                [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; });
            pageFrame.window = pageWindow->Get();
            OsdEngineLinks links;
            links.frame = &pageFrame;
            links.player = ComPtr<IUnknown>(static_cast<ILumaroPlayer*>(player.get()));
            links.application = ComPtr<ILumaro>(host->App());
            links.displayMode = displayMode;
            engine = std::make_unique<OsdEngine>(std::move(links));
            // The interface sounds would open a second output on the disk driver's file.
            engine->Resources().SetSoundDisabled(true);
            OsdEngineStartValues values;
            values.application = ComPtr<ILumaro>(host->App());
            values.programFolder = Utf8ToWide(programFolder);
            // The build's plug-in folder: "Controls/" holds the control plug-in.
            values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
            values.imageCachePath = Utf8ToWide(skinFolder + "imagecache.db");
            const LONG layoutSizes[4] = {160, 120, 1024, 1024};
            std::copy(std::begin(layoutSizes), std::end(layoutSizes), values.layoutSizes);
            engine->Frame().SetRasterSize(160, 120, 160, 120);
            engine->Frame().SetViewport(false, 0, 4.0f / 3, 160, 120, 160, 120, 160, 120);
            ASSERT_EQ(engine->Start(values), S_OK);
            ASSERT_EQ(engine->LoadTheme(L"default"), S_OK);
            engine->ApplyScreenAspect();
            engine->ShowOSD(VARIANT_TRUE);
            // A start's loading reaches the engine as the frame hands it on.
            frame.onBeginBusy = [this](LoadingAbort* abort, LONG count) {
                if (engine)
                    engine->Waits().BeginBusy(abort, count != 0);
            };
            frame.onEndBusy = [this](LONG count) {
                if (engine)
                    engine->Waits().EndBusy(count != 0);
            };
        });
    }

    // Ticks the pages (66 ms of page time a tick) on the interface thread until the test
    // holds, for at most the time given; whether it held. ticks counts them.
    bool TickUntil(const std::function<bool()>& test, std::chrono::milliseconds limit, int* ticks = nullptr)
    {
        return host->RunUntil(
            [&] {
                LONG code = 0;
                engine->Tick(nullptr, kTick, &code);
                if (ticks)
                    ++*ticks;
                return test();
            },
            limit);
    }

    // Runs on the interface thread: the current page's name.
    std::wstring CurrentPage()
    {
        Bstr name;
        engine->Pages().GetCurrentPage(&name);
        return std::wstring(name.view());
    }

    // Runs on the interface thread: a control of the current page, or null.
    ComPtr<ILumaroControl> Control(const wchar_t* id)
    {
        ComPtr<ILumaroControl> control;
        const int current = engine->Pages().CurrentIndex();
        if (current >= 0)
            engine->Pages().StackEntry(std::size_t(current))->page->GetControl(id, &control);
        return control;
    }

    // Runs on the interface thread: whether a list or grid of the current page (Items being
    // its interface, ILumaroList or ILumaroThumbnail) has a row of the text.
    template <typename Items>
    bool ListsText(const wchar_t* id, std::wstring_view wanted)
    {
        ComPtr<Items> items;
        const ComPtr<ILumaroControl> control = Control(id);
        LONG count = 0;
        if (!control || FAILED(control.As(&items)) || FAILED(items->GetCount(&count)))
            return false;
        for (LONG row = 0; row < count; ++row) {
            Bstr text;
            if (SUCCEEDED(items->GetItemText(row, &text)) && text.view() == wanted)
                return true;
        }
        return false;
    }

    // Runs on the interface thread.
    bool Shown(const wchar_t* id)
    {
        VARIANT_BOOL visible = VARIANT_FALSE;
        const ComPtr<ILumaroControl> control = Control(id);
        return control && SUCCEEDED(control->get_visible(&visible)) && visible != VARIANT_FALSE;
    }

    // Runs on the interface thread.
    std::wstring TextOf(const wchar_t* id)
    {
        ComPtr<ILumaroText> text;
        Bstr value;
        const ComPtr<ILumaroControl> control = Control(id);
        if (control && SUCCEEDED(control.As(&text)))
            text->GetText(&value);
        return std::wstring(value.view());
    }

    // A remote button as the frame hands it to the engine; whether a page took it.
    bool Remote(LONG vmsg)
    {
        LONG handled = 0;
        LONG code = 0;
        host->Run([&] { engine->Input().OnCommand(vmsg, &handled, &code); });
        return handled != 0;
    }

    std::string skinFolder;
    page_harness::HarnessFrame pageFrame;
    std::unique_ptr<TestWindow> pageWindow;
    std::unique_ptr<OsdEngine> engine;
};

}
