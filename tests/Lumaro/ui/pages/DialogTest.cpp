// Dialogs and notifications of the chrome page with their modal loops, the loading
// indicator of the page in front, and the wait window through which other threads report
// waits and queries, on a running engine whose page scripts record what reaches them.
// The test posts its steps into a modal loop through a window of its own thread. Through
// the page harness the same runs end to end: page scripts that ask and answer, the user's
// commands, the manual clock, and a library wait on the interface thread.
#include "Lumaro/library/collections/QueryThread.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/kernel/Thread.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"
#include "uibase/ControlTestHelpers.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <future>
#include <thread>

namespace osd_test {
namespace {

using Calls = std::vector<std::string>;

constexpr const wchar_t* kDialogNamespace = L"urn:lumaro-test:dialog";

// A focusable control of the test namespace that takes select; the text and progress
// controls keep their values.
template <class Interface, const auto& Table>
class DialogControl : public ControlInputObject<Interface, Table> {
public:
    DialogControl() : ControlInputObject<Interface, Table>(nullptr, 0) {}

    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"dialogtest");
        return S_OK;
    }
    HRESULT Activate(LONG, LONG, LONG) override { return S_OK; }
    HRESULT GetCenter(LONG* x, LONG* y) override
    {
        LONG left = 0, top = 0, width = 0, height = 0;
        this->site_->GetX(&left);
        this->site_->GetY(&top);
        this->site_->GetWidth(&width);
        this->site_->GetHeight(&height);
        *x = left + width / 2;
        *y = top + height / 2;
        return S_OK;
    }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG) override { return S_FALSE; }
    HRESULT OnKey(LONG) override { return S_FALSE; }
    HRESULT Select(LONG, LONG, LONG) override { return S_OK; }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerDown(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerUp(LONG, LONG) override { return S_FALSE; }
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }
};

using DialogButtonControl = DialogControl<ILumaroControl, LumaroControlDispatch>;

class DialogTextControl final : public DialogControl<ILumaroText, LumaroTextDispatch> {
public:
    HRESULT SetText(BSTR text) override
    {
        text_ = BstrView(text);
        return S_OK;
    }
    HRESULT GetText(BSTR* text) override
    {
        *text = SysAllocString(text_.c_str());
        return S_OK;
    }
    HRESULT AddText(BSTR) override { return E_NOTIMPL; }
    HRESULT ReplaceText(BSTR, MoveDir) override { return E_NOTIMPL; }
    HRESULT GetFormat(BSTR*) override { return E_NOTIMPL; }
    HRESULT ScrollToEnd() override { return E_NOTIMPL; }
    HRESULT GetSelectedText(BSTR*) override { return E_NOTIMPL; }

private:
    std::wstring text_;
};

// The swatches that drawn buttons fill their rectangles with: one while focused, the
// other while not.
struct DialogSwatches {
    // Made on the interface thread, textures of the device in the Direct3D method.
    HRESULT Make(IDirect3DDevice9* device)
    {
        const HRESULT hr = page_harness::MakeSwatch(device, kFocusedPixel, focused);
        return FAILED(hr) ? hr : page_harness::MakeSwatch(device, kUnfocusedPixel, unfocused);
    }
    static constexpr std::uint32_t kFocusedPixel = 0xFF00FF00;
    static constexpr std::uint32_t kUnfocusedPixel = 0xFF808080;
    page_harness::Swatch focused, unfocused;
};

class DrawnDialogButton final : public DialogControl<ILumaroControl, LumaroControlDispatch> {
public:
    DrawnDialogButton(OsdEngine& engine, DialogSwatches& swatches) : engine_(engine), swatches_(swatches) {}

    HRESULT Activate(LONG, LONG, LONG) override
    {
        active_ = true;
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        active_ = false;
        return S_OK;
    }
    HRESULT Draw() override
    {
        return page_harness::DrawSwatchInSite(engine_, site_.Get(), nullptr,
                                              active_ ? swatches_.focused : swatches_.unfocused);
    }

private:
    OsdEngine& engine_;
    DialogSwatches& swatches_;
    bool active_ = false;
};

class DialogProgressControl final : public DialogControl<ILumaroProgress, LumaroProgressDispatch> {
public:
    HRESULT GetCurrent(float* current) override
    {
        *current = current_;
        return S_OK;
    }
    HRESULT SetCurrent(float current, VARIANT_BOOL jump) override
    {
        current_ = current;
        jumped_ = jump != VARIANT_FALSE;
        return S_OK;
    }
    bool Jumped() const { return jumped_; }

private:
    float current_ = 0.0f;
    bool jumped_ = false;
};

// A script callback that records the thread and the engine's script context it ran with.
class RecordingScriptCallback final : public ComObject<IDispatch> {
public:
    explicit RecordingScriptCallback(OsdEngine& engine) : engine_(engine) {}

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (member == DISPID_VALUE && flags == DISPATCH_METHOD) {
            ++calls;
            thread = GetCurrentThreadId();
            context = engine_.Pages().ScriptContext();
        }
        return S_OK;
    }

    int calls = 0;
    DWORD thread = 0;
    PageStackEntry* context = nullptr;

private:
    OsdEngine& engine_;
};

