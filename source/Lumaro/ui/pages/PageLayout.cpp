// The page's safe-area margin controls and the re-layout of its root group.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/Page.h"

namespace {

// The order is shared: a side indexes kMarginIds and the arrays of stored margins and offsets
// below, and is cast to Group::MarginEdge. Reordering one means reordering all of them.
enum MarginSide { kLeft, kRight, kTop, kBottom };

constexpr const wchar_t* kMarginIds[] = {L"leftmargin", L"rightmargin", L"topmargin", L"bottommargin"};

// A margin is a layout group of that id, else a control.
ComPtr<IControlSite> MarginSite(Page& page, MarginSide side)
{
    ComPtr<IControlElement> control;
    ComPtr<IControlSite> site;
    if (Group* group = page.FindNamedGroup(kMarginIds[side]))
        group->GetSite(&site);
    else if (SUCCEEDED(page.FindObject(kMarginIds[side], &control)) && control)
        control->GetSite(&site);
    return site;
}

} // namespace

HRESULT Page::ReadMarginControls()
{
    // These stored positions are the base that PlaceMarginControls adds its offsets to, so they
    // have to be read before margins are placed from them.
    LONG* stored[] = {&marginLeft_, &marginRight_, &marginTop_, &marginBottom_};
    for (MarginSide side : {kLeft, kRight, kTop, kBottom}) {
        ComPtr<IControlSite> site = MarginSite(*this, side);
        ComPtr<IControlLayout> layout;
        // A side without a margin element, or whose site offers no layout interface, keeps the
        // value it had.
        if (!site || FAILED(site->QueryInterface(IControlLayout::Iid, reinterpret_cast<void**>(&layout))) || !layout)
            continue;
        LONG resize = 0, width = 0, height = 0, x = 0, y = 0;
        // The side margins are horizontal positions and take x; top and bottom take y.
        if (SUCCEEDED(layout->GetLayout(&resize, &width, &height, &x, &y)))
            *stored[side] = side == kLeft || side == kRight ? x : y;
    }
    return S_OK;
}

HRESULT Page::PlaceMarginControls(LONG left, LONG right, LONG top, LONG bottom)
{
    const LONG stored[] = {marginLeft_, marginRight_, marginTop_, marginBottom_};
    const LONG offsets[] = {left, right, top, bottom};
    for (MarginSide side : {kLeft, kRight, kTop, kBottom}) {
        // Offsets are added to the stored margin, not to the last placement, so repeated calls do
        // not add up. The sum stops at the edge: a stored 20 with offset 5 gives 25, with offset
        // -30 it gives 0.
        const LONG place = std::max<LONG>(0, stored[side] + offsets[side]);
        // A group keeps that far inside its edge, with its content; a control moves there.
        if (Group* group = FindNamedGroup(kMarginIds[side])) {
            group->SetMarginInset(static_cast<Group::MarginEdge>(side), place);
            continue;
        }
        // MarginSite would also find a group, but groups were handled above, so here it can only
        // yield a plain control's site.
        ComPtr<IControlSite> site = MarginSite(*this, side);
        if (!site)
            continue;
        if (side == kLeft || side == kRight)
            site->SetX(place);
        else
            site->SetY(place);
    }
    return S_OK;
}

HRESULT Page::ApplyOverscanMargins(bool useOffsets)
{
    // Zero offsets are still placed, which brings the margins back to their stored positions after
    // overscan was applied.
    if (!useOffsets)
        return PlaceMarginControls(0, 0, 0, 0);
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    return PlaceMarginControls(static_cast<LONG>(settings.overscanLeft), static_cast<LONG>(settings.overscanRight),
                               static_cast<LONG>(settings.overscanTop), static_cast<LONG>(settings.overscanBottom));
}

HRESULT Page::UpdateLayout()
{
    Group* root = RootLayoutGroup();
    if (!root)
        return S_OK;
    LONG width = 0;
    LONG height = 0;
    engine_->Draw().GetRasterSize(&width, &height);
    // The root group always fills the whole raster from its origin. Its UpdateLayout runs only on
    // a layout that succeeded, and the result of the failing step is what the caller gets.
    HRESULT hr = root->Layout(width, height, 0, 0);
    if (SUCCEEDED(hr))
        hr = root->UpdateLayout();
    // The chrome's transporter keeps to its edges in the new layout.
    if (engine_->Pages().ChromePage() == this)
        engine_->Input().UpdateTransporterLayout();
    return hr;
}
