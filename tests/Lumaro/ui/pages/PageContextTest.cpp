/*
 * Drives the context object that page scripts talk to, using a page built from markup and test
 * controls that record what is done to them. A test builds and loads a page, which also creates
 * the context bound to it, then calls the context and checks the results or the state of the
 * controls' sites. The context stays in the fixture, while the page is a plain pointer whose
 * reference each test gives back with Release at its end. Result codes are checked together with
 * the out-parameters, because several calls succeed without writing anything.
 */
#include "Lumaro/ui/pages/PageContext.h"
#include "Lumaro/ui/pages/PageTestHelpers.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace osd_test {
namespace {

class PageContextTest : public PageFixture {
protected:
    // The fixture skin's menu page, loaded as a local page: three menu entries, three
    // radio buttons, a tab pair, the loading indicator and a named group "g".
    Page* MenuPage()
    {
        std::stringstream text;
        text << std::ifstream(LUMARO_FIXTURE_DIR "/pages/menu.page").rdbuf();
        return Loaded(NewPage(Utf8ToWide(text.str())));
    }

    // Load comes first because it creates the controls and groups that the context looks up. The
    // local flag is what lets exec start programs, and the name is what GetCurPage returns. The
    // same pointer is returned, so the caller still owns its reference.
    Page* Loaded(Page* page)
    {
        EXPECT_EQ(page->Load(), S_OK);
        page->SetLocal(true);
        page->SetName(L"menu");
        context = MakeComObject<PageContext>(page);
        return page;
    }

    // The pointer returned is not counted: the ComPtr drops its reference on return, so the result
    // lives only as long as the page keeps the control. The id must exist on the page, since
    // callers dereference the result at once.
    PageTestControl* Control(Page& page, const wchar_t* id)
    {
        ComPtr<IControlElement> element;
        page.FindObject(id, &element);
        return static_cast<PageTestControl*>(element.Get());
    }

