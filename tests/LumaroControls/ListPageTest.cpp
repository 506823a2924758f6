// The list on a page of its own skin, through the page harness: bound to a small
// collection, given the focus and moved down twice by the engine's commands, then
// drawn by the frame through the engine's own site, effect stacks and drawing service.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace d3d_test;

constexpr wchar_t kListNamespace[] = L"urn:lumaro-test:list";
constexpr LONG kWidth = 96;
constexpr LONG kHeight = 64;

const char kListStyle[] = "<style><fonts><font name='row' style='DejaVu Sans,,400,,,9,#FFFFFFFF,#FF000000'/>"
                          "<font name='focus' style='DejaVu Sans,,400,,,9,#FF00FF00,#FF000000'/></fonts></style>\n";
// Five twelve-pixel rows with a scroll strip.
const char kListPage[] =
    "<page xmlns:l='urn:lumaro-test:list'><controls><l:list id='tracks' pos='0,2' size='96,60' rowheight='12' "
    "scrollwidth='6' image-back='back.png' image-nosel='nosel.png' image-focus='focus.png' "
    "image-scroll-back='track.png' image-scroll-nosel='thumb.png' font-nosel='row' font-focus='focus' "
    "margin-text='4,4,0,0'/></controls>"
    "<layout><group id='root' root='yes' size='96,64'><controlgroup id='column' size='96,64'>"
    "<control id='tracks'/></controlgroup></group></layout></page>\n";
const char kRootOnly[] = "<page><layout><group id='root' root='yes'/></layout></page>\n";

TEST(ListPageTest, ABoundListTakesTheEnginesCommandsAndDrawsThroughItsSite)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  page_harness::PageHarness harness(kWidth, kHeight);
                  harness.WriteSkinFile("themes/default/classes.style", kListStyle);
                  harness.WriteSkinFile("themes/default/status.page", kRootOnly);
                  harness.WriteSkinFile("themes/default/main.page", kListPage);
                  if (!harness.Device())
                      return Failed(10, "device");
                  ComPtr<IControlElement> list;
                  Page* listPage = nullptr;
                  const HRESULT started = harness.Start(osmVMR9, L"default", [&](OsdEngine& engine, auto&) {
                      engine.Hooks().createControl = [&](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                                         PageObjectEntry& entry) -> HRESULT {
                          if (nameSpace != kListNamespace)
                              return E_FAIL;
                          listPage = &page;
                          list = controls_test::CreateControl(L"list");
                          if (!list)
                              return E_FAIL;
                          list->SetSite(MakeComObject<ControlSite>(&engine, &page).Get());
                          entry.object = list.Get();
                          return S_OK;
                      };
                      engine.Hooks().createControlSite = [&engine](Page& page, IControlSite** site) {
                          *site = MakeComObject<ControlSite>(&engine, &page).Detach();
                          return S_OK;
                      };
                  });
                  if (FAILED(started) || !list || !listPage)
                      return Failed(11, "start");
                  ComPtr<items_test::TestItemCollection> tracks = MakeComObject<items_test::TestItemCollection>();
                  for (int track = 0; track < 10; ++track)
                      tracks->rows.push_back({{L"dc:title", L"Track " + std::to_wstring(track)}});
                  ComPtr<ILumaroList> face = controls_test::Face<ILumaroList>(list.Get());
                  HRESULT bound = E_FAIL;
                  harness.Run([&] {
                      bound =
                          face->BindData(static_cast<items_test::ITestItemRows*>(tracks.Get()), VARIANT_FALSE, nullptr);
                      harness.Engine().ShowOSD(VARIANT_TRUE);
                      // An empty list refuses the focus the page offers at its start.
                      listPage->SetFocus(L"tracks");
                  });
                  if (FAILED(bound))
                      return Failed(12, "bind");
                  harness.Tick(66);
                  if (harness.Command(vmsgDown) != 1 || harness.Command(vmsgDown) != 1)
                      return Failed(13, "down");
                  harness.Tick(66);
                  if (harness.Render().size() != static_cast<std::size_t>(kWidth * kHeight))
                      return Failed(14, "render");
                  LONG focus = -1;
                  LONG top = -1;
                  harness.Run([&] {
                      face->GetSelectStateSelect(&focus);
                      face->GetSelectStateStart(&top);
                  });
                  if (focus != 2 || top != 0)
                      return Failed(15, "third row focused");
                  harness.Run([&] { list.Reset(); });
                  return 0;
              }),
              0);
}

} // namespace
