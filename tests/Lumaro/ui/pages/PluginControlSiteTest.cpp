// The build's list control on a page of a running engine (the page harness in the overlay
// method, the build's control and effects plug-ins): what the engine answers its site
// decides what the list does. Opening the list's pane runs the page's yield transition on
// the other controls, closing it runs the transition's end; the pointer resting on the
// last row in view scrolls the list only while the chrome shows.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "idl/EffectStack.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace plugin_site_test {
namespace {

constexpr LONG kWidth = 160;
constexpr LONG kHeight = 120;

const char kStyle[] = "<style><effects xmlns:e='urn:schemas-kelo-com:ui:effects'>"
                      "<e:fade id='dim' duration='1000' start-alpha='0.8' stop-alpha='0.8'/>"
                      "<e:fade id='undim' duration='1000' start-alpha='0.4' stop-alpha='0.4'/>"
                      "</effects></style>\n";

// A list of rows of 20 pixels, three in view, with a pane of one button (the test adds
// ten rows); a second list below with the yield effects.
const char kPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='rows'><controls>"
    "<c:list id='rows' pos='0,0' size='160,60' rowheight='20' scrollwidth='8'><button id='play'/></c:list>"
    "<c:list id='other' pos='0,80' size='160,40' rowheight='20' yield-on-effect='dim' yield-off-effect='undim'/>"
    "</controls><layout><group id='root' root='yes' size='160,120'><controlgroup id='all' size='160,120'>"
    "<control id='rows'/><control id='other'/></controlgroup></group></layout>"
    "</page>\n";

class PluginControlSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.WriteSkinFile("themes/default/classes.style", kStyle);
        harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
        harness.WriteSkinFile("themes/default/main.page", kPage);
        ASSERT_EQ(harness.Start(osmOverlay, L"default",
                                [](OsdEngine&, OsdEngineStartValues& values) {
                                    values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
                                }),
                  S_OK);
        HRESULT filled = E_FAIL;
        harness.Run([&] {
            harness.Engine().ShowOSD(VARIANT_TRUE);
            const ComPtr<ILumaroList> rows = List();
            if (!rows)
                return;
            for (int row = 0; row < 10; ++row) {
                LONG index = -1;
                filled = rows->AddItem(Bstr(L"Row " + std::to_wstring(row)).Get(), nullptr, nullptr, ListItemInfo{},
                                       VARIANT_FALSE, Variant(), &index);
                if (FAILED(filled))
                    return;
            }
            filled = rows->EnableButtons(Bstr(L"play").Get());
            // An empty list refused the focus the page offered at its start.
            if (SUCCEEDED(filled))
                filled = Front()->SetFocus(L"rows");
        });
        ASSERT_EQ(filled, S_OK);
        harness.Tick(66);
    }

    Page* Front()
    {
        return harness.Engine()
            .Pages()
            .StackEntry(static_cast<std::size_t>(harness.Engine().Pages().CurrentIndex()))
            ->page;
    }

    // The alpha that the effects running on "other" give it: 0.8 while the yield runs,
    // 0.4 while its end runs, 1 without either.
    float OtherAlpha()
    {
        float red = 1, green = 1, blue = 1, alpha = -1;
        harness.Run([&] {
            ComPtr<IControlElement> other;
            ComPtr<IControlSite> site;
            ComPtr<IEffectStack> stack;
            if (SUCCEEDED(Front()->FindObject(L"other", &other)) && other && SUCCEEDED(other->GetSite(&site))
                && SUCCEEDED(site->CreateEffectStack(&stack))) {
                alpha = 1;
                stack->ApplyAlpha(&red, &green, &blue, &alpha);
            }
        });
        return alpha;
    }

    // The list "rows"; on the interface thread.
    ComPtr<ILumaroList> List()
    {
        ComPtr<ILumaroControl> control;
        ComPtr<ILumaroList> list;
        if (SUCCEEDED(Front()->GetControl(L"rows", &control)) && control)
            control->QueryInterface(ILumaroList::Iid, reinterpret_cast<void**>(list.GetAddressOf()));
        return list;
    }

    // The list's top row and focus row.
    std::pair<LONG, LONG> TopAndFocus()
    {
        std::pair<LONG, LONG> rows{-1, -1};
        harness.Run([&] {
            if (const ComPtr<ILumaroList> list = List()) {
                list->GetSelectStateStart(&rows.first);
                list->GetSelectStateSelect(&rows.second);
            }
        });
        return rows;
    }

    page_harness::PageHarness harness{kWidth, kHeight};
};

TEST_F(PluginControlSiteTest, OpeningTheListsPaneYieldsThePageAndClosingItEndsTheYield)
{
    EXPECT_FLOAT_EQ(OtherAlpha(), 1.0f);
    ASSERT_EQ(harness.Command(vmsgMore), 1);
    EXPECT_FLOAT_EQ(OtherAlpha(), 0.8f);
    harness.Tick(66);
    EXPECT_FLOAT_EQ(OtherAlpha(), 0.8f);
    // Moving to the next row closes the pane.
    ASSERT_EQ(harness.Command(vmsgDown), 1);
    EXPECT_FLOAT_EQ(OtherAlpha(), 0.4f);
}

TEST_F(PluginControlSiteTest, ThePointerOnTheLastRowInViewScrollsTheListOnlyWhileTheChromeShows)
{
    // The pointer rests on the third row, the last in view.
    harness.PointerMove(0.5f, 50.0f / kHeight);
    const std::pair<LONG, LONG> rested = TopAndFocus();
    for (int tick = 0; tick < 6; ++tick)
        harness.Tick(100);
    EXPECT_EQ(TopAndFocus(), rested);

    harness.Run([this] { harness.Engine().Input().ShowChrome(true); });
    for (int tick = 0; tick < 6; ++tick)
        harness.Tick(100);
    const std::pair<LONG, LONG> scrolled = TopAndFocus();
    EXPECT_GT(scrolled.first, rested.first);
    EXPECT_GT(scrolled.second, rested.second);

    // With the chrome gone again the list stays where it is.
    harness.Run([this] { harness.Engine().Input().ShowChrome(false); });
    for (int tick = 0; tick < 6; ++tick)
        harness.Tick(100);
    EXPECT_EQ(TopAndFocus(), scrolled);
}

} // namespace
} // namespace plugin_site_test