// Runs queued tasks on this thread as its message loops dispatch them, in order.
class DialogTaskWindow {
public:
    DialogTaskWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = kClass;
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    ~DialogTaskWindow() { DestroyWindow(window_); }
    DialogTaskWindow(const DialogTaskWindow&) = delete;
    DialogTaskWindow& operator=(const DialogTaskWindow&) = delete;

    void Post(std::function<void()> task)
    {
        tasks_.push_back(std::move(task));
        PostMessageW(window_, WM_APP, 0, reinterpret_cast<LPARAM>(this));
    }

private:
    static constexpr const wchar_t* kClass = L"DialogTestTasks";
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_APP)
            return DefWindowProcW(window, message, wParam, lParam);
        auto* self = reinterpret_cast<DialogTaskWindow*>(lParam);
        std::function<void()> task = std::move(self->tasks_.front());
        self->tasks_.pop_front();
        task();
        return 0;
    }

    HWND window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
};

std::wstring DialogPageText(const std::wstring& controls, const std::wstring& layout)
{
    return L"<page xmlns:t='" + std::wstring(kDialogNamespace) + L"'><controls>" + controls
        + L"</controls><layout><group id='root' root='yes' size='640,480'>" + layout + L"</group></layout></page>";
}

// Three controls in a column and the loading indicator.
const std::wstring kIndicatorPage = DialogPageText(
    L"<t:i id='x' pos='0,100' size='100,40'/><t:i id='y' pos='0,150' size='100,40'/>"
    L"<t:i id='z' pos='0,200' size='100,40'/><t:progress id='loadingprogress' pos='0,400' size='200,10'/>",
    L"<controlgroup id='list' pos='0,100' size='100,140'><control id='x'/><control id='y'/><control id='z'/>"
    L"</controlgroup><control id='loadingprogress'/>");

// The dialog's text and its six buttons in a row from (100, 300), and the
// notification's texts, pictures and its two buttons in a row.
const std::wstring kDialogChromePage = DialogPageText(
    L"<t:text id='dialogtext' pos='100,250' size='400,40'/><t:i id='dialogyes' pos='0,0' size='80,40'/>"
    L"<t:i id='dialogno' pos='90,0' size='80,40'/><t:i id='dialogok' pos='180,0' size='80,40'/>"
    L"<t:i id='dialogcancel' pos='270,0' size='80,40'/><t:i id='dialogskip' pos='360,0' size='80,40'/>"
    L"<t:i id='dialogcancel2' pos='450,0' size='80,40'/>"
    L"<t:text id='notifTitle' pos='100,50' size='300,30'/><t:text id='notifNum' pos='100,80' size='300,30'/>"
    L"<t:i id='notifImageFail' pos='20,50' size='40,40'/><t:i id='notifImageInfo' pos='20,50' size='40,40'/>"
    L"<t:i id='notifButton1' pos='100,120' size='80,30'/><t:i id='notifButton2' pos='190,120' size='80,30'/>",
    L"<control id='dialogtext'/><control id='notifTitle'/><control id='notifNum'/><control id='notifImageFail'/>"
    L"<control id='notifImageInfo'/>"
    L"<overlay id='dialogcontent' pos='100,300' size='540,40'><controlgroup id='dialogbuttons' dir='hor' "
    L"size='540,40'><control id='dialogyes'/><control id='dialogno'/><control id='dialogok'/>"
    L"<control id='dialogcancel'/><control id='dialogskip'/><control id='dialogcancel2'/></controlgroup></overlay>"
    L"<overlay id='notificationcontent' pos='100,120' size='170,30'><controlgroup id='notifbuttons' dir='hor' "
    L"size='170,30'><control id='notifButton1'/><control id='notifButton2'/></controlgroup></overlay>");

// The engine makes the test namespace's controls: "text", "progress" and buttons, which
// draw with the swatches when they are given.
void UseDialogControls(OsdEngine& engine, DialogSwatches* swatches = nullptr)
{
    engine.Hooks().createControl = [&engine, swatches](const std::wstring& typeName, const std::wstring& nameSpace,
                                                       Page& page, PageObjectEntry& entry) -> HRESULT {
        if (nameSpace != kDialogNamespace)
            return E_FAIL;
        ComPtr<IControlElement> control;
        if (typeName == L"text")
            control = MakeComObject<DialogTextControl>();
        else if (typeName == L"progress")
            control = MakeComObject<DialogProgressControl>();
        else if (swatches)
            control = MakeComObject<DrawnDialogButton>(engine, *swatches);
        else
            control = MakeComObject<DialogButtonControl>();
        control->SetSite(MakeComObject<ControlSite>(&engine, &page).Get());
        entry.object = control.Get();
        return S_OK;
    };
    engine.Hooks().createControlSite = [&engine](Page& page, IControlSite** site) {
        *site = MakeComObject<ControlSite>(&engine, &page).Detach();
        return S_OK;
    };
}

constexpr const wchar_t* kDialogButtonIds[] = {L"dialogyes",    L"dialogno",   L"dialogok",
                                               L"dialogcancel", L"dialogskip", L"dialogcancel2"};

std::string FocusIdOf(Page* page)
{
    Bstr id;
    page->GetFocus(&id);
    return WideToUtf8(id.view());
}

