// Input on a running engine: commands, keys, the pointer, the wheel and drops offered
// to the chrome page, then to the page in front with the default focus moves, select,
// back and home, held for the page that arrives during an exchange, and held back from
// the page during a dialog and a wait in a script call; the chrome's window state,
// transporter, overscan lines and double click.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/input/KeyState.h"
#include "platform/shell/DataBlocksHelpers.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowPosition.h"
#include "uibase/ControlTestHelpers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>

namespace osd_test {
namespace {

using Calls = std::vector<std::string>;
// handled and the change code of a command.
using Result = std::pair<LONG, LONG>;

constexpr const wchar_t* kNamespace = L"urn:lumaro-test:input";

// A focusable control that records what reaches it ("<id> <event> <values>"); a press
// or a release inside its rectangle is taken, as is a command when it takes commands, and
// every key but Tab (and the digits while it leaves them).
class InputControl final : public ControlInputObject<ILumaroControl, LumaroControlDispatch> {
public:
    InputControl(Calls& log, const std::function<void()>& onDrop, const bool& leavesDigits)
            : ControlInputObject(nullptr, 0),
              log_(log),
              onDrop_(onDrop),
              leavesDigits_(leavesDigits)
    {}

    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"input");
        return S_OK;
    }
    HRESULT Activate(LONG, LONG, LONG) override { return S_OK; }
    HRESULT GetCenter(LONG* x, LONG* y) override
    {
        LONG left = 0, top = 0, width = 0, height = 0;
        Bounds(&left, &top, &width, &height);
        *x = left + width / 2;
        *y = top + height / 2;
        return S_OK;
    }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG vmsg) override { return Record("Command", vmsg, S_FALSE); }
    HRESULT OnKey(LONG key) override
    {
        return Record("Key", key, key == 9 || (leavesDigits_ && key >= '0' && key <= '9') ? S_FALSE : S_OK);
    }
    HRESULT Select(LONG kind, LONG first, LONG second) override
    {
        return Record("Select", kind * 100 + first * 10 + second, S_OK);
    }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG x, LONG y) override { return Inside(x, y) ? S_OK : S_FALSE; }
    HRESULT PointerDown(LONG x, LONG y) override { return Inside(x, y) ? Record("Down", x, S_OK) : S_FALSE; }
    HRESULT PointerUp(LONG x, LONG y) override { return Inside(x, y) ? Record("Up", x, S_OK) : S_FALSE; }
    HRESULT OnInput(LONG delta) override { return Record("Wheel", delta, S_OK); }
    // Takes a drag of text alone.
    HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** target) override
    {
        if (!Inside(x, y) || !(*types & kDropText))
            return S_FALSE;
        *types = kDropText;
        *target = this;
        AddRef();
        return S_OK;
    }
    // Takes every drop, recording the kinds offered, running the test's drop action first.
    HRESULT Drop(DWORD* types, IControlInput** target) override
    {
        Record("Drop", static_cast<LONG>(*types), S_OK);
        if (onDrop_)
            onDrop_();
        *target = this;
        AddRef();
        return S_OK;
    }

private:
    void Bounds(LONG* x, LONG* y, LONG* width, LONG* height)
    {
        site_->GetX(x);
        site_->GetY(y);
        site_->GetWidth(width);
        site_->GetHeight(height);
    }
    bool Inside(LONG x, LONG y)
    {
        LONG left = 0, top = 0, width = 0, height = 0;
        Bounds(&left, &top, &width, &height);
        return x >= left && x < left + width && y >= top && y < top + height;
    }
    HRESULT Record(const char* event, LONG value, HRESULT answer)
    {
        Bstr id;
        get_id(&id);
        log_.push_back(WideToUtf8(id.view()) + " " + event + " " + std::to_string(value));
        return answer;
    }

    Calls& log_;
    const std::function<void()>& onDrop_;
    const bool& leavesDigits_;
};

constexpr CLIPFORMAT kDib = 8;

CLIPFORMAT TextFormat()
{
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"text/plain;charset=utf-8"));
}

// A DIB of 2 x 2 pixels with the bit count and used-colour count, its palette and pixels
// as long as the header says, or the given size.
std::string Dib(std::uint16_t bitCount, std::uint32_t colours, std::int32_t width = 2, std::size_t size = 0)
{
    std::string dib(40, '\0');
    const std::uint32_t header = 40;
    const std::int32_t height = 2;
    std::memcpy(&dib[0], &header, 4);
    std::memcpy(&dib[4], &width, 4);
    std::memcpy(&dib[8], &height, 4);
    dib[12] = 1;
    std::memcpy(&dib[14], &bitCount, 2);
    std::memcpy(&dib[32], &colours, 4);
    const std::size_t entries = colours != 0 || bitCount >= 24 ? colours : std::size_t{1} << bitCount;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    dib.resize(size != 0 ? size : 40 + 4 * entries + rowBytes * height, '\x7F');
    return dib;
}

std::wstring PageText(const std::wstring& controls, const std::wstring& layout)
{
    return L"<page xmlns:t='" + std::wstring(kNamespace) + L"'><controls>" + controls
        + L"</controls><layout><group id='root' root='yes' size='640,480'>" + layout + L"</group></layout></page>";
}

