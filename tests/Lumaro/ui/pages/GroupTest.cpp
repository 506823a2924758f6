/*
 * Exercises layout groups on loaded pages: sharing space, placing overlays, moving the focus,
 * passing on pointer, selection, drawing and time, collapsing, and spreading effects. A test
 * writes a page as XML, loads it, usually lays it out, and compares rectangles, focus ids or
 * counters. Both fixtures set the engine's hooks before loading, because the hooks supply the
 * page's controls and sites. GroupTest uses the engine's ControlSite, so positions are real.
 * GroupEffectTest uses a recording site that answers from a map keyed by element id. FocusControl
 * is the control in both and counts what reaches it.
 */
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/pages/PageContext.h"
#include "Lumaro/ui/pages/PageTestHelpers.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "platform/input/KeyState.h"
#include "platform/text/Utf.h"

#include <cmath>
#include <map>

namespace osd_test {
namespace {

// A focusable control on a real site: it takes the focus unless it refuses, its centre
// is its rectangle's, a pointer inside its rectangle is its own, and it counts its
// actions.
class FocusControl final : public ControlInputObject<ILumaroControl, LumaroControlDispatch> {
public:
    FocusControl() : ControlInputObject(nullptr, 0) {}

    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"focus");
        return S_OK;
    }
    HRESULT RunAction() override
    {
        ++actions;
        return S_OK;
    }
    HRESULT Draw() override
    {
        ++draws;
        return S_OK;
    }
    HRESULT OnLanguageChanged() override
    {
        ++languageChanges;
        return S_OK;
    }
    // Adds up the time it is given, so a test can compare the sum with the ticks it sent. The base
    // class still gets the call and does its own work.
    HRESULT OnTimeElapsed(DWORD elapsed, BOOL* refresh) override
    {
        ticked += elapsed;
        // Only ever sets the flag and never clears it, so a request made by another control in the
        // same pass is not lost. The caller may pass no flag at all.
        if (wantsRedraw && refresh)
            *refresh = TRUE;
        return ControlInputObject::OnTimeElapsed(elapsed, refresh);
    }
    // S_FALSE tells the group that the control does not take the focus, and the group looks
    // further. A refusal leaves lastMode and active as they were.
    HRESULT Activate(LONG mode, LONG, LONG) override
    {
        if (refuse)
            return S_FALSE;
        lastMode = mode;
        active = true;
        return S_OK;
    }
    // The centre decides the place in a group's focus list. The halves are whole numbers: at x 5
    // with width 10 it is 5 + 5 = 10.
    HRESULT GetCenter(LONG* x, LONG* y) override
    {
        const Rect rect = Bounds();
        *x = rect.x + rect.width / 2;
        *y = rect.y + rect.height / 2;
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        active = false;
        return S_OK;
    }
    // S_FALSE here and in the handlers below means "not handled", which leaves the move, key or
    // command to the group.
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG) override { return S_FALSE; }
    HRESULT OnKey(LONG) override { return S_FALSE; }
    HRESULT Select(LONG, LONG, LONG) override { return S_OK; }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    // The right and bottom edges are outside: a control at y 50 with height 40 claims 50 to 89.
    // The gap between two stacked controls therefore belongs to neither.
    HRESULT PointerMove(LONG x, LONG y) override
    {
        const Rect rect = Bounds();
        return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height ? S_OK : S_FALSE;
    }
    HRESULT PointerDown(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerUp(LONG, LONG) override { return S_FALSE; }
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }

    struct Rect {
        LONG x, y, width, height;
    };
    // Reads the site on each call and keeps nothing, so it follows every new layout.
    Rect Bounds()
    {
        Rect rect{};
        site_->GetX(&rect.x);
        site_->GetY(&rect.y);
        site_->GetWidth(&rect.width);
        site_->GetHeight(&rect.height);
        return rect;
    }

    // Set by a test to make Activate refuse, which is how the skipping of controls is tried.
    bool refuse = false;
    bool active = false;
    // The mode of the last accepted Activate, -1 before the first. A move passes its direction
    // here.
    LONG lastMode = -1;
    int actions = 0;
    int draws = 0;
    int languageChanges = 0;
    DWORD ticked = 0;
    bool wantsRedraw = false;
};

// Pages whose groups and controls have the engine's own sites, with FocusControls.
class GroupTest : public PageFixture {
protected:
    // The base fixture comes first, because the hooks are set on the engine it makes. A page must
    // be loaded after this, or its controls would not come from these factories.
    void SetUp() override
    {
        PageFixture::SetUp();
        engine->Hooks().createControl = [this](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                               PageObjectEntry& entry) -> HRESULT {
            // The factory knows only the test namespace, so a page text that uses another one gets
            // no control from it.
            if (nameSpace != kTestNamespace)
                return E_FAIL;
            ComPtr<FocusControl> control = MakeComObject<FocusControl>();
            // The temporary reference to the site ends with this statement, so the site then lives
            // by the one that SetSite took.
            control->SetSite(MakeComObject<ControlSite>(engine.get(), &page).Get());
            entry.object = control.Get();
            return S_OK;
        };
        // Sites the page asks for itself. Detach passes the only reference to the caller.
        engine->Hooks().createControlSite = [this](Page& page, IControlSite** site) {
            *site = MakeComObject<ControlSite>(engine.get(), &page).Detach();
            return S_OK;
        };
        // 640 by 480 is also the size that root groups such as the one in kColumn declare, so a
        // page laid out at the raster size has no extra space to share.
        engine->Frame().SetRasterSize(640, 480, 640, 480);
    }

    // Runs even when a test stopped at a failed ASSERT, so the simulated Shift key cannot stay
    // down for the next test. The page goes before the base fixture takes the engine away.
    void TearDown() override
    {
        SetKeyStateForTest(VK_LSHIFT, false);
        if (page_)
            page_->Release();
        PageFixture::TearDown();
    }

