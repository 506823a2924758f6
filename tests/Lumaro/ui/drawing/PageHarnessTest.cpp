// A page of a skin loaded, driven and rendered through the page harness: two focus
// moves take the highlight from the first of three controls to the third, and the
// composed picture matches its reference.
#include "support/page_harness/PageHarness.h"
#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "Lumaro/ui/drawing/PassThroughEffectStack.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "idl/EffectStack.h"
#include "idl/Vmsg.h"
#include "platform/com/ComObject.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "uibase/ControlElementObject.h"

#include <gtest/gtest.h>

namespace page_harness_test {

using namespace d3d_test;

constexpr wchar_t kSwatchNamespace[] = L"urn:lumaro-test:swatch";
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
constexpr std::uint32_t kFocused = 0xFF00FF00;
constexpr std::uint32_t kUnfocused = 0xFF808080;

// A focusable control that fills its rectangle with one texture while focused and with
// another while not.
class SwatchControl final : public ControlInputObject<ILumaroControl, LumaroControlDispatch> {
public:
    SwatchControl(OsdEngine& engine, IDirect3DTexture9* focused, IDirect3DTexture9* unfocused)
            : ControlInputObject(nullptr, 0),
              engine_(engine),
              focused_(focused),
              unfocused_(unfocused)
    {}

    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"swatch");
        return S_OK;
    }
    HRESULT Draw() override
    {
        LONG x = 0, y = 0, width = 0, height = 0;
        site_->GetX(&x);
        site_->GetY(&y);
        site_->GetWidth(&width);
        site_->GetHeight(&height);
        const float left = static_cast<float>(x), top = static_cast<float>(y);
        const float right = left + width, bottom = top + height;
        const DrawVertex quad[] = {{left, top, 0, 0, 0, 0, 0, 0},
                                   {right, top, 0, 0, 1, 0, 1, 0},
                                   {left, bottom, 0, 0, 0, 1, 0, 1},
                                   {right, bottom, 0, 0, 1, 1, 1, 1}};
        IDirect3DTexture9* texture = active_ ? focused_.Get() : unfocused_.Get();
        return engine_.DrawImage(stack_.Get(), nullptr, quad, 4, texture, texture, nullptr, nullptr, 1, 1, nullptr);
    }
    HRESULT Activate(LONG, LONG, LONG) override
    {
        active_ = true;
        return S_OK;
    }
    HRESULT GetCenter(LONG* x, LONG* y) override
    {
        LONG left = 0, top = 0, width = 0, height = 0;
        site_->GetX(&left);
        site_->GetY(&top);
        site_->GetWidth(&width);
        site_->GetHeight(&height);
        *x = left + width / 2;
        *y = top + height / 2;
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        active_ = false;
        return S_OK;
    }
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG) override { return S_FALSE; }
    HRESULT OnKey(LONG) override { return S_FALSE; }
    HRESULT Select(LONG, LONG, LONG) override { return S_OK; }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerDown(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerUp(LONG, LONG) override { return S_FALSE; }
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(IControlInput**) override { return S_FALSE; }

private:
    OsdEngine& engine_;
    ComPtr<IDirect3DTexture9> focused_;
    ComPtr<IDirect3DTexture9> unfocused_;
    ComPtr<PassThroughEffectStack> stack_ = MakeComObject<PassThroughEffectStack>();
    bool active_ = false;
};

const char kRootOnly[] = "<page><layout><group id='root' root='yes'/></layout></page>\n";

// Three swatches in a column on the left.
const char kColumnPage[] =
    "<page xmlns:s='urn:lumaro-test:swatch'><controls><s:swatch id='a' pos='8,4' size='16,8'/>"
    "<s:swatch id='b' pos='8,16' size='16,8'/><s:swatch id='c' pos='8,28' size='16,8'/></controls>"
    "<layout><group id='root' root='yes' size='64,48'><controlgroup id='column' size='64,48'>"
    "<control id='a'/><control id='b'/><control id='c'/></controlgroup></group></layout></page>\n";

TEST(PageHarnessTest, TwoDownCommandsMoveTheHighlightToTheThirdControl)
{
    EXPECT_EQ(RunChild([] {
                  page_harness::PageHarness harness(kWidth, kHeight);
                  harness.WriteSkinFile("themes/default/classes.style", "<style/>\n");
                  harness.WriteSkinFile("themes/default/status.page", kRootOnly);
                  harness.WriteSkinFile("themes/default/main.page", kColumnPage);
                  IDirect3DDevice9* device = harness.Device();
                  if (!device)
                      return Failed(10, "device");
                  ComPtr<IDirect3DTexture9> focused, unfocused;
                  harness.Run([&] {
                      focused = SolidTexture(device, kFocused);
                      unfocused = SolidTexture(device, kUnfocused);
                  });
                  const HRESULT started = harness.Start(osmVMR9, L"default", [&](OsdEngine& engine, auto&) {
                      engine.Hooks().createControl = [&](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                                         PageObjectEntry& entry) -> HRESULT {
                          if (nameSpace != kSwatchNamespace)
                              return E_FAIL;
                          ComPtr<SwatchControl> control =
                              MakeComObject<SwatchControl>(engine, focused.Get(), unfocused.Get());
                          control->SetSite(MakeComObject<ControlSite>(&engine, &page).Get());
                          entry.object = control.Get();
                          return S_OK;
                      };
                      engine.Hooks().createControlSite = [&engine](Page& page, IControlSite** site) {
                          *site = MakeComObject<ControlSite>(&engine, &page).Detach();
                          return S_OK;
                      };
                  });
                  if (FAILED(started))
                      return Failed(11, "start");
                  const auto pixelAt = [](const std::vector<std::uint32_t>& pixels, LONG x, LONG y) {
                      return pixels.empty() ? 0u : pixels[y * kWidth + x];
                  };
                  harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  harness.Tick(66);
                  std::vector<std::uint32_t> pixels = harness.Render();
                  if (!Near(pixelAt(pixels, 16, 8), kFocused, 2) || !Near(pixelAt(pixels, 16, 32), kUnfocused, 2))
                      return Failed(12, "first control focused");
                  if (harness.Command(vmsgDown) != 1 || harness.Command(vmsgDown) != 1)
                      return Failed(13, "down");
                  harness.Tick(66);
                  pixels = harness.Render();
                  if (!Near(pixelAt(pixels, 16, 8), kUnfocused, 2) || !Near(pixelAt(pixels, 16, 32), kFocused, 2))
                      return Failed(14, "third control focused");
                  const ::testing::AssertionResult matches =
                      page_harness::MatchesReference(pixels, kWidth, kHeight, "column-third-focused", 4);
                  if (!matches) {
                      std::fprintf(stderr, "%s\n", matches.message());
                      return Failed(15, "reference");
                  }
                  return 0;
              }),
              0);
}

} // namespace page_harness_test