// Three controls in a column, x, y and z, from y = 100.
const std::wstring kColumnPage =
    PageText(L"<t:i id='x' pos='0,100' size='100,40'/><t:i id='y' pos='0,150' size='100,40'/>"
             L"<t:i id='z' pos='0,200' size='100,40'/>",
             L"<controlgroup id='list' pos='0,100' size='100,140'><control id='x'/><control id='y'/>"
             L"<control id='z'/></controlgroup>");

// The chrome: a title bar with its drag area, the left overscan line and a dialog's
// content with its yes and no buttons.
const std::wstring kChromePage =
    PageText(L"<t:i id='windowtitle' pos='0,0' size='640,30'/><t:i id='windowtitledrag' pos='0,0' size='600,30'/>"
             L"<t:i id='leftline' pos='0,40' size='4,440'/><t:i id='dialogyes' pos='200,300' size='80,40'/>"
             L"<t:i id='dialogno' pos='200,350' size='80,40'/>",
             L"<controlgroup id='bars' size='640,480'><control id='windowtitle'/><control id='windowtitledrag'/>"
             L"<control id='leftline'/></controlgroup><overlay id='dialogcontent' pos='200,300' size='80,90'>"
             L"<controlgroup id='buttons' size='80,90'><control id='dialogyes'/><control id='dialogno'/></controlgroup>"
             L"</overlay>");

// The whole window chrome: the title with its drag area and window buttons, the resize
// grip, a transporter of 200 x 40 at (100, 300) with its grip at its left end (control
// positions count from their group), and the overscan lines
// with their reference lines, 4 pixels thick.
const std::wstring kFullChromePage = PageText(
    L"<t:i id='windowtitle' pos='0,0' size='640,30'/><t:i id='windowtitledrag' pos='0,0' size='560,30'/>"
    L"<t:i id='maximize' pos='580,0' size='20,30'/><t:i id='restore' pos='580,0' size='20,30'/>"
    L"<t:i id='resizer' pos='620,460' size='20,20'/><t:i id='showtransporter' pos='0,460' size='20,20'/>"
    L"<t:i id='grip' pos='0,0' size='20,40'/>"
    L"<t:i id='leftline' pos='0,0' size='4,10'/><t:i id='rightline' pos='0,0' size='4,10'/>"
    L"<t:i id='topline' pos='0,0' size='10,4'/><t:i id='bottomline' pos='0,0' size='10,4'/>"
    L"<t:i id='leftlineref' pos='0,0' size='4,10'/><t:i id='rightlineref' pos='0,0' size='4,10'/>"
    L"<t:i id='toplineref' pos='0,0' size='10,4'/><t:i id='bottomlineref' pos='0,0' size='10,4'/>",
    L"<controlgroup id='bars' size='640,480'><control id='windowtitle'/><control id='windowtitledrag'/>"
    L"<control id='maximize'/><control id='restore'/><control id='resizer'/><control id='showtransporter'/>"
    L"</controlgroup><controlgroup id='overscan' size='640,480'><control id='leftline'/><control id='rightline'/>"
    L"<control id='topline'/><control id='bottomline'/><control id='leftlineref'/><control id='rightlineref'/>"
    L"<control id='toplineref'/><control id='bottomlineref'/></controlgroup>"
    L"<overlay id='transporter' pos='100,300' size='200,40'><controlgroup id='transportbar' size='200,40'>"
    L"<control id='grip'/></controlgroup></overlay>");