bool IsShown(Page* page, const wchar_t* id)
{
    ComPtr<ILumaroControl> control;
    VARIANT_BOOL visible = VARIANT_FALSE;
    if (FAILED(page->GetControl(id, &control)) || !control)
        return false;
    control->get_visible(&visible);
    return visible != VARIANT_FALSE;
}

std::string TextIn(Page* page, const wchar_t* id)
{
    ComPtr<ILumaroControl> control;
    ComPtr<ILumaroText> text;
    Bstr value;
    if (SUCCEEDED(page->GetControl(id, &control)) && control
        && SUCCEEDED(control->QueryInterface(ILumaroText::Iid, reinterpret_cast<void**>(text.GetAddressOf()))))
        text->GetText(&value);
    return WideToUtf8(value.view());
}

// A running engine with the chrome page "status" and the column pages "a", "b" and "c",
// "a" in front.
class DialogTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        WaitWindow::RegisterWaitWindowClass();
        UseDialogControls(*engine);
        engine->Frame().SetRasterSize(640, 480, 640, 480);
        for (const char* name : {"a", "b", "c"})
            WritePage(name, kIndicatorPage);
        WritePage("status", kDialogChromePage);
        Page* chrome = nullptr;
        ASSERT_EQ(engine->Pages().LoadPage(L"status", Variant(), Variant(), nullptr, nullptr, &chrome), S_OK);
        engine->Pages().SetChromePage(chrome);
        chrome->Release();
        engine->Pages().ChromePage()->CreateScriptPage();
        OsdEngine::ShowPageControl(Chrome(), L"dialogcontent", false);
        OsdEngine::ShowPageControl(Chrome(), L"notificationcontent", false);
        ASSERT_EQ(Go("a"), S_OK);
        engine->Pages().CompleteExchange();
        engine->ShowOSD(VARIANT_TRUE);
        engine->ApplyScreenAspect();
        Take();
    }
    void TearDown() override
    {
        Pump();
        engine->Pages().SetChromePage(nullptr);
        EngineTest::TearDown();
    }

    void WritePage(const std::string& name, const std::wstring& text)
    {
        std::ofstream(pageFolder.Path() + name) << WideToUtf8(text);
        engine->Pages().InsertPageEntry(PageTableEntry{Utf8ToWide(name), {Utf8ToWide(pageFolder.Path() + name)}});
    }
    // Dispatches what this thread's queue holds now (the reports of joined workers).
    static void Pump()
    {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT)
            DispatchMessageW(&message);
    }
    // Runs the work on a thread of its own and waits for it.
    static void OnWorker(const std::function<void()>& work) { std::thread(work).join(); }
    LONG Command(LONG vmsg)
    {
        LONG handled = -1, code = -1;
        EXPECT_EQ(engine->Input().OnCommand(vmsg, &handled, &code), S_OK);
        return handled;
    }
    Page* Chrome() { return engine->Pages().ChromePage(); }
    Page* Current() { return engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page; }
    PageStackEntry* CurrentEntry() { return engine->Pages().StackEntry(engine->Pages().CurrentIndex()); }
    static DialogProgressControl* Progress(Page* page)
    {
        ComPtr<ILumaroControl> control;
        page->GetControl(L"loadingprogress", &control);
        return static_cast<DialogProgressControl*>(static_cast<ILumaroProgress*>(control.Get()));
    }
    // The visible buttons of the dialog, in their order.
    std::vector<std::string> VisibleButtons()
    {
        std::vector<std::string> visible;
        for (const wchar_t* id : kDialogButtonIds)
            if (IsShown(Chrome(), id))
                visible.push_back(WideToUtf8(id));
        return visible;
    }
    ComPtr<IQueryProgressSink> NewWaitWindow(PageStackEntry* context)
    {
        ScriptContextScope scope(*engine, context);
        ComPtr<IQueryProgressSink> window;
        EXPECT_EQ(engine->Plugins().CreateWaitWindow(window.GetAddressOf()), S_OK);
        EXPECT_TRUE(window);
        return window;
    }
    static bool Cancelled(IQueryProgressSink* window)
    {
        BOOL cancelled = FALSE;
        EXPECT_EQ(window->QueryCancel(&cancelled), S_OK);
        return cancelled != FALSE;
    }

    DialogTaskWindow tasks;
};