    // Loads the page of the text (the test namespace declared); it lives to the end.
    Page& Load(const std::wstring& text)
    {
        // A second call releases the first page. References taken from Root, NamedGroup or Control
        // before it are then no longer valid.
        if (page_)
            page_->Release();
        page_ = NewPage(L"<page" + kTestNs + L">" + text + L"</page>");
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_EQ(page_->Load(), S_OK);
        return *page_;
    }
    // Needs a loaded page with a root group.
    Group& Root() { return *page_->RootLayoutGroup(); }
    // The id must exist in the page, since the result is used unchecked. The reference is valid
    // only as long as page_ is.
    Group& NamedGroup(const wchar_t* id) { return *page_->FindGroup(id, false, false, false); }
    // The local pointer ends here, so the reference relies on the page to keep the object. The
    // cast holds because the createControl hook makes nothing but FocusControls.
    FocusControl& Control(const wchar_t* id)
    {
        ComPtr<IControlElement> object;
        page_->FindObject(id, &object);
        return *static_cast<FocusControl*>(object.Get());
    }
    // "x,y,width,height" of the element's rectangle in force.
    static std::string RectOf(IControlElement* element)
    {
        // Goes through the element's site, so the same code serves groups and controls.
        ComPtr<IControlSite> site;
        element->GetSite(&site);
        ComPtr<IControlLayout> layout;
        site->QueryInterface(IControlLayout::Iid, reinterpret_cast<void**>(&layout));
        LONG width = 0, height = 0, x = 0, y = 0;
        // GetRect hands out the size before the position, while the text puts the position first.
        // A group at 0,100 that is 640 wide and 400 high reads "0,100,640,400".
        layout->GetRect(&width, &height, &x, &y);
        return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height);
    }
    std::string GroupRect(const wchar_t* id) { return RectOf(&NamedGroup(id)); }
    std::string ControlRect(const wchar_t* id) { return RectOf(&Control(id)); }
    // Compares with VARIANT_FALSE, because a true VARIANT_BOOL is -1 and not 1.
    static bool Visible(ILumaroControl& control)
    {
        VARIANT_BOOL visible = VARIANT_FALSE;
        control.get_visible(&visible);
        return visible != VARIANT_FALSE;
    }
    // Asks the root, which answers for the whole tree below it. The text is empty when nothing has
    // the focus.
    std::wstring FocusedId()
    {
        Bstr id;
        Root().GetFocusedId(&id);
        return std::wstring(id.view());
    }
    // Ticks the page's root group.
    void Tick(DWORD elapsed)
    {
        // The redraw request is thrown away. Only the test of the engine's tick looks at one.
        BOOL refresh = FALSE;
        Root().OnTimeElapsed(elapsed, &refresh);
    }

    // The fixture owns one reference. Any code that replaces the pointer has to release the old
    // page first, as Load does.
    Page* page_ = nullptr;
};

// Controls a, b and c stacked in a vertical control group, in a vertical root.
const std::wstring kColumn = L"<controls><t:f id='a' pos='0,0' size='100,40'/><t:f id='b' pos='0,50' size='100,40'/>"
                             L"<t:f id='c' pos='0,100' size='100,40'/></controls>"
                             L"<layout><group id='root' root='yes' size='640,480'>"
                             L"<controlgroup id='list' size='640,150'>"
                             L"<control id='a'/><control id='b'/><control id='c'/></controlgroup></group></layout>";

// Extra space goes to the resizable children in proportion to their declared sizes, and fixed ones
// only shift.
TEST_F(GroupTest, AxisPassesShareTheExtraSpaceAndKeepDeclaredPositions)
{
    // In the stacked case 700 - 400 = 300 is shared 2 to 1: g2 grows by 200 to 400 and g3 by 100
    // to 200. In the negative case 100 - 400 = -300 would take 150 from g1, which has only 100 to
    // give and stops at 0. The -200 that is left then takes g3 to 0 as well. The fixed g2 keeps
    // its 200, although that is more than the group has.
    const struct {
        const wchar_t* name;
        std::wstring layout;
        LONG height;
        std::vector<std::pair<const wchar_t*, std::string>> rects;
    } cases[] = {
        {L"stacked group",
         L"<group id='root' root='yes' size='640,400' resize='ver'><group id='g1' size='640,100'/>"
         L"<group id='g2' size='640,200' resize='ver'/><group id='g3' size='640,100' resize='ver'/></group>",
         700,
         {{L"g1", "0,0,640,100"}, {L"g2", "0,100,640,400"}, {L"g3", "0,500,640,200"}}},
        // A share that would make a size negative stops at 0; the next is computed from
        // what is left.
        {L"negative share",
         L"<group id='root' root='yes' size='640,400' resize='ver'><group id='g1' size='640,100' resize='ver'/>"
         L"<group id='g2' size='640,200'/><group id='g3' size='640,100' resize='ver'/></group>",
         100,
         {{L"g1", "0,0,640,0"}, {L"g2", "0,0,640,200"}, {L"g3", "0,200,640,0"}}},
        // A horizontal group's children fill the cross axis.
        {L"horizontal group",
         L"<group id='root' root='yes' dir='hor' size='300,100'><group id='g1' size='100,10'/>"
         L"<group id='g2' size='200,10'/></group>",
         480,
         {{L"g1", "0,0,100,480"}, {L"g2", "100,0,200,480"}}},
    };
    for (const auto& row : cases) {
        Load(L"<layout>" + row.layout + L"</layout>");
        // The width is 640 in every row. The children of the horizontal group do not resize, so
        // they keep their widths of 100 and 200 and leave the rest empty.
        Root().Layout(640, row.height, 0, 0);
        for (const auto& [id, rect] : row.rects)
            EXPECT_EQ(GroupRect(id), rect) << WideToUtf8(row.name) << " " << WideToUtf8(id);
    }

    // A control group grows its resizable controls in proportion and moves the fixed
    // one by the growth before it.
    Load(L"<controls><t:f id='p' pos='0,0' size='50,40' resize='ver'/><t:f id='q' pos='0,100' size='50,20' "
         L"resize='ver'/><t:f id='r' pos='0,200' size='50,30'/></controls>"
         L"<layout><group id='root' root='yes' size='100,300' resize='ver'>"
         L"<controlgroup id='cg' size='100,300' resize='ver'><control id='r'/><control id='q'/><control id='p'/>"
         L"</controlgroup></group></layout>");
    // The extra 360 - 300 = 60 is shared 40 to 20 between p and q, so p becomes 80 and q 40 high.
    // q moves down by the growth of p (100 to 140) and r by both (200 to 260). The page lists r,
    // q, p, so the result shows that positions count and not the listing order.
    Root().Layout(100, 360, 0, 0);
    EXPECT_EQ(GroupRect(L"cg"), "0,0,100,360");
    EXPECT_EQ(ControlRect(L"p"), "0,0,50,80");
    EXPECT_EQ(ControlRect(L"q"), "0,140,50,40");
    EXPECT_EQ(ControlRect(L"r"), "0,260,50,30");
}