// A running engine with the chrome page "status" and the column pages "a" and "b".
class InputTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine->Hooks().createControl = [this](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                               PageObjectEntry& entry) -> HRESULT {
            if (nameSpace != kNamespace)
                return E_FAIL;
            ComPtr<InputControl> control = MakeComObject<InputControl>(log, dropAction, leavesDigits);
            control->SetSite(MakeComObject<ControlSite>(engine.get(), &page).Get());
            entry.object = control.Get();
            return S_OK;
        };
        engine->Hooks().createControlSite = [this](Page& page, IControlSite** site) {
            *site = MakeComObject<ControlSite>(engine.get(), &page).Detach();
            return S_OK;
        };
        engine->Frame().SetRasterSize(640, 480, 640, 480);
        WritePage("status", chromeText);
        WritePage("a", kColumnPage);
        WritePage("b", kColumnPage);
        Page* chrome = nullptr;
        ASSERT_EQ(engine->Pages().LoadPage(L"status", Variant(), Variant(), nullptr, nullptr, &chrome), S_OK);
        engine->Pages().SetChromePage(chrome);
        chrome->Release();
        engine->Pages().ChromePage()->CreateScriptPage();
        ASSERT_EQ(Go("a"), S_OK);
        engine->Pages().CompleteExchange();
        engine->ShowOSD(VARIANT_TRUE);
        engine->ApplyScreenAspect();
        Take();
    }
    void TearDown() override
    {
        SetKeyStateForTest(VK_LSHIFT, false);
        engine->Pages().SetChromePage(nullptr);
        EngineTest::TearDown();
    }

    void WritePage(const std::string& name, const std::wstring& text)
    {
        std::ofstream(pageFolder.Path() + name) << WideToUtf8(text);
        engine->Pages().InsertPageEntry(PageTableEntry{Utf8ToWide(name), {Utf8ToWide(pageFolder.Path() + name)}});
    }
    Result Command(LONG vmsg)
    {
        LONG handled = -1, code = -1;
        EXPECT_EQ(engine->Input().OnCommand(vmsg, &handled, &code), S_OK);
        return {handled, code};
    }
    LONG Key(LONG key)
    {
        LONG handled = -1;
        EXPECT_EQ(engine->Input().OnKey(key, &handled), S_OK);
        return handled;
    }
    // Whether the call was recorded since the last Take; forgets the calls.
    bool Logged(const std::string& call)
    {
        const Calls calls = Take();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    static std::string FocusOf(Page* page)
    {
        Bstr id;
        page->GetFocus(&id);
        return WideToUtf8(id.view());
    }
    Page* Current() { return engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page; }
    // The id of an element, or "" for none.
    static std::string IdOf(IControlInput* element)
    {
        ComPtr<ILumaroControl> control;
        Bstr id;
        if (element && SUCCEEDED(element->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&control))))
            control->get_id(&id);
        return WideToUtf8(id.view());
    }
    // The first bytes of the kept bitmap file.
    std::string KeptFileHeader()
    {
        IStream* stream = engine->Input().DroppedBitmap();
        if (!stream)
            return {};
        std::string header(14, '\0');
        ULONG read = 0;
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        stream->Read(header.data(), 14, &read);
        header.resize(read);
        return header;
    }

    std::function<void()> dropAction;
    bool leavesDigits = false;
    std::wstring chromeText = kChromePage;

    static float Fx(LONG pixels) { return pixels / 640.0f; }
    static float Fy(LONG pixels) { return pixels / 480.0f; }
};

TEST_F(InputTest, CommandsGoToTheChromeThenThePageThenTheDefaults)
{
    // The chrome's script takes it: the page is not asked.
    scripts["status"]->handles = true;
    EXPECT_EQ(Command(vmsgPause), (Result{1, 1}));
    EXPECT_EQ(Take(), (Calls{"status OnMessage " + std::to_string(vmsgPause)}));
    EXPECT_GT(frame.cursorHides, 0);
    // The command counts as input once.
    VARIANT_BOOL input = VARIANT_FALSE;
    EXPECT_EQ(engine->Script().ResetOSDTimer(&input), S_OK);
    EXPECT_EQ(input, VARIANT_TRUE);
    engine->Script().ResetOSDTimer(&input);
    EXPECT_EQ(input, VARIANT_FALSE);
    scripts["status"]->handles = false;

    // Down moves the page's focus; select reaches the focused control; play selects with
    // play set, more with more set.
    Current()->SetFocus(L"x");
    EXPECT_EQ(Command(vmsgDown), (Result{1, 1}));
    EXPECT_EQ(FocusOf(Current()), "y");
    Take();
    const struct {
        LONG vmsg;
        const char* reaches;
    } selects[] = {{vmsgSelect, "y Select 0"}, {vmsgPlay, "y Select 1"}, {vmsgMore, "y Select 10"}};
    for (const auto& row : selects) {
        EXPECT_EQ(Command(row.vmsg).first, 1) << row.vmsg;
        const Calls calls = Take();
        EXPECT_NE(std::find(calls.begin(), calls.end(), row.reaches), calls.end()) << row.vmsg;
        EXPECT_NE(std::find(calls.begin(), calls.end(), "a OnMessage " + std::to_string(row.vmsg)), calls.end());
    }
    // A command nobody takes is not handled and has no change code.
    EXPECT_EQ(Command(vmsgPause), (Result{0, 0}));

    // Showing the OSD from a handler gives change code 2.
    engine->ShowOSD(VARIANT_FALSE);
    actions["a"] = [this](const std::string& handler) {
        if (handler == "OnMessage")
            engine->ShowOSD(VARIANT_TRUE);
    };
    scripts["status"]->handles = false;
    EXPECT_EQ(Command(vmsgPause), (Result{0, 0}));
    scripts["a"]->handles = true;
    actions["status"] = actions["a"];
    EXPECT_EQ(Command(vmsgPause), (Result{1, 2}));
    actions.clear();
    scripts["a"]->handles = false;

    // Back and home go back and to the bottom.
    ASSERT_EQ(Go("b"), S_OK);
    engine->Pages().CompleteExchange();
    ASSERT_EQ(Go("a"), S_OK);
    engine->Pages().CompleteExchange();
    EXPECT_EQ(Command(vmsgBack).first, 1);
    EXPECT_EQ(engine->Pages().CurrentIndex(), 1);
    engine->Pages().CompleteExchange();
    EXPECT_EQ(Command(vmsgHome).first, 1);
    EXPECT_EQ(engine->Pages().CurrentIndex(), 0);
}