TEST_F(DialogTest, EachStyleShowsItsButtonsAndFocusesItsDefault)
{
    const struct {
        LONG mb;
        bool focusOnYes;
        std::vector<std::string> buttons;
        const char* focus;
    } rows[] = {
        {mbSkipCancel, false, {"dialogskip", "dialogcancel2"}, "dialogcancel2"},
        {mbYesNo, false, {"dialogyes", "dialogno"}, "dialogno"},
        {mbYesNo, true, {"dialogyes", "dialogno"}, "dialogyes"},
        {mbOK, false, {"dialogok"}, "dialogok"},
        {mbCancel, true, {"dialogcancel"}, "dialogcancel"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> shown;
        std::string focus, text;
        bool up = false;
        tasks.Post([&] {
            shown = VisibleButtons();
            focus = FocusIdOf(Chrome());
            text = TextIn(Chrome(), L"dialogtext");
            up = IsShown(Chrome(), L"dialogcontent") && engine->Script().DialogUp();
            engine->Script().EndDialog(mbSkip);
        });
        LONG answer = -1;
        EXPECT_EQ(engine->Script().ShowDialog(Bstr(L"Delete?").Get(), row.mb,
                                              row.focusOnYes ? VARIANT_TRUE : VARIANT_FALSE, &answer),
                  S_OK);
        EXPECT_EQ(shown, row.buttons) << row.mb;
        EXPECT_EQ(focus, row.focus) << row.mb;
        EXPECT_EQ(text, "Delete?");
        EXPECT_TRUE(up);
        EXPECT_EQ(answer, mbSkip);
        EXPECT_FALSE(IsShown(Chrome(), L"dialogcontent"));
        EXPECT_FALSE(engine->Script().DialogUp());
    }

    // Without the chrome page nothing shows and the answers stay unwritten.
    engine->Pages().SetChromePage(nullptr);
    LONG answer = -1;
    EXPECT_EQ(engine->Script().ShowDialog(Bstr(L"x").Get(), mbYesNo, VARIANT_TRUE, &answer), S_OK);
    EXPECT_EQ(
        engine->Script().ShowNotification(VARIANT_FALSE, Bstr(L"t").Get(), Bstr(L"n").Get(), nrtDismiss, 1, &answer),
        S_OK);
    EXPECT_EQ(answer, -1);
}

TEST_F(DialogTest, CommandsInTheLoopReachTheDialogAndItsButtonAnswersTheScript)
{
    // The page script asks; the commands the user gives meanwhile move the dialog's focus
    // and select its button, whose script ends the dialog with the button's answer.
    LONG answer = -1;
    actions["a"] = [&](const std::string& handler) {
        if (handler == "OnMessage" && answer == -1)
            engine->Script().ShowDialog(Bstr(L"Delete?").Get(), mbYesNo, VARIANT_TRUE, &answer);
    };
    actions["status"] = [&](const std::string& handler) {
        if (handler == "OnSelect")
            engine->Script().EndDialog(FocusIdOf(Chrome()) == "dialogyes" ? mbYes : mbNo);
    };
    const std::uint64_t pageClock = engine->Pages().PageClock();
    const std::uint64_t chromeClock = engine->Pages().ChromeClock();
    tasks.Post([&] { EXPECT_EQ(Command(vmsgRight), 1); });
    // The page clock stands while the dialog is up; the chrome's runs on.
    tasks.Post([&] { Tick(100); });
    tasks.Post([&] { EXPECT_EQ(Command(vmsgSelect), 1); });
    Command(vmsgPause);
    EXPECT_EQ(answer, mbNo);
    EXPECT_EQ(engine->Pages().PageClock(), pageClock);
    EXPECT_EQ(engine->Pages().ChromeClock(), chromeClock + 100);
    const Calls calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "status OnSelect dialogno"), calls.end());
    // The page behind heard only the command that asked.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("a OnMessage", 0) == 0; }),
              1);
    EXPECT_FALSE(IsShown(Chrome(), L"dialogcontent"));
}