TEST_F(GroupTest, MinimumSizesOverlaysAndFocusOrder)
{
    Load(L"<controls><t:f id='wide' pos='0,0' size='20,10'/><t:f id='narrow' pos='5,0' size='10,10'/>"
         L"<t:f id='first' pos='0,0' size='10,10'/></controls>"
         L"<layout><group id='root' root='yes' size='640,480'>"
         L"<group id='small' sizemin='0,300' size='640,100'/>"
         L"<overlay id='lost' refposid='nothing' pos='30,40' size='10,12'/>"
         L"<overlay id='below' refposid='small' refpos='lower-left' refwid='small' pos='1,2' size='5,6'/>"
         L"<overlay id='fixed' size='10,10'/>"
         L"<controlgroup id='row' dir='hor' size='640,10'>"
         L"<control id='wide'/><control id='narrow'/><control id='first'/></controlgroup></group></layout>");
    // The sizemin height of 300 is a limit that still fits: the group hides at 250 and shows again
    // at exactly 300.
    Group& small = NamedGroup(L"small");
    small.Layout(640, 250, 0, 0);
    EXPECT_FALSE(Visible(small));
    small.Layout(640, 300, 0, 0);
    EXPECT_TRUE(Visible(small));

    // Lays the whole tree out again, because the two calls above placed "small" on its own with
    // other sizes.
    Root().Layout(640, 480, 0, 0);
    ASSERT_EQ(Root().UpdateLayout(), S_OK);
    // An unknown reference is the empty rectangle: the overlay sits at its "pos".
    EXPECT_EQ(GroupRect(L"lost"), "30,40,10,12");
    // Bottom-left of "small" (0, 0, 640, 100), its width added to the declared one.
    EXPECT_EQ(GroupRect(L"below"), "1,102,645,6");
    // An overlay placed by a script keeps that rectangle; any other group refuses.
    EXPECT_EQ(NamedGroup(L"fixed").SetPosSize(5, 6, 7, 8), S_OK);
    // Laid out once more to show that the rectangle set by SetPosSize is not replaced by the
    // declared one.
    Root().UpdateLayout();
    EXPECT_EQ(GroupRect(L"fixed"), "5,6,7,8");
    EXPECT_EQ(small.SetPosSize(5, 6, 7, 8), E_INVALIDARG);

    // The focus list orders by the centre along the axis; equal centres keep document
    // order.
    const Group& row = NamedGroup(L"row");
    // The centres along the row are 5 for "first" and 10 for both "wide" (0 + 20 / 2) and "narrow"
    // (5 + 10 / 2). "first" therefore leads although it is listed last, and the tie leaves "wide"
    // before "narrow".
    ASSERT_EQ(row.FocusList().size(), 3u);
    // The cast selects the IControlInput part of the object, which is the pointer that the list
    // holds.
    EXPECT_EQ(row.FocusList()[0].Get(), static_cast<IControlInput*>(&Control(L"first")));
    EXPECT_EQ(row.FocusList()[1].Get(), static_cast<IControlInput*>(&Control(L"wide")));
    EXPECT_EQ(row.FocusList()[2].Get(), static_cast<IControlInput*>(&Control(L"narrow")));
}