TEST_F(InputTest, InputIsHeldBackFromThePageDuringAnExchangeADialogAndAScriptWait)
{
    // An exchange in progress: the chrome is asked at once, but the entering page gets
    // nothing yet. What comes for it is held and reaches it in order at the tick after the
    // exchange, ahead of what comes later; input that arrives meanwhile waits behind it.
    const std::string down = std::to_string(vmsgDown);
    ASSERT_EQ(Go("b"), S_OK);
    ASSERT_TRUE(engine->Input().InputBlocked());
    Take();
    EXPECT_EQ(Command(vmsgDown).first, 1);
    EXPECT_EQ(Key('A'), 1);
    EXPECT_EQ(Take(), (Calls{"status OnMessage " + down}));
    engine->Pages().CompleteExchange();
    Take();
    EXPECT_EQ(Command(vmsgDown).first, 1);
    EXPECT_EQ(Take(), (Calls{"status OnMessage " + down}));
    Tick(0);
    Calls replayed = Take();
    std::erase_if(replayed, [](const std::string& call) { return call.ends_with("OnTimeElapsed 0"); });
    EXPECT_EQ(
        replayed,
        (Calls{"b OnMessage " + down, "x Command " + down, "y Key 65", "b OnMessage " + down, "y Command " + down}));
    EXPECT_EQ(FocusOf(Current()), "z");
    EXPECT_EQ(Command(vmsgUp).first, 1);
    EXPECT_TRUE(Logged("b OnMessage " + std::to_string(vmsgUp)));

    // A dialog: the chrome's dialog content takes moves and select, never the page behind.
    engine->Script().SetDialogUp(true);
    engine->Pages().ChromePage()->SetFocus(L"dialogyes");
    EXPECT_EQ(Command(vmsgDown).first, 1);
    EXPECT_EQ(FocusOf(engine->Pages().ChromePage()), "dialogno");
    Take();
    EXPECT_EQ(Command(vmsgSelect).first, 1);
    EXPECT_EQ(Take(), (Calls{"dialogno Select 0", "status OnSelect dialogno"}));
    EXPECT_EQ(Command(vmsgPause).first, 0);
    EXPECT_TRUE(Take().empty());
    engine->Script().SetDialogUp(false);

    // A wait inside a script call: stop, clear and back end it, anything else is dropped.
    const struct {
        LONG vmsg;
        LONG handled;
    } waits[] = {{vmsgStop, 1}, {vmsgClear, 1}, {vmsgBack, 1}, {vmsgSelect, 0}, {vmsgDown, 0}};
    for (const auto& row : waits) {
        ScriptCallDepthScope depth(engine->Waits());
        engine->Waits().BeginBusy(nullptr, true);
        EXPECT_EQ(Command(row.vmsg).first, row.handled) << row.vmsg;
        LONG stop = 0;
        engine->Waits().IsStopRequested(&stop);
        EXPECT_EQ(stop, row.handled) << row.vmsg;
        MSG message{};
        EXPECT_EQ(PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_REMOVE) != FALSE, row.handled == 1);
        engine->Waits().EndBusy(true);
        EXPECT_TRUE(Take().empty()) << row.vmsg;
    }

    // A load's abort makes the busy state a cancellable wait: stop, clear and back run the
    // abort, nothing reaches the pages meanwhile, and the gate opens when the load ends.
    struct CountingAbort final : LoadingAbort {
        void Abort() override { ++aborts; }
        int aborts = 0;
    } abort;
    for (const bool counted : {false, true}) {
        abort.aborts = 0;
        const int index = engine->Pages().CurrentIndex();
        engine->Waits().BeginBusy(&abort, counted);
        EXPECT_FALSE(engine->Input().PageInputOpen());
        for (LONG vmsg : {vmsgStop, vmsgClear, vmsgBack})
            EXPECT_EQ(Command(vmsg).first, 1) << vmsg;
        EXPECT_EQ(Command(vmsgSelect).first, 0);
        EXPECT_EQ(Key('A'), 0);
        EXPECT_EQ(abort.aborts, 3);
        EXPECT_EQ(engine->Pages().CurrentIndex(), index);
        EXPECT_TRUE(Take().empty());
        engine->Waits().EndBusy(counted);
        EXPECT_TRUE(engine->Input().PageInputOpen());
        Command(vmsgStop);
        EXPECT_EQ(abort.aborts, 3);
        Take();
    }
}