TEST_F(DialogTest, AQuitEndsTheLoopWithTheStylesAnswerAndReachesTheOuterLoop)
{
    const struct {
        bool focusOnYes;
        LONG answer;
    } rows[] = {{true, mbYes}, {false, mbCancel}};
    for (const auto& row : rows) {
        tasks.Post([] { PostQuitMessage(7); });
        LONG answer = -1;
        EXPECT_EQ(engine->Script().ShowDialog(Bstr(L"Quit?").Get(), mbYesNo,
                                              row.focusOnYes ? VARIANT_TRUE : VARIANT_FALSE, &answer),
                  S_OK);
        EXPECT_EQ(answer, row.answer);
        EXPECT_FALSE(IsShown(Chrome(), L"dialogcontent"));
        MSG message{};
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(message.wParam, 7u);
    }
    // A notification's loop passes the quit on as well, answering dismiss.
    tasks.Post([] { PostQuitMessage(3); });
    LONG answer = -1;
    EXPECT_EQ(
        engine->Script().ShowNotification(VARIANT_FALSE, Bstr(L"t").Get(), Bstr(L"n").Get(), nrtDetails, 5, &answer),
        S_OK);
    EXPECT_EQ(answer, nrtDismiss);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(DialogTest, NotificationsEndByTheirTimeOutOnTheTickOrByTheirButton)
{
    actions["status"] = [&](const std::string& handler) {
        if (handler == "OnSelect")
            engine->Script().EndNotification(FocusIdOf(Chrome()) == "notifButton1" ? nrtDetails : nrtDismiss);
    };
    const struct {
        bool failure;
        LONG showButton;
        LONG timeOut;
        // Ticks while it stays up, then the last one; none: the focused button is selected.
        std::vector<DWORD> ticks;
        bool firstButton;
        const char* focus;
        LONG answer;
    } rows[] = {
        {false, nrtDismiss, 3, {2999, 1}, false, "notifButton2", nrtDismiss},
        {true, nrtDetails, 0, {9999, 1}, true, "notifButton1", nrtDismiss},
        {false, nrtDismiss, -2, {0}, false, "notifButton2", nrtDismiss},
        {true, nrtDetails, 4, {}, true, "notifButton1", nrtDetails},
    };
    for (const auto& row : rows) {
        bool stayedUp = true, failureShown = false, infoShown = false, firstShown = false, secondShown = false;
        std::string focus, title, number;
        tasks.Post([&] {
            failureShown = IsShown(Chrome(), L"notifImageFail");
            infoShown = IsShown(Chrome(), L"notifImageInfo");
            firstShown = IsShown(Chrome(), L"notifButton1");
            secondShown = IsShown(Chrome(), L"notifButton2");
            focus = FocusIdOf(Chrome());
            title = TextIn(Chrome(), L"notifTitle");
            number = TextIn(Chrome(), L"notifNum");
            if (row.ticks.empty()) {
                Command(vmsgSelect);
                return;
            }
            for (std::size_t step = 0; step + 1 < row.ticks.size(); ++step) {
                Tick(row.ticks[step]);
                stayedUp = stayedUp && engine->Script().DialogUp() && IsShown(Chrome(), L"notificationcontent");
            }
            Tick(row.ticks.back());
        });
        LONG answer = -1;
        EXPECT_EQ(engine->Script().ShowNotification(row.failure ? VARIANT_TRUE : VARIANT_FALSE, Bstr(L"Copied").Get(),
                                                    Bstr(L"12").Get(), row.showButton, row.timeOut, &answer),
                  S_OK);
        EXPECT_EQ(answer, row.answer) << row.timeOut;
        EXPECT_TRUE(stayedUp) << row.timeOut;
        EXPECT_EQ(failureShown, row.failure);
        EXPECT_EQ(infoShown, !row.failure);
        EXPECT_EQ(firstShown, row.firstButton);
        EXPECT_TRUE(secondShown);
        EXPECT_EQ(focus, row.focus) << row.timeOut;
        EXPECT_EQ(title, "Copied");
        EXPECT_EQ(number, "12");
        EXPECT_FALSE(IsShown(Chrome(), L"notificationcontent"));
        EXPECT_EQ(engine->Script().NotificationCountdown(), 0);
    }
}

TEST_F(DialogTest, TheLoadingIndicatorNestsAndStepsTowardsTheEnd)
{
    DialogProgressControl* progress = Progress(Current());
    progress->put_visible(VARIANT_FALSE);
    engine->Waits().BeginLoadingProgress();
    EXPECT_TRUE(IsShown(Current(), L"loadingprogress"));
    float value = 0;
    progress->GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 0.1f);
    EXPECT_TRUE(progress->Jumped());
    progress->SetCurrent(0.4f, VARIANT_TRUE);
    engine->Waits().BeginLoadingProgress();
    progress->GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 0.4f);
    engine->Waits().EndLoadingProgress();
    EXPECT_TRUE(IsShown(Current(), L"loadingprogress"));
    engine->Waits().EndLoadingProgress();
    EXPECT_FALSE(IsShown(Current(), L"loadingprogress"));
    progress->GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 1.0f);
    // An end too many changes nothing: the next begin shows the indicator again.
    engine->Waits().EndLoadingProgress();
    engine->Waits().BeginLoadingProgress();
    EXPECT_TRUE(IsShown(Current(), L"loadingprogress"));
    engine->Waits().EndLoadingProgress();
    // Hidden while it showed (a page left during a load): the next begin shows it again.
    engine->Waits().BeginLoadingProgress();
    engine->Waits().HideLoadingProgress(false);
    EXPECT_FALSE(IsShown(Current(), L"loadingprogress"));
    engine->Waits().BeginLoadingProgress();
    EXPECT_TRUE(IsShown(Current(), L"loadingprogress"));
    engine->Waits().EndLoadingProgress();

    const struct {
        float from;
        float to;
    } steps[] = {{0.5f, 0.6f}, {0.85f, 0.875f}, {0.95f, 0.975f}};
    for (const auto& step : steps) {
        progress->SetCurrent(step.from, VARIANT_TRUE);
        engine->Waits().UpdateLoadingProgress();
        progress->GetCurrent(&value);
        EXPECT_FLOAT_EQ(value, step.to) << step.from;
        EXPECT_FALSE(progress->Jumped());
    }
}

TEST_F(DialogTest, AWorkerReportsWaitsAndQueriesThroughTheWaitWindow)
{
    const ComPtr<IQueryProgressSink> window = NewWaitWindow(CurrentEntry());
    ASSERT_TRUE(window);
    EXPECT_FALSE(Cancelled(window.Get()));

    // A wait raises the engine's wait: the cursor shows after 1500 ms of tick time.
    OnWorker([&] { window->BeginWait(); });
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), 0);
    Pump();
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), BusyState::kWaitCursorDelay);
    Tick(1499);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 0);
    Tick(1);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 1);
    OnWorker([&] { window->EndWait(S_OK); });
    Pump();
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 0);

    // A query shows and advances the loading indicator; its end runs the callback on this
    // thread with the window's page as the script context, then hides the indicator.
    const ComPtr<RecordingScriptCallback> callback = MakeComObject<RecordingScriptCallback>(*engine);
    OnWorker([&] {
        window->BeginQuery();
        window->QueryUpdate();
    });
    Pump();
    EXPECT_TRUE(IsShown(Current(), L"loadingprogress"));
    float value = 0;
    Progress(Current())->GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 0.2f);
    OnWorker([&] { window->EndQuery(callback.Get()); });
    EXPECT_EQ(callback->calls, 0);
    Pump();
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(callback->thread, GetCurrentThreadId());
    EXPECT_EQ(callback->context, CurrentEntry());
    EXPECT_EQ(engine->Pages().ScriptContext(), nullptr);
    EXPECT_FALSE(IsShown(Current(), L"loadingprogress"));
}

