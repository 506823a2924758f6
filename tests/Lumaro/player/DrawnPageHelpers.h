#pragma once
// A page in front of the real player drawn in the device method: the page engine draws
// through page_harness::RenderInterface on the surfaceless device (160 x 120) and the
// test reads the frame's pixels. The page script answers the test through its
// OnControlNotify with a negative code, which no control sends.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "PlayerPageHelpers.h"
#include "idl/LumaroPage.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace player_test {

constexpr LONG kFrameWidth = 160;
constexpr LONG kFrameHeight = 120;

class DrawnPageTest : public PageTest {
protected:
    // Starts the page engine on the main page in the device method, with the test device.
    void StartDrawnPages(const std::string& mainPage)
    {
        StartPages(mainPage, osmVMR9);
        host->Run([&] { ASSERT_TRUE(d3d_test::MakeTestDevice(kFrameWidth, kFrameHeight, &Device())); });
    }

    // Skin images of one colour each (16 x 16, the colour as ffmpeg names it) in the
    // theme's images folder, where the pages find them by file name.
    void WriteSkinImages(std::initializer_list<std::pair<const char*, const char*>> images)
    {
        for (const auto& [file, colour] : images) {
            const std::string path = scratch.File(std::string("skin/themes/default/images/") + file);
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ASSERT_TRUE(test_support::RunFfmpeg("-y -f lavfi -i color=c=" + std::string(colour)
                                                + ":s=16x16 -frames:v 1 " + path));
        }
    }

    // The script's answer to the code, "" without one. Asked on the UI thread.
    std::wstring ReportHere(LONG code = -1)
    {
        Page* page = engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page;
        Variant answer;
        if (page && page->ScriptPage()
            && SUCCEEDED(page->ScriptPage()->OnControlNotify(nullptr, code, Variant(), Variant(), &answer))
            && answer.vt == VT_BSTR)
            return std::wstring(BstrView(answer.bstrVal));
        return {};
    }
    std::wstring Report(LONG code = -1)
    {
        std::wstring report;
        host->Run([&] { report = ReportHere(code); });
        return report;
    }

    // The interface as the frame draws it, once pixels of the colour (0xRRGGBB) show:
    // pictures load on the engine's workers and show at a later tick.
    std::vector<std::uint32_t> FrameShowing(std::uint32_t rgb)
    {
        return FrameShowing(std::initializer_list<std::uint32_t>{rgb});
    }

    // The interface as the frame draws it, once pixels of every one of the colours show
    // (pictures load on the engine's threads, late on a loaded machine).
    std::vector<std::uint32_t> FrameShowing(std::initializer_list<std::uint32_t> colours)
    {
        std::vector<std::uint32_t> pixels;
        host->RunUntil([&] {
            LONG code = 0;
            engine->Tick(Device().device.Get(), 66, &code);
            pixels = page_harness::RenderInterface(*engine, Device().device.Get(), kFrameWidth, kFrameHeight);
            return std::all_of(colours.begin(), colours.end(),
                               [&](std::uint32_t rgb) { return !BoxOf(pixels, rgb).empty(); });
        });
        return pixels;
    }

    // Whether the pixel is near the colour (0xRRGGBB) in every colour channel.
    static bool Near(std::uint32_t pixel, std::uint32_t rgb)
    {
        return d3d_test::Near(pixel | 0xFF000000u, rgb | 0xFF000000u, 23);
    }

    // The box "x0,y0 x1,y1" of the pixels near the colour (0xRRGGBB), "" when none is.
    static std::string BoxOf(const std::vector<std::uint32_t>& pixels, std::uint32_t rgb)
    {
        LONG left = kFrameWidth, top = kFrameHeight, right = -1, bottom = -1;
        for (LONG y = 0; y < kFrameHeight && !pixels.empty(); ++y) {
            for (LONG x = 0; x < kFrameWidth; ++x) {
                if (Near(pixels[static_cast<std::size_t>(y * kFrameWidth + x)], rgb)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0)
            return {};
        return std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(right) + ","
            + std::to_string(bottom);
    }

    // The device stays until the process ends (one case a process): released, it would
    // unload the graphics driver before the leak check reads the driver's allocations.
    static d3d_test::TestDevice& Device()
    {
        static d3d_test::TestDevice* const kept = new d3d_test::TestDevice;
        return *kept;
    }
};

}