TEST_F(InputTest, WhatIsTypedWhileAPageLoadsReachesThatPageAndBackCancelsBoth)
{
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    Page* first = Current();
    first->SetFocus(L"x");
    // Select on the page in front loads the next one on the worker; Down, Select and a
    // digit typed at once after it are for the page that comes, not for the one still
    // shown.
    leavesDigits = true;
    ASSERT_EQ(Go("b", true), S_OK);
    EXPECT_EQ(Command(vmsgDown).first, 1);
    EXPECT_EQ(Command(vmsgSelect).first, 1);
    EXPECT_EQ(Key('5'), 1);
    EXPECT_EQ(FocusOf(first), "x");
    Take();
    WaitForWorker();
    ASSERT_EQ(CurrentPage(), "b");
    engine->Pages().CompleteExchange();
    Tick(0);
    EXPECT_EQ(FocusOf(Current()), "y");
    // The digit the page's control leaves becomes its command (vmsg5, 16), as the window
    // makes it.
    const Calls calls = Take();
    for (const char* call : {"y Select 0", "y Key 53", "b OnMessage 16"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;

    // Back while a page loads cancels it, and what was typed ahead for it goes too.
    ASSERT_EQ(Go("a", true), S_OK);
    EXPECT_EQ(Command(vmsgDown).first, 1);
    EXPECT_EQ(Command(vmsgBack).first, 1);
    WaitForWorker();
    Tick(0);
    EXPECT_EQ(CurrentPage(), "b");
    EXPECT_EQ(FocusOf(Current()), "y");
}

TEST_F(InputTest, DigitKeysGoToTheChromeFirstAndTabCyclesThePageFocus)
{
    Current()->SetFocus(L"x");
    // Key 53 is vmsg5 (16) for the chrome's script alone; unhandled, the page gets the key.
    EXPECT_EQ(Key(53), 1);
    EXPECT_EQ(Take(), (Calls{"status OnMessage 16", "x Key 53"}));
    scripts["status"]->handles = true;
    EXPECT_EQ(Key(53), 1);
    EXPECT_EQ(Take(), (Calls{"status OnMessage 16"}));

    // Tab the control leaves moves the focus forwards, Shift+Tab backwards.
    EXPECT_EQ(Key(9), 1);
    EXPECT_EQ(FocusOf(Current()), "y");
    SetKeyStateForTest(VK_LSHIFT, true);
    EXPECT_EQ(Key(9), 1);
    EXPECT_EQ(FocusOf(Current()), "x");
}

TEST_F(InputTest, PointerDragsCaptureAndTheWheel)
{
    const HWND window = frame.GetHostWindow();
    RECT before{};
    GetWindowRect(window, &before);
    engine->Input().ShowChrome(true);

    // A right press on the title's drag area starts no move; a left press and a move
    // move the window by the client size times the pointer's travel (fractions that
    // floats hold exactly: the travel is truncated to whole pixels).
    EXPECT_EQ(engine->Input().OnPointerDown(Fx(100), 1.0f / 64, true), 1);
    EXPECT_EQ(engine->Input().ChromeDragMode(), 0);
    engine->Input().OnPointerUp(Fx(100), 1.0f / 64, true);
    EXPECT_EQ(frame.contextMenus, 1);
    EXPECT_EQ(engine->Input().OnPointerDown(Fx(100), 1.0f / 64, false), 0);
    EXPECT_EQ(engine->Input().ChromeDragMode(), 1);
    EXPECT_EQ(engine->Input().OnPointerMove(Fx(180), 3.0f / 64), 0);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left - before.left, 80);
    EXPECT_EQ(after.top - before.top, 15);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    engine->Input().OnPointerUp(Fx(180), 3.0f / 64, false);
    EXPECT_EQ(engine->Input().ChromeDragMode(), 0);

    // The left overscan line dragged beyond 80 pixels stays at 80.
    engine->Script().ShowOverscanLines(VARIANT_TRUE, VARIANT_FALSE);
    EXPECT_EQ(engine->Input().OnPointerDown(Fx(1), Fy(200), false), 0);
    EXPECT_EQ(engine->Input().ChromeDragMode(), 3);
    engine->Input().OnPointerMove(Fx(50), Fy(200));
    LONG left = -1;
    engine->Script().GetOverscanLinePosLeft(&left);
    EXPECT_EQ(left, 50);
    engine->Input().OnPointerMove(Fx(300), Fy(200));
    engine->Script().GetOverscanLinePosLeft(&left);
    EXPECT_EQ(left, 80);
    engine->Input().OnPointerUp(Fx(300), Fy(200), false);
    engine->Script().ShowOverscanLines(VARIANT_FALSE, VARIANT_FALSE);

    // A press the page takes captures the pointer: moves over the chrome and the release
    // go to the page.
    Take();
    EXPECT_EQ(engine->Input().OnPointerMove(Fx(10), Fy(160)), 0);
    EXPECT_EQ(FocusOf(Current()), "y");
    EXPECT_EQ(engine->Input().OnPointerDown(Fx(10), Fy(160), false), 0);
    EXPECT_TRUE(engine->Input().PointerCaptured());
    EXPECT_EQ(engine->Input().OnPointerMove(Fx(10), Fy(10)), 1);
    EXPECT_EQ(engine->Input().OnPointerUp(Fx(10), Fy(170), false), 0);
    EXPECT_FALSE(engine->Input().PointerCaptured());
    EXPECT_EQ(Take(), (Calls{"y Down 10", "y Up 10", "y Select 100", "a OnSelect y"}));

    // Over the title bar the chrome takes the pointer and the page gives up its focus.
    EXPECT_EQ(engine->Input().OnPointerMove(Fx(620), Fy(10)), 0);
    EXPECT_EQ(FocusOf(Current()), "");

    // The wheel reaches the chrome's focus first, the page's when the chrome has none.
    engine->Pages().ChromePage()->SaveFocus();
    Current()->SetFocus(L"z");
    engine->Input().OnMouseWheel(-120);
    EXPECT_EQ(Take(), (Calls{"z Wheel -120"}));
}

TEST_F(InputTest, DropsFindTheirTargetAndKeepTheirText)
{
    // The element under the drag narrows what the drag offers to what it takes.
    ComPtr<IControlInput> target;
    DWORD flags = kDropAudio | kDropText;
    EXPECT_EQ(engine->Input().DropTargetAt(Fx(10), Fy(210), &flags, &target), S_OK);
    EXPECT_EQ(IdOf(target.Get()), "z");
    EXPECT_EQ(flags, kDropText);
    target = nullptr;
    flags = kDropAudio;
    EXPECT_EQ(engine->Input().DropTargetAt(Fx(10), Fy(210), &flags, &target), S_OK);
    EXPECT_FALSE(target) << "no element takes audio files";
    flags = kDropText;
    engine->Script().SetDialogUp(true);
    EXPECT_EQ(engine->Input().DropTargetAt(Fx(10), Fy(210), &flags, &target), S_OK);
    EXPECT_FALSE(target);
    engine->Script().SetDialogUp(false);

    Bstr text;
    EXPECT_EQ(engine->Input().GetDroppedText(&text), E_FAIL);
    ComPtr<shell_test::DataBlocks> data = MakeComObject<shell_test::DataBlocks>();
    data->blocks[TextFormat()] = "Gr\xC3\xBC\xC3\x9F"
                                 "e";
    engine->Input().SetDroppedData(data.Get());
    EXPECT_EQ(engine->Input().GetDroppedText(&text), S_OK);
    EXPECT_EQ(text.view(), L"Gr\u00FC\u00DFe");
    data->blocks.clear();
    EXPECT_EQ(engine->Input().GetDroppedText(&text), E_FAIL);
    engine->Input().SetDroppedData(nullptr);
}

TEST_F(InputTest, ADroppedPictureIsKeptAsABitmapFileWhileTheFocusedElementTakesIt)
{
    // The file header: "BM", the DIB's size + 14, the pixels after header and palette.
    const struct {
        std::uint16_t bitCount;
        std::uint32_t colours;
        std::uint32_t fileSize;
        std::uint32_t bitsOffset;
    } files[] = {{24, 0, 56 + 14, 54}, {8, 0, 1072 + 14, 1078}, {8, 2, 56 + 14, 62}};
    for (const auto& row : files) {
        const std::string dib = Dib(row.bitCount, row.colours);
        ASSERT_EQ(
            engine->Input().SetDroppedBitmap(reinterpret_cast<const BYTE*>(dib.data()), static_cast<LONG>(dib.size())),
            S_OK);
        const std::string header = KeptFileHeader();
        ASSERT_EQ(header.size(), 14u);
        std::uint32_t fileSize = 0, bitsOffset = 0;
        std::memcpy(&fileSize, &header[2], 4);
        std::memcpy(&bitsOffset, &header[10], 4);
        EXPECT_EQ(header.substr(0, 2), "BM");
        EXPECT_EQ(fileSize, row.fileSize) << row.bitCount << " " << row.colours;
        EXPECT_EQ(bitsOffset, row.bitsOffset) << row.bitCount << " " << row.colours;
    }

    // Blocks that do not hold what their header says keep nothing.
    const std::string malformed[] = {
        Dib(24, 0, 2, 50), // pixels beyond the block
        Dib(8, 300), // more colours than 8 bits have
        Dib(24, 0, 40000, 60), // wider than any picture
        Dib(8, 0, 2, 100), // palette beyond the block
        std::string(20, '\0'), // shorter than a header
    };
    for (const std::string& dib : malformed) {
        EXPECT_EQ(
            engine->Input().SetDroppedBitmap(reinterpret_cast<const BYTE*>(dib.data()), static_cast<LONG>(dib.size())),
            E_INVALIDARG);
        EXPECT_EQ(engine->Input().DroppedBitmap(), nullptr);
    }

    // A drop: refused while a dialog is up; else the focused element takes it, the
    // well-formed picture kept meanwhile and the refused one not, and both let go after.
    Current()->SetFocus(L"y");
    ComPtr<shell_test::DataBlocks> data = MakeComObject<shell_test::DataBlocks>();
    bool kept = false;
    dropAction = [&] { kept = engine->Input().DroppedBitmap() != nullptr; };
    ComPtr<IControlInput> target;
    data->blocks[kDib] = Dib(24, 0);
    engine->Script().SetDialogUp(true);
    EXPECT_EQ(engine->Input().AcceptDrop(data.Get(), kDropBitmap, &target), S_OK);
    EXPECT_FALSE(target);
    engine->Script().SetDialogUp(false);
    Take();
    for (const auto& [block, keeps] : {std::pair{Dib(24, 0), true}, std::pair{Dib(24, 0, 2, 50), false}}) {
        data->blocks[kDib] = block;
        kept = !keeps;
        EXPECT_EQ(engine->Input().AcceptDrop(data.Get(), kDropBitmap, &target), S_OK);
        EXPECT_EQ(IdOf(target.Get()), "y");
        EXPECT_EQ(Take(), Calls{"y Drop 8"}) << "the drop's kinds reach the element";
        EXPECT_EQ(kept, keeps);
        EXPECT_EQ(engine->Input().DroppedBitmap(), nullptr);
        target = nullptr;
    }
    dropAction = nullptr;
}

TEST_F(InputTest, OverscanLinePositionsAreKeptWithinZeroToEighty)
{
    EXPECT_EQ(engine->Script().SetOverscanLinePos(-5, 120, 40, 80), S_OK);
    LONG left = -1, right = -1, top = -1, bottom = -1;
    engine->Script().GetOverscanLinePosLeft(&left);
    engine->Script().GetOverscanLinePosRight(&right);
    engine->Script().GetOverscanLinePosTop(&top);
    engine->Script().GetOverscanLinePosBottom(&bottom);
    EXPECT_EQ((std::vector<LONG>{left, right, top, bottom}), (std::vector<LONG>{0, 80, 40, 80}));
}

// The engine with the whole window chrome.
class ChromeTest : public InputTest {
protected:
    ChromeTest() { chromeText = kFullChromePage; }

    // x, y, width and height of a chrome control.
    std::vector<LONG> Rect(const wchar_t* id)
    {
        ComPtr<ILumaroControl> control;
        LONG x = -1, y = -1, width = -1, height = -1;
        if (SUCCEEDED(engine->Pages().ChromePage()->GetControl(id, &control)) && control) {
            control->get_x(&x);
            control->get_y(&y);
            control->get_width(&width);
            control->get_height(&height);
        }
        return {x, y, width, height};
    }
    bool Shown(const wchar_t* id)
    {
        ComPtr<ILumaroControl> control;
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (SUCCEEDED(engine->Pages().ChromePage()->GetControl(id, &control)) && control)
            control->get_visible(&visible);
        return visible != VARIANT_FALSE;
    }
    // The transporter's left and top, and its saved position and snap bits.
    std::vector<LONG> Transporter()
    {
        const std::vector<LONG> rect = Rect(L"transporter");
        const LONG* placement = engine->Input().TransporterPlacement();
        return {rect[0], rect[1], placement[0], placement[1], placement[2]};
    }
    void ChangeRaster(LONG width, LONG height)
    {
        engine->Frame().SetRasterSize(width, height, width, height);
        engine->ApplyScreenAspect();
    }
    std::vector<HostMessage> TakeHostMessages()
    {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        return std::exchange(frame.hostMessages, {});
    }
};

TEST_F(ChromeTest, TheWindowStateShowsItsButtonAndTheResizeGripOnlyInARestoredWindow)
{
    engine->Input().ShowChrome(true);
    const struct {
        bool chromeShown;
        bool maximized;
        bool maximize, restore, resizer;
    } cases[] = {
        {true, true, false, true, false},
        {true, false, true, false, true},
        {false, true, false, true, false},
        {false, false, true, false, false},
    };
    for (const auto& row : cases) {
        engine->Input().ShowChrome(row.chromeShown);
        engine->Input().SetMaximized(row.maximized);
        EXPECT_EQ(Shown(L"maximize"), row.maximize) << row.chromeShown << row.maximized;
        EXPECT_EQ(Shown(L"restore"), row.restore) << row.chromeShown << row.maximized;
        EXPECT_EQ(Shown(L"resizer"), row.resizer) << row.chromeShown << row.maximized;
    }
    // An unchanged state touches nothing.
    OsdEngine::ShowPageControl(engine->Pages().ChromePage(), L"maximize", false);
    engine->Input().SetMaximized(false);
    EXPECT_FALSE(Shown(L"maximize"));
}

TEST_F(ChromeTest, TheTransporterKeepsToTheEdgesItTouchesAndStaysBelowTheTitle)
{
    // Placed where it stands at the start: it touches no edge.
    EXPECT_EQ(Transporter(), (std::vector<LONG>{100, 300, 100, 300, 0}));
    // x, y and the snap bits after each step: moved past an edge, it sticks there.
    const struct {
        LONG x, y;
        LONG dx, dy;
        std::vector<LONG> placed;
    } moves[] = {
        {600, 200, -160, 0, {440, 200, 440, 200, 1}}, // past the right edge
        {300, 10, 0, 20, {300, 30, 300, 30, 4}}, // never above the title
        {-50, 900, 50, -460, {0, 440, 0, 440, 2 | 8}}, // the left and bottom edges
        {200, 100, 0, 0, {200, 100, 200, 100, 0}},
    };
    for (const auto& row : moves) {
        LONG dx = 99, dy = 99;
        engine->Input().MoveTransporter(false, false, row.x, row.y, &dx, &dy);
        EXPECT_EQ(Transporter(), row.placed) << row.x << "," << row.y;
        EXPECT_EQ(dx, row.dx) << row.x << "," << row.y;
        EXPECT_EQ(dy, row.dy) << row.x << "," << row.y;
    }

    // A transporter at the right edge stays there when the raster grows or shrinks, one
    // at the bottom and the title likewise.
    engine->Input().MoveTransporter(false, false, 600, 470);
    ChangeRaster(800, 600);
    EXPECT_EQ(Transporter(), (std::vector<LONG>{600, 560, 600, 560, 1 | 8}));
    engine->Input().MoveTransporter(false, false, 700, 0);
    ChangeRaster(720, 576);
    EXPECT_EQ(Transporter(), (std::vector<LONG>{520, 30, 520, 30, 1 | 4}));
    ChangeRaster(640, 480);
    EXPECT_EQ(Transporter(), (std::vector<LONG>{440, 30, 440, 30, 1 | 4}));
}

TEST_F(ChromeTest, DraggingTheGripMovesTheTransporterAsFarAsItCanGo)
{
    engine->Input().ShowChrome(true);
    // A right press starts no drag; a left press on the grip does.
    EXPECT_EQ(engine->Input().OnPointerDown(Fx(110), Fy(320), true), 1);
    EXPECT_EQ(engine->Input().ChromeDragMode(), 0);
    engine->Input().OnPointerUp(Fx(110), Fy(320), true);
    EXPECT_EQ(engine->Input().OnPointerDown(Fx(110), Fy(320), false), 0);
    EXPECT_EQ(engine->Input().ChromeDragMode(), 2);
    EXPECT_EQ(engine->Input().OnPointerMove(Fx(130), Fy(310)), 0);
    EXPECT_EQ(Transporter(), (std::vector<LONG>{120, 290, 120, 290, 0}));
    // Dragged 500 pixels on, it stops at the right edge; the pointer's reference went
    // only as far as the transporter (to 450), so the pointer moves it again only once it
    // is back there.
    engine->Input().OnPointerMove(Fx(630), Fy(310));
    EXPECT_EQ(Transporter(), (std::vector<LONG>{440, 290, 440, 290, 1}));
    engine->Input().OnPointerMove(Fx(460), Fy(310));
    EXPECT_EQ(Transporter(), (std::vector<LONG>{440, 290, 440, 290, 1}));
    engine->Input().OnPointerMove(Fx(410), Fy(310));
    EXPECT_EQ(Transporter(), (std::vector<LONG>{400, 290, 400, 290, 0}));
    engine->Input().OnPointerUp(Fx(410), Fy(310), false);
    EXPECT_EQ(engine->Input().ChromeDragMode(), 0);
}

TEST_F(ChromeTest, OverscanLinesStandAtTheirDistancesFromTheRasterEdges)
{
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    const Settings::MainRecord saved = settings;
    settings.overscanLeft = 10;
    settings.overscanRight = 20;
    settings.overscanTop = 30;
    settings.overscanBottom = 40;
    EXPECT_EQ(engine->Script().SetOverscanLinePos(-5, 120, 40, 80), S_OK);
    const struct {
        const wchar_t* id;
        std::vector<LONG> rect640, rect800;
    } lines[] = {
        {L"leftline", {0, 0, 4, 480}, {0, 0, 4, 600}},      {L"rightline", {556, 0, 4, 480}, {716, 0, 4, 600}},
        {L"topline", {0, 40, 640, 4}, {0, 40, 800, 4}},     {L"bottomline", {0, 396, 640, 4}, {0, 516, 800, 4}},
        {L"leftlineref", {10, 0, 4, 480}, {10, 0, 4, 600}}, {L"rightlineref", {616, 0, 4, 480}, {776, 0, 4, 600}},
        {L"toplineref", {0, 30, 640, 4}, {0, 30, 800, 4}},  {L"bottomlineref", {0, 436, 640, 4}, {0, 556, 800, 4}},
    };
    for (const auto& line : lines)
        EXPECT_EQ(Rect(line.id), line.rect640) << WideToUtf8(line.id);
    ChangeRaster(800, 600);
    for (const auto& line : lines)
        EXPECT_EQ(Rect(line.id), line.rect800) << WideToUtf8(line.id);
    settings = saved;
}

TEST_F(ChromeTest, ADoubleClickOnTheTitleAsksForTheDefaultCommandAndOnTheGripHidesTheTransporter)
{
    // Nothing while the chrome is hidden.
    engine->Input().OnChromeDoubleClick(Fx(100), Fy(10));
    EXPECT_EQ(TakeHostMessages(), std::vector<HostMessage>{});
    engine->Input().ShowChrome(true);
    engine->Input().OnChromeDoubleClick(Fx(100), Fy(10));
    EXPECT_EQ(TakeHostMessages(), (std::vector<HostMessage>{{WM_SYSCOMMAND, SC_DEFAULT, -1}}));
    engine->Input().OnChromeDoubleClick(Fx(300), Fy(200));
    VARIANT_BOOL on = VARIANT_FALSE;
    engine->Script().IsTransporterOn(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    engine->Input().OnChromeDoubleClick(Fx(110), Fy(320));
    engine->Script().IsTransporterOn(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_FALSE(Shown(L"transporter"));
    EXPECT_TRUE(Shown(L"showtransporter"));
    EXPECT_EQ(TakeHostMessages(), std::vector<HostMessage>{});
}

TEST_F(ChromeTest, HidingTheChromeGivesThePageItsFocusBack)
{
    Current()->SetFocus(L"y");
    engine->Input().ShowChrome(true);
    EXPECT_EQ(engine->Input().OnPointerMove(Fx(300), Fy(10)), 0);
    EXPECT_EQ(FocusOf(Current()), "");
    engine->Input().ShowChrome(false);
    EXPECT_EQ(FocusOf(Current()), "y");
}

} // namespace
} // namespace osd_test