TEST_F(DialogTest, AStopCommandCancelsALibraryWaitOnTheWaitWindow)
{
    // The page script makes a synchronous library call: the waiter reports to the page's
    // wait window and runs its loop until the user stops the wait.
    HRESULT waited = S_OK;
    bool asked = false, cancelledMeanwhile = false;
    actions["a"] = [&](const std::string& handler) {
        if (handler != "OnMessage" || asked)
            return;
        asked = true;
        ComPtr<IQueryProgressSink> window;
        engine->Plugins().CreateWaitWindow(window.GetAddressOf());
        ComPtr<QueryThread> waiter;
        ASSERT_EQ(QueryThread::Create(window.Get(), nullptr, waiter.GetAddressOf()), S_OK);
        waiter->Started();
        tasks.Post([&] {
            EXPECT_EQ(Command(vmsgSelect), 0);
            EXPECT_EQ(Command(vmsgStop), 1);
            cancelledMeanwhile = Cancelled(window.Get());
        });
        waited = waiter->RunMessageLoop();
        waiter->Finished();
    };
    Command(vmsgPause);
    EXPECT_EQ(waited, E_ABORT);
    EXPECT_TRUE(cancelledMeanwhile);
    Pump();
    EXPECT_FALSE(engine->Waits().WaitingInScript());
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), 0);
}

TEST_F(DialogTest, LeavingAPageFinishesItsWaitWindowAndGoingBackPastItClosesIt)
{
    ASSERT_EQ(Go("b"), S_OK);
    engine->Pages().CompleteExchange();
    PageStackEntry* entry = CurrentEntry();
    Page* page = Current();
    ComPtr<IQueryProgressSink> window = NewWaitWindow(entry);
    ASSERT_TRUE(window);
    OnWorker([&] {
        window->BeginWait();
        window->BeginQuery();
    });
    Pump();
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), BusyState::kWaitCursorDelay);
    EXPECT_TRUE(engine->Waits().PendingWait());

    // Leaving the page ends its wait and its progress in the engine; coming back takes
    // them up again.
    ASSERT_EQ(Go("c"), S_OK);
    engine->Pages().CompleteExchange();
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), 0);
    EXPECT_FALSE(engine->Waits().PendingWait());
    EXPECT_FALSE(IsShown(page, L"loadingprogress"));
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    engine->Pages().CompleteExchange();
    EXPECT_EQ(Current(), page);
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), BusyState::kWaitCursorDelay);
    EXPECT_TRUE(IsShown(page, L"loadingprogress"));
    EXPECT_FALSE(Cancelled(window.Get()));

    // Going back past the page closes the window: the worker sees a cancel and its
    // reports change nothing, its callback never runs.
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    engine->Pages().CompleteExchange();
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), 0);
    EXPECT_FALSE(engine->Waits().PendingWait());
    EXPECT_TRUE(Cancelled(window.Get()));
    const ComPtr<RecordingScriptCallback> callback = MakeComObject<RecordingScriptCallback>(*engine);
    OnWorker([&] {
        window->EndQuery(callback.Get());
        window->EndWait(S_OK);
        window.Reset();
    });
    Pump();
    EXPECT_EQ(callback->calls, 0);
}

// The skin's own scripts: the chrome's buttons answer the dialog and the notification,
// and the main page asks on vmsgPause and vmsgPlay, keeping the answers in the engine's
// bag "answers".
std::string WithBehavior(const std::wstring& page, const std::string& name, const std::string& members)
{
    std::string text = WideToUtf8(page);
    const std::string behavior = "<behavior scriptlang='javascript'>function " + name + "(){}\n" + name
        + ".prototype = new baseClass();\n" + members + "baseClass = " + name + ";</behavior>";
    return text.insert(text.rfind("</page>"), behavior) + "\n";
}

const std::string kScriptedChrome =
    WithBehavior(kDialogChromePage, "Status",
                 "Status.prototype.OnSelect = function(c){\n"
                 "  if (c.id == 'dialogyes' || c.id == 'dialogno') osd.EndDialog(c.id == 'dialogyes' ? 1 : 2);\n"
                 "  else osd.EndNotification(c.id == 'notifButton1' ? 0 : 1);\n"
                 "  return true; };\n");

const std::string kScriptedMain = WithBehavior(
    kIndicatorPage, "Main",
    "Main.prototype.OnMessage = function(v){\n"
    "  var answers = osd.GetPropertyBag('answers');\n"
    "  if (v == 22) { answers.AddProperty('dialog', osd.ShowDialog('Delete?', 3, true)); return true; }\n"
    "  if (v == 21) { answers.AddProperty('notification', osd.ShowNotification(false, 'Copied', '12', 1, 3));\n"
    "    return true; }\n"
    "  return false; };\n");