TEST_F(GroupTest, OverscanMarginGroupsKeepTheirContentAndOverlaysInsideTheEdges)
{
    Load(L"<controls><t:f id='a' pos='0,0' size='100,40'/><t:f id='wide' pos='0,100' size='640,40' resize='hor'/>"
         L"</controls><layout><group id='root' root='yes' dir='ver' size='640,480' resize='both'>"
         L"<group id='leftmargin' size='640,480' resize='both'><group id='rightmargin' size='640,480' resize='both'>"
         L"<group id='topmargin' size='640,480' resize='both'>"
         L"<group id='bottommargin' dir='ver' size='640,480' resize='both'>"
         L"<controlgroup id='body' size='640,480' resize='both'><control id='a'/><control id='wide'/></controlgroup>"
         L"</group></group></group></group>"
         L"<overlay id='bar' refposid='bottommargin' refpos='lower-left' refwid='bottommargin' pos='0,-20' "
         L"size='0,20'/></group></layout>");
    // Has to run after the load and before ApplyOverscanMargins, which works on the margin groups
    // found here.
    page_->ReadMarginControls();
    // This record is shared by the whole process, so whatever is written to it must be cleared
    // again.
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    // With offsets left 10, right 20, top 30 and bottom 40 the content is 640 - 10 - 20 = 610 wide
    // and starts at 10,30. "wide" moves from y 100 to 130. The overlay sits 20 above the lower
    // edge of "bottommargin", which is at 480 - 40 = 440, so it lands at 420. The third row shows
    // that the margins go away again.
    const struct {
        const char* name;
        bool maximized;
        std::string a, wide, bar;
    } cases[] = {
        {"restored window: no offsets", false, "0,0,100,40", "0,100,640,40", "0,460,640,20"},
        {"maximized: the stored offsets", true, "10,30,100,40", "10,130,610,40", "10,420,610,20"},
        {"restored again", false, "0,0,100,40", "0,100,640,40", "0,460,640,20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row stores the same offsets, including those that expect none. The difference in
        // the results therefore comes from the maximized argument alone.
        settings.overscanLeft = 10;
        settings.overscanRight = 20;
        settings.overscanTop = 30;
        settings.overscanBottom = 40;
        page_->ApplyOverscanMargins(c.maximized);
        // Cleared before the layout runs, so the rectangles below can only come from what
        // ApplyOverscanMargins took over.
        settings.overscanLeft = settings.overscanRight = settings.overscanTop = settings.overscanBottom = 0;
        ASSERT_EQ(page_->UpdateLayout(), S_OK);
        EXPECT_EQ(ControlRect(L"a"), c.a);
        EXPECT_EQ(ControlRect(L"wide"), c.wide);
        EXPECT_EQ(GroupRect(L"bar"), c.bar);
        // Laying a margin group out again in its place keeps it where it was.
        NamedGroup(L"topmargin").InvalidateLayout();
        EXPECT_EQ(ControlRect(L"wide"), c.wide);
    }
}

TEST_F(GroupTest, ADerivedLayoutMovesANamedGroupIntoAnother)
{
    ThemePage(L"base",
              L"<page><layout><group id='root' root='yes'><group id='one'/><group id='two'/></group>"
              L"</layout></page>");
    // Built with NewPage, because Load wraps its text in a page element that has no inherit
    // attribute.
    page_ = NewPage(L"<page inherit='base'><layout><group id='two'><group id='one'/></group></layout></page>");
    ASSERT_EQ(page_->Load(), S_OK);
    // "one" appears only inside "two". The derived page has moved the inherited group and not made
    // a second one.
    EXPECT_EQ(Tree(Root()), L"two(one)");
}

TEST_F(GroupTest, MovesTabAndSelectWalkTheFocusThroughTheTree)
{
    // All of kColumn's controls sit in one vertical group, so down and up have neighbours there
    // while left and right have none.
    Load(kColumn);
    Root().Layout(640, 480, 0, 0);
    // Down and up move inside the column; left and right leave it.
    ASSERT_EQ(Root().SetFocus(L"b"), S_OK);
    EXPECT_EQ(FocusedId(), L"b");
    EXPECT_EQ(Root().Move(mdirDown), S_OK);
    EXPECT_EQ(FocusedId(), L"c");
    // The old control has to be told as well as the new one, or two controls would look focused.
    EXPECT_FALSE(Control(L"b").active);
    Root().SetFocus(L"b");
    EXPECT_EQ(Root().Move(mdirUp), S_OK);
    EXPECT_EQ(FocusedId(), L"a");
    Root().SetFocus(L"b");
    // No group in the tree can go that way, so the answer is S_FALSE and the focus stays on "b".
    EXPECT_EQ(Root().Move(mdirLeft), S_FALSE);
    EXPECT_EQ(Root().Move(mdirRight), S_FALSE);
    EXPECT_EQ(FocusedId(), L"b");

    // The root wraps: down on the last element enters again from above, up on the first
    // from below.
    Root().SetFocus(L"c");
    // MoveFocus is the entry point that wraps.
    EXPECT_EQ(Root().MoveFocus(mdirDown), S_OK);
    EXPECT_EQ(FocusedId(), L"a");
    EXPECT_EQ(Root().MoveFocus(mdirUp), S_OK);
    EXPECT_EQ(FocusedId(), L"c");

    // Tab and Shift+Tab move inside and answer S_FALSE at the ends.
    Root().SetFocus(L"b");
    // 9 is the Tab key.
    EXPECT_EQ(Root().OnKey(9), S_OK);
    EXPECT_EQ(FocusedId(), L"c");
    // Unlike MoveFocus, Tab does not wrap at the root. S_FALSE lets the caller take the focus
    // elsewhere.
    EXPECT_EQ(Root().OnKey(9), S_FALSE);
    // Simulates the left Shift key, which turns Tab round. It has to be released again before the
    // plain Tab below.
    SetKeyStateForTest(VK_LSHIFT, true);
    EXPECT_EQ(Root().OnKey(9), S_OK);
    EXPECT_EQ(FocusedId(), L"b");
    Root().SetFocus(L"a");
    EXPECT_EQ(Root().OnKey(9), S_FALSE);
    SetKeyStateForTest(VK_LSHIFT, false);

    // A refusing control is skipped by moves, Tab and FocusFirst.
    Control(L"b").refuse = true;
    // With "b" refusing, the step down from "a" goes on to "c" and does not stop at the refusal.
    Root().SetFocus(L"a");
    EXPECT_EQ(Root().Move(mdirDown), S_OK);
    EXPECT_EQ(FocusedId(), L"c");
    Root().SetFocus(L"a");
    EXPECT_EQ(Root().OnKey(9), S_OK);
    EXPECT_EQ(FocusedId(), L"c");
    Control(L"a").refuse = true;
    // "a" and "b" both refuse now, so the first control that accepts is "c".
    EXPECT_EQ(Root().FocusFirst(), S_OK);
    EXPECT_EQ(FocusedId(), L"c");
    Control(L"c").refuse = true;
    // With every control refusing, the call still answers S_OK. Only the index of -1 shows that
    // nothing took the focus.
    EXPECT_EQ(NamedGroup(L"list").FocusFirst(), S_OK);
    EXPECT_EQ(NamedGroup(L"list").FocusIndex(), -1);
    // SetFocus drops the focus even when the id is not found.
    Control(L"a").refuse = false;
    // "a" accepts again and gets the focus first, so that there is a focus for the failing call to
    // drop.
    Root().SetFocus(L"a");
    EXPECT_EQ(Root().SetFocus(L"missing"), S_FALSE);
    EXPECT_FALSE(Control(L"a").active);
    EXPECT_EQ(FocusedId(), L"");
}

TEST_F(GroupTest, OverlaysKeepTheFocusAndACrossingEntryChoosesTheNearestEdge)
{
    Load(L"<controls><t:f id='x' pos='300,0' size='40,40'/><t:f id='h1' pos='0,0' size='100,40'/>"
         L"<t:f id='h2' pos='250,0' size='100,40'/><t:f id='h3' pos='500,0' size='100,40'/>"
         L"<t:f id='o1' pos='0,0' size='10,10'/><t:f id='o2' pos='0,20' size='10,10'/></controls>"
         L"<layout><group id='root' root='yes' size='640,480'>"
         L"<controlgroup id='top' size='640,100'><control id='x'/></controlgroup>"
         L"<controlgroup id='row' dir='hor' size='640,40'><control id='h1'/><control id='h2'/><control id='h3'/>"
         L"</controlgroup></group>"
         L"<overlay id='menu' size='100,100'><controlgroup id='items' size='100,100'><control id='o1'/>"
         L"<control id='o2'/></controlgroup></overlay></layout>");
    Root().Layout(640, 480, 0, 0);
    ASSERT_EQ(Root().SetFocus(L"x"), S_OK);
    // "x" has its centre at 300 + 20 = 320. In the row below, "h2" covers 250 to 350, while "h1"
    // ends at 100 and "h3" starts at 500, so "h2" is the nearest.
    EXPECT_EQ(Root().Move(mdirDown), S_OK);
    EXPECT_EQ(FocusedId(), L"h2");
    // The entered control is told the direction the focus came in by.
    EXPECT_EQ(Control(L"h2").lastMode, mdirDown);

    Group& menu = NamedGroup(L"menu");
    // The menu is declared beside the root group and not inside it, so the test lays it out on its
    // own.
    menu.Layout(100, 100, 0, 0);
    ASSERT_EQ(menu.SetFocus(L"o2"), S_OK);
    // "o2" is the last control and has no neighbour on the right. The overlay still answers S_OK
    // and keeps the focus, so a caller does not carry the move on to the page behind.
    EXPECT_EQ(menu.Move(mdirRight), S_OK);
    EXPECT_EQ(menu.Move(mdirDown), S_OK);
    Bstr id;
    // Asks the menu itself, because FocusedId asks the root and the menu is not below it.
    menu.GetFocusedId(&id);
    EXPECT_EQ(id.view(), L"o2");
}

TEST_F(GroupTest, SelectRunsThePageHandlerThenTheActionAndPointersFocusFromTheLastEntry)
{
    Load(kColumn);
    Root().Layout(640, 480, 0, 0);
    // The name is the key under which the test finds the page's script object in scripts.
    page_->SetName(L"select.page");
    ASSERT_EQ(page_->CreateScriptPage(), S_OK);
    // Throws away what creating the script logged, because the check below compares the whole log.
    Take();
    Root().SetFocus(L"b");
    // The handler does not claim the selection, so the control's action runs after it.
    EXPECT_EQ(Root().Select(0, 0, 0), S_OK);
    EXPECT_EQ(Take(), (std::vector<std::string>{"select.page OnSelect b"}));
    EXPECT_EQ(Control(L"b").actions, 1);
    // The depth is back at 0, so the call to the handler was closed properly.
    EXPECT_EQ(engine->Waits().ScriptCallDepth(), 0);
    // A handler that claims the selection replaces the action: the counter stays at 1.
    scripts["select.page"]->handlesSelect = true;
    EXPECT_EQ(Root().Select(0, 0, 0), S_OK);
    EXPECT_EQ(Control(L"b").actions, 1);

    // The pointer goes to the entry that claims it, tried from the last one.
    EXPECT_EQ(Root().PointerMove(5, 105), S_OK);
    EXPECT_EQ(FocusedId(), L"c");
    // "b" ends at y 89 and "c" starts at y 100, so y 95 lies in the gap and no control claims it.
    EXPECT_EQ(Root().PointerMove(5, 95), S_FALSE);
    // While the pointer is captured only the focused child hears it.
    engine->Input().SetPointerCaptured(true);
    // 5,5 lies in "a", but "c" has the focus and hears the pointer alone. It does not claim the
    // point, so the focus stays.
    EXPECT_EQ(Root().PointerMove(5, 5), S_FALSE);
    EXPECT_EQ(FocusedId(), L"c");
    engine->Input().SetPointerCaptured(false);
    // The same point as before. With the capture gone the focus moves to "a".
    EXPECT_EQ(Root().PointerMove(5, 5), S_OK);
    EXPECT_EQ(FocusedId(), L"a");
}

TEST_F(GroupTest, DrawingListsTheTreeAndSkipsWhatIsHidden)
{
    Load(L"<controls><t:f id='a' size='10,10'/><t:f id='b' size='10,10'/><t:f id='c' size='10,10'/></controls>"
         L"<layout><group id='root' root='yes' clip='yes' size='640,480'><controlgroup id='shown' size='640,10'>"
         L"<control id='a'/><control id='b'/></controlgroup><controlgroup id='hidden' size='640,10'>"
         L"<control id='c'/></controlgroup></group></layout>");
    Root().Layout(640, 480, 0, 0);
    // Two ways of being hidden: "b" is hidden itself, while "c" is visible but sits in a hidden
    // group.
    Control(L"b").put_visible(VARIANT_FALSE);
    NamedGroup(L"hidden").put_visible(VARIANT_FALSE);
    // Four different values, so a viewport that is not put back exactly would be noticed.
    engine->Frame().SetViewport(RECT{1, 2, 3, 4});
    // Emptied first, so that the count below covers this one Draw.
    engine->Frame().Drawing().currentList->entries.clear();
    ASSERT_EQ(Root().Draw(), S_OK);
    // The groups and the shown group's controls are listed (a hidden group lists only
    // itself); only the visible control draws.
    EXPECT_EQ(engine->Frame().CurrentDrawList().entries.size(), 5u);
    EXPECT_EQ(Control(L"a").draws, 1);
    EXPECT_EQ(Control(L"b").draws, 0);
    EXPECT_EQ(Control(L"c").draws, 0);
    EXPECT_EQ(engine->Frame().LayerOrder(), 1);
    // The root clips its content, and after drawing the viewport set above has to be in force
    // again.
    EXPECT_EQ(engine->Frame().Viewport().right, 3);
    // The language hook reaches every control.
    Root().OnLanguageChanged();
    // "c" sits in the hidden group and did not draw, but it still has to hear of the new language.
    EXPECT_EQ(Control(L"c").languageChanges, 1);
    // Emptied so that no listed entry is left over when the page is released.
    engine->Frame().Drawing().currentList->entries.clear();
}

TEST_F(GroupTest, CollapseAtOnceAndAnimated)
{
    Load(L"<layout><group id='root' root='yes' dir='hor' size='300,100'>"
         L"<group id='left' size='100,100' collapseeffecttime='100'/>"
         L"<group id='ease' size='100,100' collapseeffecttime='100' control1='0' control2='1'/>"
         L"<group id='right' size='100,100'/></group></layout>");
    // Exactly the three declared widths of 100, so there is no extra space and a collapsed group's
    // neighbours simply move up.
    engine->Frame().SetRasterSize(300, 100, 300, 100);
    page_->UpdateLayout();
    Group& left = NamedGroup(L"left");
    Group& ease = NamedGroup(L"ease");

    // Without the effect the change is immediate and the page is laid out again.
    EXPECT_EQ(left.Collapse(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    EXPECT_TRUE(left.IsCollapsed());
    EXPECT_FALSE(Visible(left));
    EXPECT_EQ(GroupRect(L"ease"), "0,0,100,100");
    left.Collapse(VARIANT_FALSE, VARIANT_TRUE);
    EXPECT_TRUE(Visible(left));
    EXPECT_EQ(GroupRect(L"ease"), "100,0,100,100");

    // Animated: the wait for the hide effect, then the width shrinks to 0.
    left.Collapse(VARIANT_TRUE, VARIANT_FALSE);
    EXPECT_EQ(left.CollapseState(), Group::kCollapseWaiting);
    // No hide effect runs on this group, so the wait is over at the next tick. A tick of 0 moves
    // the state on without using up any of the 100 ms.
    Tick(0);
    EXPECT_EQ(left.CollapseState(), Group::kCollapseShrinking);
    // A request for the state it heads for changes nothing.
    left.Collapse(VARIANT_TRUE, VARIANT_FALSE);
    EXPECT_EQ(left.CollapseState(), Group::kCollapseShrinking);
    Tick(50);
    // The rectangle reads "0,0,50,100", so the width is the two characters from position 4. Half
    // of the 100 ms leaves half of the 100 width, give or take one for rounding.
    EXPECT_NEAR(std::stoi(GroupRect(L"left").substr(4, 2)), 50, 1);
    // The neighbour starts exactly where the shrinking group ends, so each step of the animation
    // lays the page out again.
    EXPECT_EQ(GroupRect(L"ease").substr(0, 2), GroupRect(L"left").substr(4, 2));
    Tick(50);
    EXPECT_TRUE(left.IsCollapsed());
    EXPECT_EQ(left.CollapseState(), Group::kCollapseIdle);
    EXPECT_EQ(GroupRect(L"ease"), "0,0,100,100");
    // The group is already collapsed, so the request starts no new animation.
    left.Collapse(VARIANT_TRUE, VARIANT_FALSE);
    EXPECT_EQ(left.CollapseState(), Group::kCollapseIdle);

    // And back: growing from 0 to the full width, then shown.
    left.Collapse(VARIANT_FALSE, VARIANT_FALSE);
    EXPECT_EQ(left.CollapseState(), Group::kCollapseGrowing);
    // The group counts as expanded from the first moment of growing and not only at its end.
    EXPECT_FALSE(left.IsCollapsed());
    Tick(100);
    EXPECT_EQ(left.CollapseState(), Group::kCollapseIdle);
    EXPECT_TRUE(Visible(left));
    EXPECT_EQ(GroupRect(L"left"), "0,0,100,100");

    // Control points 0 and 1 follow 3t^2 - 2t^3.
    ease.Collapse(VARIANT_TRUE, VARIANT_FALSE);
    // The tick of 0 ends the wait again, so the time below counts from the start of the shrinking.
    Tick(0);
    for (double t : {0.25, 0.5, 0.75}) {
        // Each tick is a quarter of the 100 ms. The curve gives 0.15625, 0.5 and 0.84375, so the
        // widths are about 84, 50 and 16, where a straight line would give 75, 50 and 25.
        Tick(25);
        const double expected = (1.0 - (3 * t * t - 2 * t * t * t)) * 100.0;
        const std::string rect = GroupRect(L"ease");
        // The width is the text after the second comma, and stoi stops at the next one. The fixed
        // positions used above would not do here, since this group's x has three digits.
        const LONG width = std::stoi(rect.substr(rect.find(',', rect.find(',') + 1) + 1));
        EXPECT_NEAR(width, expected, 1.0) << t;
    }
}

TEST_F(GroupTest, TheEngineTickGivesTheRootGroupsTheirTimeUnlessADialogStopsThePageClock)
{
    // A second page beside page_, with a reference of its own that the test releases at its end.
    Page* chrome = NewPage(L"<page" + kTestNs + L">" + kColumn + L"</page>");
    ASSERT_EQ(chrome->Load(), S_OK);
    engine->Pages().SetChromePage(chrome);
    Page& page = Load(kColumn);
    // Puts the page that is already loaded on the engine's stack, so the engine's tick reaches it.
    ASSERT_EQ(engine->Pages().CreatePage(L"column.page", Variant(), Variant(), nullptr, VARIANT_FALSE, false, false,
                                         false, &page),
              S_OK);
    engine->ShowOSD(VARIANT_TRUE);
    chrome->UpdateLayout();
    page.UpdateLayout();
    // Control looks in page_ only, so the chrome page needs its own lookup. Both pages have a
    // control "a".
    auto chromeControl = [chrome]() -> FocusControl& {
        ComPtr<IControlElement> object;
        chrome->FindObject(L"a", &object);
        return *static_cast<FocusControl*>(object.Get());
    };

    LONG code = 0;
    engine->Tick(nullptr, 40, &code);
    // The sums through the test are 40, 50, 50, 55 for the page and 40, 50, 80 for the chrome.
    // They part at the tick of 30, when the dialog is up.
    EXPECT_EQ(Control(L"a").ticked, 40u);
    EXPECT_EQ(chromeControl().ticked, 40u);
    EXPECT_EQ(code, 0);
    // A control that asks for a redraw makes the tick report one.
    Control(L"b").wantsRedraw = true;
    engine->Tick(nullptr, 10, &code);
    EXPECT_EQ(code, 1);
    Control(L"b").wantsRedraw = false;

    // A dialog stops the page's time; the chrome's goes on.
    engine->Script().SetDialogUp(true);
    // Reset, because the tick before left it at 1.
    code = 0;
    engine->Tick(nullptr, 30, &code);
    EXPECT_EQ(Control(L"a").ticked, 50u);
    EXPECT_EQ(chromeControl().ticked, 80u);
    engine->Script().SetDialogUp(false);
    engine->Tick(nullptr, 5, &code);
    EXPECT_EQ(Control(L"a").ticked, 55u);
    // The engine has to let go of the chrome page before the test releases it.
    engine->Pages().SetChromePage(nullptr);
    chrome->Release();
}

TEST_F(GroupTest, PageFocusOperationsOnRealGroups)
{
    // Without a focus id the first focusable control takes the focus; a page whose root
    // already has a focused child keeps it.
    Load(L"<controls><t:f id='a' size='10,10'/><t:f id='b' pos='0,20' size='10,10'/></controls>"
         L"<layout><group id='root' root='yes'><group id='outer'><controlgroup id='cg'><control id='a'/>"
         L"<control id='b'/></controlgroup></group></group></layout>");
    // The page is not laid out in this test: finding the first focusable control needs only the
    // tree.
    EXPECT_EQ(page_->SetInitialFocus(), S_OK);
    EXPECT_EQ(FocusedId(), L"a");
    page_->SetFocus(L"b");
    // S_FALSE says that nothing was changed, and "b" keeps the focus.
    EXPECT_EQ(page_->SetInitialFocus(), S_FALSE);
    Bstr focused;
    EXPECT_EQ(page_->GetFocus(&focused), S_OK);
    EXPECT_EQ(focused.view(), L"b");

    // An inherited focus id is focused.
    ThemePage(L"focused", L"<page focus-id='b'/>");
    // Released by hand, because the page below is built with NewPage to give it an inherit
    // attribute, which Load cannot write.
    page_->Release();
    page_ = NewPage(L"<page inherit='focused'" + kTestNs
                    + L"><controls><t:f id='a' size='10,10'/><t:f id='b' pos='0,20' size='10,10'/></controls>"
                      L"<layout><group id='root' root='yes'><controlgroup id='cg'><control id='a'/><control id='b'/>"
                      L"</controlgroup></group></layout></page>");
    ASSERT_EQ(page_->Load(), S_OK);
    EXPECT_EQ(page_->SetInitialFocus(), S_OK);
    // "b" is second in the list, so this focus comes from the inherited id and not from the search
    // for the first control.
    EXPECT_EQ(FocusedId(), L"b");
}

TEST_F(GroupTest, SwitchTabsCollapsesOneGroupAndExpandsTheOther)
{
    Load(L"<controls><t:f id='a' size='10,10'/><t:f id='b' size='10,10'/></controls>"
         L"<layout><group id='root' root='yes'><controlgroup id='one' size='100,10'><control id='a'/>"
         L"</controlgroup><controlgroup id='two' size='100,10' collapsed='yes'><control id='b'/></controlgroup>"
         L"</group></layout>");
    engine->Frame().SetRasterSize(100, 100, 100, 100);
    page_->UpdateLayout();
    ComPtr<PageContext> context = MakeComObject<PageContext>(page_);
    // "two" is declared as collapsed and therefore starts out hidden.
    EXPECT_FALSE(Visible(NamedGroup(L"two")));
    // The ids are, in order, the group to collapse, the group to expand and the control that gets
    // the focus.
    EXPECT_EQ(context->SwitchTabs(Bstr(L"one").Get(), Bstr(L"two").Get(), Bstr(L"b").Get()), S_OK);
    EXPECT_TRUE(NamedGroup(L"one").IsCollapsed());
    EXPECT_FALSE(NamedGroup(L"two").IsCollapsed());
    EXPECT_TRUE(Visible(NamedGroup(L"two")));
    // "two" stands at the top, where "one" was. Had "one" kept its height of 10, it would start at
    // y 10.
    EXPECT_EQ(GroupRect(L"two"), "0,0,100,10");
    EXPECT_EQ(FocusedId(), L"b");
}

// An effect that keeps what a group does to its copies: their target, the copy mark and
// the start delay.
class CopyEffect final : public ComObject<IEffect> {
public:
    // The copy is blank and takes nothing over from the original. What a test finds in it was set
    // by the group after the cloning.
    HRESULT Clone(IEffect** effect) override
    {
        *effect = MakeComObject<CopyEffect>().Detach();
        return S_OK;
    }
    // Keeps a plain pointer without a reference, which is enough to compare it. The page must
    // still be alive then.
    HRESULT SetTarget(IControlElement* element) override
    {
        target = element;
        return S_OK;
    }
    HRESULT ReleaseTarget() override { return S_OK; }
    HRESULT DescribeParameters(IUnknown*) override { return S_OK; }
    HRESULT LoadParameters(IXMLDOMElement*, ResourceResolver*, ResourceResolver*) override { return S_OK; }
    HRESULT Start(LONG) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    // Never running, so no group has to wait for this effect to end.
    HRESULT IsRunning(LONG* running) override
    {
        *running = 0;
        return S_OK;
    }
    // Sets the mark by which a test recognises that the group treated the effect as a copy.
    HRESULT SuppressCascade() override
    {
        copy = true;
        return S_OK;
    }
    HRESULT ApplyTransform(float*) override { return S_OK; }
    HRESULT ApplyProjection(float*, LONG*) override { return S_OK; }
    HRESULT ApplyColorOffset(float*, float*, float*) override { return S_OK; }
    HRESULT ApplyColorScale(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyCrossfade(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyAlpha(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyHighlight(float*, float*, float*, float*, ImageTexture**) override { return S_OK; }
    HRESULT ReservedStage() override { return S_OK; }
    HRESULT ApplyScroll(float, float, float*) override { return S_OK; }
    HRESULT SetDelay(LONG value) override
    {
        delay = value;
        return S_OK;
    }

    IControlElement* target = nullptr;
    bool copy = false;
    // -1 means that no delay was set, which sets it apart from a delay of 0.
    LONG delay = -1;
};

// What the effect tests set per element id, and what its site saw.
struct EffectRecord {
    // With the defaults an element is visible and lets a group's effect spread to it, so a test
    // sets only the exceptions.
    bool additive = true;
    bool hidden = false;
    // The effect that StartEffect hands out. Left empty, the element starts without an effect of
    // its own.
    ComPtr<IEffect> own;
    std::vector<LONG> started;
    // Holds references, so the copies can still be looked at after the call that made them.
    std::vector<ComPtr<CopyEffect>> extras;
};

// A site that takes its id from the element it loads and answers from the test's record
// of that id.
class EffectSite final : public RecordingControlSite {
public:
    explicit EffectSite(std::map<std::wstring, EffectRecord>& records) : records_(records) {}

    HRESULT GetId(BSTR* id) override
    {
        *id = SysAllocString(id_.c_str());
        return S_OK;
    }
    // Until this runs the id is empty, and anything asked of the site would go to the record of
    // the empty id.
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver*, ResourceResolver*, IControlElement*, void*, LONG,
                           const ChildPropertyTable*) override
    {
        id_ = AttributeOf(element, L"id");
        return S_OK;
    }
    HRESULT GetVisible(VARIANT_BOOL* value) override
    {
        *value = records_[id_].hidden ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    // Notes the kind even when there is no effect to give, so a test can tell "started" from
    // "never asked". Without an effect the output stays as the caller set it.
    HRESULT StartEffect(LONG kind, IEffect** effect) override
    {
        EffectRecord& record = records_[id_];
        record.started.push_back(kind);
        if (effect && record.own)
            record.own.CopyTo(effect);
        return S_OK;
    }
    HRESULT IsEffectAdditive(LONG, LONG* additive) override
    {
        *additive = records_[id_].additive ? 1 : 0;
        return S_OK;
    }
    HRESULT StartExtraEffect(IEffect* effect, LONG) override
    {
        // The cast holds because these tests create no other kind of effect. Storing the pointer
        // takes a reference.
        records_[id_].extras.push_back(static_cast<CopyEffect*>(effect));
        return S_OK;
    }

private:
    // Shared with the test and looked up by id on each call, never cached. A test can therefore
    // change or clear the map while the page is alive, and a missing record comes back with its
    // defaults.
    std::map<std::wstring, EffectRecord>& records_;
    std::wstring id_;
};

// Makes one copy per element, as the cascade effect's item source does.
class CopySource final : public ComObject<ICascadeItemSource> {
public:
    HRESULT CreateItemEffect(IControlElement* item, IEffect** effect) override
    {
        ComPtr<CopyEffect> copy = MakeComObject<CopyEffect>();
        // Sets the target itself, so the copy knows its element whether or not the group binds it
        // again.
        copy->target = item;
        *effect = copy.Detach();
        return S_OK;
    }
};

// Pages whose sites record effects and ignore positions. The tests here look at which element got
// which effect and with what delay, never at rectangles.
class GroupEffectTest : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // Takes any namespace, unlike the factory of GroupTest, since the page text below is the
        // only one loaded.
        engine->Hooks().createControl = [this](const std::wstring&, const std::wstring&, Page&,
                                               PageObjectEntry& entry) -> HRESULT {
            ComPtr<FocusControl> control = MakeComObject<FocusControl>();
            control->SetSite(MakeComObject<EffectSite>(records).Get());
            entry.object = control.Get();
            return S_OK;
        };
        engine->Hooks().createControlSite = [this](Page&, IControlSite** site) {
            *site = MakeComObject<EffectSite>(records).Detach();
            return S_OK;
        };
        // Set before the page is loaded, because one of its groups names a background image.
        engine->Resources().SetCurrentTheme(&theme);
        // "framed" has an image and holds "v", which has none. This difference decides which
        // groups get a copy of an effect for themselves.
        page_ = NewPage(L"<page" + kTestNs
                        + L"><controls><t:f id='c1'/><t:f id='c2'/><t:f id='c3'/><t:f id='h1'/><t:f id='h2'/>"
                          L"<t:f id='h3'/></controls><layout><group id='root' root='yes'><group id='framed' "
                          L"image='panel'><controlgroup id='v'><control id='c1'/><control id='c2'/>"
                          L"<control id='c3'/></controlgroup></group><controlgroup id='h' dir='hor'>"
                          L"<control id='h1'/><control id='h2'/><control id='h3'/></controlgroup></group></layout>"
                          L"</page>");
        ASSERT_EQ(page_->Load(), S_OK);
    }
    void TearDown() override
    {
        // The page goes first, since its sites refer to the records. Clearing the map then frees
        // the effects, before the base fixture ends the engine.
        page_->Release();
        records.clear();
        engine->Resources().SetCurrentTheme(nullptr);
        PageFixture::TearDown();
    }

    // Tries the groups first and then the controls. The plain pointer stays valid because the page
    // keeps the element.
    IControlElement* Element(const wchar_t* id)
    {
        if (Group* group = page_->FindGroup(id, false, false, false))
            return group;
        ComPtr<IControlElement> object;
        page_->FindObject(id, &object);
        return object.Get();
    }
    // The ids of the elements the copies target, with their delays.
    std::vector<std::pair<IControlElement*, LONG>> Delays(std::initializer_list<const wchar_t*> ids)
    {
        // The order is that of the ids passed in and, within one id, the order in which the copies
        // arrived.
        std::vector<std::pair<IControlElement*, LONG>> delays;
        for (const wchar_t* id : ids) {
            for (const auto& extra : records[id].extras)
                delays.emplace_back(extra->target, extra->delay);
        }
        return delays;
    }

    std::map<std::wstring, EffectRecord> records;
    Page* page_ = nullptr;
};

TEST_F(GroupEffectTest, ATransitionStartsVisibleControlsAndSpreadsTheGroupEffectOverAdditiveChildren)
{
    ComPtr<CopyEffect> own = MakeComObject<CopyEffect>();
    // Set before the transition, because the root hands on the effect that its own start gave it.
    records[L"root"].own = own;
    records[L"c2"].hidden = true;
    records[L"c3"].additive = false;
    ASSERT_EQ(page_->RootLayoutGroup()->StartTransition(4), S_OK);
    EXPECT_EQ(records[L"c1"].started, std::vector<LONG>{4});
    // A hidden control is not started itself, yet the loop below finds a copy of the group's
    // effect on it. It then has the effect if it is shown in time.
    EXPECT_TRUE(records[L"c2"].started.empty());
    EXPECT_EQ(records[L"framed"].started, std::vector<LONG>{4});
    // Copies, marked and bound, for the framed group and its additive controls.
    for (const wchar_t* id : {L"framed", L"c1", L"c2", L"h1"}) {
        // An ASSERT, because the next two lines read the first copy.
        ASSERT_EQ(records[id].extras.size(), 1u) << WideToUtf8(id);
        EXPECT_TRUE(records[id].extras[0]->copy);
        EXPECT_EQ(records[id].extras[0]->target, Element(id));
    }
    // An element that is not additive keeps the group's effect out, although it is visible and was
    // reached.
    EXPECT_TRUE(records[L"c3"].extras.empty());
    // A group without a background image passes the effect on without a copy of its own.
    EXPECT_TRUE(records[L"v"].extras.empty());
}

TEST_F(GroupEffectTest, ACascadeDelaysItsCopiesStepByStep)
{
    ComPtr<CopySource> source = MakeComObject<CopySource>();
    Group* vertical = page_->FindGroup(L"v", false, false, false);
    // The 300 ms are divided among three children, a step of 100, so the delays are 0, 100 and
    // 200.
    ASSERT_EQ(vertical->Cascade(300, source.Get(), 0, 0, 4), S_OK);
    EXPECT_EQ(Delays({L"c1", L"c2", L"c3"}),
              (std::vector<std::pair<IControlElement*, LONG>>{
                  {Element(L"c1"), 0}, {Element(L"c2"), 100}, {Element(L"c3"), 200}}));
    // A horizontal group without forward walks from the last child; the lead comes last.
    Group* horizontal = page_->FindGroup(L"h", false, false, false);
    ASSERT_EQ(horizontal->Cascade(300, source.Get(), 0, 1, 4), S_OK);
    // The ids are listed from the last child to the first, which makes the rising delays show the
    // direction of the walk.
    EXPECT_EQ(Delays({L"h3", L"h2", L"h1"}),
              (std::vector<std::pair<IControlElement*, LONG>>{
                  {Element(L"h3"), 0}, {Element(L"h2"), 100}, {Element(L"h1"), 200}}));
    // The framed group leads its own cascade.
    records.clear();
    // The map was cleared just before, or the copies of the first cascade would still be counted:
    // "c1" to "c3" would have two each and the total would be 7.
    ASSERT_EQ(page_->FindGroup(L"framed", false, false, false)->Cascade(90, source.Get(), 1, 0, 4), S_OK);
    EXPECT_EQ(Delays({L"framed", L"c1", L"c2", L"c3"}).size(), 4u);
    // The leading group starts without a delay and takes up the first of the four steps, so its
    // children follow at 22, 44 and 66.
    EXPECT_EQ(Delays({L"framed"})[0].second, 0);
    // Four copies: a step of 90 / 4 = 22 each.
    EXPECT_EQ(Delays({L"c3"})[0].second, 66);
}

} // namespace
} // namespace osd_test