    ComPtr<PageContext> context;
};

TEST_F(PageContextTest, ControlsAreFoundByIdAndByPosition)
{
    Page* page = MenuPage();
    Bstr name;
    EXPECT_EQ(context->GetCurPage(&name), S_OK);
    EXPECT_EQ(name.view(), L"menu");
    LONG count = 0;
    EXPECT_EQ(context->GetControlCount(&count), S_OK);
    EXPECT_EQ(count, 10);
    // Ten controls make 0 to 9 the valid indexes, so -1 and 10 are the nearest values outside on
    // either side.
    const struct {
        LONG index;
        HRESULT result;
        const wchar_t* id;
    } items[] = {{0, S_OK, L"first"}, {9, S_OK, L"videos"}, {-1, E_INVALIDARG, nullptr}, {10, E_INVALIDARG, nullptr}};
    for (const auto& row : items) {
        ComPtr<ILumaroControl> control;
        EXPECT_EQ(context->GetControlItem(row.index, &control), row.result) << row.index;
        if (row.id) {
            ASSERT_NE(control, nullptr);
            Bstr id;
            control->get_id(&id);
            EXPECT_EQ(id.view(), row.id);
        }
    }
    // The named group comes before the control of the same id; an unknown id gives nothing.
    ComPtr<ILumaroControl> found;
    EXPECT_EQ(context->GetControl(Bstr(L"g").Get(), &found), S_OK);
    ComPtr<ILumaroGroup> group;
    EXPECT_EQ(found->QueryInterface(ILumaroGroup::Iid, reinterpret_cast<void**>(&group)), S_OK);
    // Emptied before reuse: GetControl answers S_OK for an unknown id too, so only the pointer
    // tells the two outcomes apart.
    found = nullptr;
    EXPECT_EQ(context->GetControl(Bstr(L"none").Get(), &found), S_OK);
    EXPECT_EQ(found, nullptr);
    page->Release();
}

TEST_F(PageContextTest, RadioButtonsAreSetAndReadByTheirList)
{
    Page* page = MenuPage();
    // The piece " nothing " matches none of the radio buttons and does not keep those after it
    // from being handled.
    const Bstr buttons(L"r1, nothing ,r2,r3");
    EXPECT_EQ(context->CheckRadioButton(buttons.Get(), Bstr(L"r2").Get()), S_OK);
    EXPECT_EQ(Control(*page, L"r1")->value, 0);
    EXPECT_EQ(Control(*page, L"r2")->value, 1);
    Bstr checked;
    EXPECT_EQ(context->GetCheckedRadioButton(buttons.Get(), &checked), S_OK);
    EXPECT_EQ(checked.view(), L"r2");
    // An id outside the list clears every button; the caller's value then stays.
    EXPECT_EQ(context->CheckRadioButton(buttons.Get(), Bstr(L"r9").Get()), S_OK);
    EXPECT_EQ(Control(*page, L"r2")->value, 0);
    // S_OK alone cannot show whether a button was found. A string passed in and still there
    // afterwards can, and the caller keeps ownership of it and frees it.
    BSTR kept = SysAllocString(L"caller");
    EXPECT_EQ(context->GetCheckedRadioButton(buttons.Get(), &kept), S_OK);
    EXPECT_EQ(BstrView(kept), L"caller");
    SysFreeString(kept);
    page->Release();
}

TEST_F(PageContextTest, SwitchTabsChangesNothingWhenTheTargetIsVisible)
{
    Page* page = MenuPage();
    PageTestSite* first = Control(*page, L"first")->Site();
    PageTestSite* second = Control(*page, L"second")->Site();
    EXPECT_EQ(context->SwitchTabs(Bstr(L"first").Get(), Bstr(L"second").Get(), Bstr(L"").Get()), S_OK);
    EXPECT_EQ(first->visible, VARIANT_TRUE);
    // With the target hidden, the next call is a real switch and has to hide "first", which the
    // call before left visible.
    second->visible = VARIANT_FALSE;
    EXPECT_EQ(context->SwitchTabs(Bstr(L"first").Get(), Bstr(L"second").Get(), Bstr(L"r1").Get()), S_OK);
    EXPECT_EQ(first->visible, VARIANT_FALSE);
    page->Release();
}

TEST_F(PageContextTest, ProgressCountsItsNestingAndMayGoBelowZero)
{
    Page* page = MenuPage();
    // The rows share one counter that starts at 0, so their order matters: a hide gives -1, the
    // next show only returns to 0, two more reach 2, and the last hide leaves 1.
    const struct {
        VARIANT_BOOL show;
        LONG count;
    } steps[] = {{VARIANT_FALSE, -1}, {VARIANT_TRUE, 0}, {VARIANT_TRUE, 1}, {VARIANT_TRUE, 2}, {VARIANT_FALSE, 1}};
    for (const auto& step : steps) {
        EXPECT_EQ(context->ShowProgress(step.show), S_OK);
        EXPECT_EQ(context->ProgressCount(), step.count);
    }
    EXPECT_EQ(context->OnProgress(), S_OK);
    page->Release();
}

TEST_F(PageContextTest, FocusNeedsARootGroupAndEveryMethodFailsOnceThePageIsGone)
{
    // This page has a control but no layout, so there is no root group to hold the focus. SetFocus
    // reports that with S_FALSE, and GetFocus succeeds without touching the caller's string.
    Page* page = Loaded(NewPage(L"<page" + kTestNs + L"><controls><t:radio id='r1'/></controls></page>"));
    EXPECT_EQ(context->SetFocus(Bstr(L"r1").Get()), S_FALSE);
    BSTR focus = SysAllocString(L"kept");
    EXPECT_EQ(context->GetFocus(&focus), S_OK);
    EXPECT_EQ(BstrView(focus), L"kept");
    SysFreeString(focus);
    // This cuts only the link from context to page; the page itself lives until the Release at the
    // end.
    context->ClearPage();
    LONG count = 0;
    ComPtr<ILumaroControl> control;
    Bstr text;
    EXPECT_EQ(context->GetCurPage(&text), E_FAIL);
    EXPECT_EQ(context->GetControl(Bstr(L"r1").Get(), &control), E_FAIL);
    EXPECT_EQ(context->GetControlCount(&count), E_FAIL);
    EXPECT_EQ(context->GetControlItem(0, &control), E_FAIL);
    EXPECT_EQ(context->SetFocus(Bstr(L"r1").Get()), E_FAIL);
    EXPECT_EQ(context->GetFocus(&text), E_FAIL);
    EXPECT_EQ(context->SwitchTabs(Bstr(L"a").Get(), Bstr(L"b").Get(), nullptr), E_FAIL);
    EXPECT_EQ(context->CheckRadioButton(Bstr(L"r1").Get(), nullptr), E_FAIL);
    EXPECT_EQ(context->GetCheckedRadioButton(Bstr(L"r1").Get(), &text), E_FAIL);
    EXPECT_EQ(context->exec(Bstr(L"/bin/true").Get(), nullptr, 0), E_FAIL);
    EXPECT_EQ(context->exec(Bstr(L"").Get(), nullptr, 0), S_OK);
    EXPECT_EQ(context->ShowProgress(VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(context->OnProgress(), E_FAIL);
    page->Release();
}

TEST_F(PageContextTest, ExecStartsAProgramWithItsArgumentsVerbatimOnlyForLocalPages)
{
    Page* page = MenuPage();
    const std::string program = pageFolder.Path() + "argv.sh";
    const std::string written = pageFolder.Path() + "argv.txt";
    // The script prints each argument on a line of its own, so the file shows where one argument
    // ended and the next began.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << written << "'\n";
    ::chmod(program.c_str(), 0755);
    const Bstr parameters(L"one \"two words\" $(id) ;rm");

    // The refused call has to run first: a missing output file proves that nothing was started,
    // which could not be told once a successful run had written it.
    page->SetLocal(false);
    EXPECT_EQ(context->exec(Bstr(Utf8ToWide(program)).Get(), parameters.Get(), 5000), E_FAIL);
    EXPECT_FALSE(std::ifstream(written).good());

    page->SetLocal(true);
    EXPECT_EQ(context->exec(Bstr(Utf8ToWide(program)).Get(), parameters.Get(), 0), S_OK);
    // exec may return while the program still runs, so the loop collects ended processes for up to
    // 500 rounds of 10 ms, about five seconds.
    for (int tries = 0; tries < 500 && engine->Script().StartedProcessCount() != 0; ++tries) {
        engine->Script().ReapStartedProcesses();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(engine->Script().StartedProcessCount(), 0u);
    // errno is cleared so that ECHILD surely comes from this call. With WNOHANG a child still
    // running would give 0 and an unreaped one its process id, so -1 with ECHILD means no child is
    // left.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    std::stringstream text;
    text << std::ifstream(written).rdbuf();
    EXPECT_EQ(text.str(), "one\ntwo words\n$(id)\n;rm\n");
    page->Release();
}

} // namespace
} // namespace osd_test