// The harness's engine on a skin whose chrome page has the dialog and the notification
// and whose main page has the loading indicator, the OSD shown.
class DialogHarness {
public:
    // The textures go on the interface thread, before the engine that drew them.
    ~DialogHarness()
    {
        harness.Run([this] {
            swatches.focused.texture = nullptr;
            swatches.unfocused.texture = nullptr;
        });
    }

    // Starts the engine in the display method; in the Direct3D method the buttons draw
    // with textures of the harness's device. The first failure.
    HRESULT Start(LONG displayMode)
    {
        HRESULT hr = RegisterScriptEngine();
        if (FAILED(hr))
            return hr;
        RegisterLumaroUIExtTypeLibrary();
        harness.WriteSkinFile("themes/default/classes.style", "<style/>\n");
        harness.WriteSkinFile("themes/default/status.page", kScriptedChrome);
        harness.WriteSkinFile("themes/default/main.page", kScriptedMain);
        IDirect3DDevice9* device = displayMode == osmVMR9 ? harness.Device() : nullptr;
        if (displayMode == osmVMR9 && !device)
            return E_FAIL;
        harness.Run([&] { hr = swatches.Make(device); });
        if (SUCCEEDED(hr))
            hr = harness.Start(displayMode, L"default",
                               [this](OsdEngine& engine, auto&) { UseDialogControls(engine, &swatches); });
        if (SUCCEEDED(hr)) {
            harness.Run([this] {
                Engine().ShowOSD(VARIANT_TRUE);
                OsdEngine::ShowPageControl(Engine().Pages().ChromePage(), L"dialogcontent", false);
                OsdEngine::ShowPageControl(Engine().Pages().ChromePage(), L"notificationcontent", false);
            });
        }
        return hr;
    }

