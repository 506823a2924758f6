// The list on a page of its own skin, through the page harness: bound to a small
// collection, given the focus and moved down twice by the engine's commands, then
// drawn by the frame through the engine's own site, effect stacks and drawing service.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/PageTestHelpers.h"
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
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
// Rows showing their pictures in a box 18 x 10 at the left of each row; audio items
// have the theme's blue class icon.
const char kPictureListPage[] =
    "<page xmlns:l='urn:lumaro-test:list'><controls><l:list id='tracks' pos='0,2' size='96,60' rowheight='12' "
    "scrollwidth='6' showThumbnail='true' margin-image='2,70,1,1' font-nosel='row' margin-text='24,0,0,0'>"
    "<image id='object.item.audioItem' src='blue.png'/></l:list></controls><layout><group id='root' root='yes' "
    "size='96,64'><controlgroup id='column' size='96,64'><control id='tracks'/></controlgroup></group></layout>"
    "</page>\n";

// A list starts the engine with the page's list made by the control factory.
HRESULT StartWithList(page_harness::PageHarness& harness, ComPtr<IControlElement>& list, Page*& listPage)
{
    return harness.Start(osmVMR9, L"default", [&](OsdEngine& engine, auto&) {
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
}

TEST(ListPageTest, ABoundListTakesTheEnginesCommandsAndDrawsThroughItsSite)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  page_harness::PageHarness harness(kWidth, kHeight);
                  harness.WriteSkinFile("themes/default/classes.style", kListStyle);
                  harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
                  harness.WriteSkinFile("themes/default/main.page", kListPage);
                  if (!harness.Device())
                      return Failed(10, "device");
                  ComPtr<IControlElement> list;
                  Page* listPage = nullptr;
                  const HRESULT started = StartWithList(harness, list, listPage);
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

TEST(ListPageTest, ARowDrawsItsItemsPictureFileOrItsClassIconThroughTheEngine)
{
    EXPECT_EQ(
        RunChild([] {
            setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
            page_harness::PageHarness harness(kWidth, kHeight);
            harness.WriteSkinFile("themes/default/classes.style", kListStyle);
            harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
            harness.WriteSkinFile("themes/default/main.page", kPictureListPage);
            harness.WriteSkinFile("themes/default/images/blue.png", controls_test::SolidPng(16, 16, 0xFF0000FF));
            harness.WriteSkinFile("pictures/red.png", controls_test::SolidPng(16, 16, 0xFFFF0000));
            if (!harness.Device())
                return Failed(10, "device");
            ComPtr<IControlElement> list;
            Page* listPage = nullptr;
            if (FAILED(StartWithList(harness, list, listPage)) || !list || !listPage)
                return Failed(11, "start");
            ComPtr<ILumaroList> face = controls_test::Face<ILumaroList>(list.Get());
            // The red file; a file that is not there, without a class icon and with one;
            // no picture, with a class icon.
            const std::string folder = harness.ProgramFolder() + "/pictures/";
            const struct {
                std::string path;
                const wchar_t* itemClass;
            } rows[] = {{folder + "red.png", L""},
                        {folder + "missing.png", L""},
                        {folder + "missing.png", L"object.item.audioItem.musicTrack"},
                        {"", L"object.item.audioItem.musicTrack"}};
            HRESULT added = S_OK;
            harness.Run([&] {
                for (const auto& row : rows) {
                    Bstr text(L"Track");
                    Bstr empty(L"");
                    Bstr itemClass(row.itemClass);
                    Bstr image(std::wstring(row.path.begin(), row.path.end()));
                    Variant none;
                    LONG index = -1;
                    if (FAILED(face->AddItem(text.Get(), empty.Get(), itemClass.Get(), liiNil, VARIANT_FALSE, none,
                                             &index))
                        || FAILED(face->SetItemImage(image.Get(), index)))
                        added = E_FAIL;
                }
                harness.Engine().ShowOSD(VARIANT_TRUE);
            });
            if (FAILED(added))
                return Failed(12, "items");
            // The centres of the picture boxes: the list at y 2, rows 12 high, the box
            // 2 .. 20 across and 1 .. 11 down in its row.
            std::vector<std::uint32_t> pixels;
            const auto at = [&](LONG x, LONG y) { return pixels[static_cast<std::size_t>(y * kWidth + x)]; };
            // One channel lit, the other two dark.
            const auto only = [](std::uint32_t argb, int litShift) {
                for (const int shift : {16, 8, 0}) {
                    const std::uint32_t value = (argb >> shift) & 0xFF;
                    if (shift == litShift ? value <= 0xC0 : value >= 0x40)
                        return false;
                }
                return true;
            };
            const auto reddish = [&](std::uint32_t argb) { return only(argb, 16); };
            const auto bluish = [&](std::uint32_t argb) { return only(argb, 0); };
            // Row pictures load on the engine's workers, and a missing file is found
            // missing there: the frame is drawn again until the first row's picture and
            // the third row's class icon came in (a slow first start of the graphics
            // driver can hold the workers' answers past the first frames).
            const auto arrived = [&](const std::vector<std::uint32_t>& frame) {
                return reddish(frame[static_cast<std::size_t>(8 * kWidth + 11)])
                    && bluish(frame[static_cast<std::size_t>(32 * kWidth + 11)]);
            };
            pixels = controls_test::RenderUntil(harness, arrived);
            if (pixels.empty())
                return Failed(13, "render");
            if (!reddish(at(11, 8)))
                return Failed(14, "the first row's picture");
            if (reddish(at(11, 20)) || bluish(at(11, 20)))
                return Failed(15, "no picture and no icon for a missing file without a class icon");
            if (reddish(at(40, 8)))
                return Failed(16, "the picture stays in its box");
            if (!bluish(at(11, 32)))
                return Failed(17, "the class icon in place of a missing file");
            if (!bluish(at(11, 44)))
                return Failed(18, "the class icon of an item without a picture");
            harness.Run([&] { list.Reset(); });
            return 0;
        }),
        0);
}

} // namespace