    OsdEngine& Engine() { return harness.Engine(); }
    // Gives the command on the interface thread without waiting: the script it reaches
    // may run a modal loop; the future is ready when the command is done.
    std::future<void> CommandInBackground(LONG vmsg)
    {
        auto done = std::make_shared<std::promise<void>>();
        harness.Post([this, vmsg, done] {
            LONG handled = 0, code = 0;
            Engine().Input().OnCommand(vmsg, &handled, &code);
            done->set_value();
        });
        return done->get_future();
    }
    // The answer the main page's script kept under that name, or -1.
    LONG Answer(const wchar_t* name)
    {
        LONG answer = -1;
        harness.Run([&] {
            ComPtr<ILumaroPropertyBag> bag;
            Variant value;
            if (SUCCEEDED(Engine().Script().GetPropertyBag(Bstr(L"answers").Get(), &bag))
                && SUCCEEDED(bag->GetPropertyByName(Bstr(name).Get(), &value))
                && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
                answer = value.lVal;
        });
        return answer;
    }
    std::string ChromeFocus()
    {
        std::string focus;
        harness.Run([&] { focus = FocusIdOf(Engine().Pages().ChromePage()); });
        return focus;
    }
    bool DialogUp()
    {
        bool up = false;
        harness.Run([&] { up = Engine().Script().DialogUp(); });
        return up;
    }
    // Starts a library wait as a page script does: a request reports its start to a
    // waiter of a wait window of the page in front, whose loop then runs on the interface
    // thread. The waiter is handed back at once; the future gives what the loop returned.
    std::future<HRESULT> WaitInScript(ComPtr<QueryThread>& waiter)
    {
        auto madeWaiter = std::make_shared<std::promise<ComPtr<QueryThread>>>();
        auto waited = std::make_shared<std::promise<HRESULT>>();
        harness.Post([this, madeWaiter, waited] {
            OsdEngine& engine = Engine();
            ScriptContextScope context(engine, engine.Pages().StackEntry(engine.Pages().CurrentIndex()));
            ScriptCallDepthScope depth(engine.Waits());
            ComPtr<IQueryProgressSink> window;
            engine.Plugins().CreateWaitWindow(window.GetAddressOf());
            ComPtr<QueryThread> created;
            QueryThread::Create(window.Get(), nullptr, created.GetAddressOf());
            created->Started();
            madeWaiter->set_value(created);
            waited->set_value(created->RunMessageLoop());
        });
        waiter = madeWaiter->get_future().get();
        return waited->get_future();
    }

    DialogSwatches swatches;
    page_harness::PageHarness harness{640, 480};
};

class DialogHarnessTest : public ::testing::Test, protected DialogHarness {
protected:
    void SetUp() override { ASSERT_EQ(Start(osmOverlay), S_OK); }
};

TEST_F(DialogHarnessTest, ThePageScriptsDialogTakesTheUsersCommandsAndReturnsTheAnswer)
{
    std::future<void> asked = CommandInBackground(vmsgPause);
    EXPECT_TRUE(DialogUp());
    EXPECT_EQ(ChromeFocus(), "dialogyes");
    EXPECT_EQ(harness.Command(vmsgRight), 1);
    EXPECT_EQ(ChromeFocus(), "dialogno");
    EXPECT_EQ(harness.Command(vmsgSelect), 1);
    asked.get();
    EXPECT_EQ(Answer(L"dialog"), mbNo);
    EXPECT_FALSE(DialogUp());
    // The page in front takes the commands again.
    EXPECT_EQ(harness.Command(vmsgDown), 1);
    std::string focus;
    harness.Run([&] { focus = FocusIdOf(Engine().Pages().StackEntry(Engine().Pages().CurrentIndex())->page); });
    EXPECT_EQ(focus, "y");
}

// The frames of the Direct3D and the overlay method, which compose the chrome page over
// the page (one reference serves both: the buttons' solid colours filter to themselves):
// the page's dialog over the page with "dialogyes" focused, then the page alone once the
// user answered. The Xcard method leaves the chrome page out of the card's picture and
// fades that instead. A device runs in a process of its own.
class DialogHarnessDrawTest : public ::testing::TestWithParam<LONG> {};

TEST_P(DialogHarnessDrawTest, TheDialogIsDrawnOverThePageUntilItIsAnswered)
{
    const LONG mode = GetParam();
    EXPECT_EQ(RunChild([mode] {
                  constexpr LONG kWidth = 640, kHeight = 480;
                  const auto at = [](const std::vector<std::uint32_t>& pixels, LONG x, LONG y) {
                      return pixels.size() == static_cast<std::size_t>(kWidth) * kHeight ? pixels[y * kWidth + x] : 0u;
                  };
                  DialogHarness dialog;
                  if (FAILED(dialog.Start(mode)))
                      return d3d_test::Failed(10, "start");
                  page_harness::PageHarness& harness = dialog.harness;
                  harness.Tick(66);
                  const std::vector<std::uint32_t> page = harness.Render();
                  std::future<void> asked = dialog.CommandInBackground(vmsgPause);
                  // A failure while the dialog is up ends its loop first: the engine
                  // goes with the harness.
                  const auto failWithDialogUp = [&](int code, const char* what) {
                      harness.Run([&] { dialog.Engine().Script().EndDialog(mbNo); });
                      asked.get();
                      return d3d_test::Failed(code, what);
                  };
                  if (!dialog.DialogUp() || dialog.ChromeFocus() != "dialogyes")
                      return failWithDialogUp(11, "dialog up, dialogyes focused");
                  harness.Tick(66);
                  const std::vector<std::uint32_t> shown = harness.Render();
                  if (!d3d_test::Near(at(shown, 140, 320), DialogSwatches::kFocusedPixel, 2)
                      || !d3d_test::Near(at(shown, 230, 320), DialogSwatches::kUnfocusedPixel, 2))
                      return failWithDialogUp(12, "dialogyes focused, dialogno not");
                  if (at(page, 50, 120) == 0xFF000000u || !d3d_test::Near(at(shown, 50, 120), at(page, 50, 120), 2))
                      return failWithDialogUp(13, "the page's first control behind");
                  if (!page_harness::ChildMatchesReference(shown, kWidth, kHeight, "dialog-over-page", 4))
                      return failWithDialogUp(14, "reference");
                  if (harness.Command(vmsgSelect) != 1)
                      return failWithDialogUp(15, "select");
                  asked.get();
                  if (dialog.Answer(L"dialog") != mbYes)
                      return d3d_test::Failed(16, "answer");
                  harness.Tick(66);
                  const std::vector<std::uint32_t> after = harness.Render();
                  if (!d3d_test::Near(at(after, 140, 320), 0xFF000000u, 2))
                      return d3d_test::Failed(17, "no dialog");
                  if (!d3d_test::Near(at(after, 50, 120), at(page, 50, 120), 2))
                      return d3d_test::Failed(18, "the page alone");
                  return 0;
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(DisplayMethods, DialogHarnessDrawTest, ::testing::Values(osmVMR9, osmOverlay));

TEST_F(DialogHarnessTest, ANotificationGoesAfterItsTimeOnTheManualClock)
{
    std::future<void> shown = CommandInBackground(vmsgPlay);
    EXPECT_TRUE(DialogUp());
    EXPECT_EQ(ChromeFocus(), "notifButton2");
    harness.Tick(2999);
    EXPECT_TRUE(DialogUp());
    harness.Tick(1);
    shown.get();
    EXPECT_EQ(Answer(L"notification"), nrtDismiss);
}

TEST_F(DialogHarnessTest, ALibraryWaitEndsWithItsWorkerOrByTheStopCommand)
{
    // The worker's request ends the wait; meanwhile the wait cursor shows after 1500 ms.
    ComPtr<QueryThread> waiter;
    std::future<HRESULT> waited = WaitInScript(waiter);
    harness.Tick(BusyState::kWaitCursorDelay);
    LONG nesting = 0;
    harness.Run([&] { nesting = Engine().Waits().WaitCursorNesting(); });
    EXPECT_EQ(nesting, 1);
    std::thread([&] { waiter->Finished(); }).join();
    EXPECT_EQ(waited.get(), S_OK);
    harness.Run([&] { nesting = Engine().Waits().WaitCursorNesting(); });
    EXPECT_EQ(nesting, 0);

    // The user stops the next one while its request still runs.
    waited = WaitInScript(waiter);
    EXPECT_EQ(harness.Command(vmsgSelect), 0);
    EXPECT_EQ(harness.Command(vmsgStop), 1);
    EXPECT_EQ(waited.get(), E_ABORT);
    std::thread([&] { waiter->Finished(); }).join();
    bool waiting = true;
    harness.Run([&] { waiting = Engine().Waits().WaitingInScript(); });
    EXPECT_FALSE(waiting);
}

} // namespace
} // namespace osd_test
