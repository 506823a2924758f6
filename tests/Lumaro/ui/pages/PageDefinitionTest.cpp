/*
 * Checks how markup turns into a page: what parsing records at once, what waits for Load, and how
 * a page combines with its base pages, styles and script files. Most tests build a page from text,
 * load it and then inspect its actions, scripts, controls and layout tree, the tree as a compact
 * string such as "one two(inner)". Controls and groups do not exist before Load, so tests that
 * look at them must call it first. The last tests cover list splitting, query building and
 * downloads, the latter against local HTTP servers. Pages are released by hand.
 */
#include "Lumaro/ui/ListText.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/PageTestHelpers.h"
#include "common/ProductKeyValues.h"
#include "common/PropertyBag.h"
#include "common/TraceLog.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "support/TestHttpServer.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace osd_test {
namespace {

using PageDefinitionTest = PageFixture;

TEST_F(PageDefinitionTest, ParsingRecordsAttributesActionsScriptsAndKeepsControlsAndLayoutsForLater)
{
    // Load is not called here, so all that is seen comes from parsing alone. The second action
    // "go" replaces the first, "note" is no action, and neither the behavior without a scriptlang
    // nor the inline script is stored.
    Page* page = NewPage(L"<page focus-id='a' inherit='base'" + kTestNs
                         + L"><actions><action id='go' scriptlang='js'>first()</action>"
                           L"<action id='go' scriptlang='vb'>second()</action><note id='x'/>"
                           L"<action id='back' scriptlang='js'>back()</action></actions>"
                           L"<behavior scriptlang='javascript'>var x = 1;</behavior>"
                           L"<behavior>ignored()</behavior>"
                           L"<script scriptlang='javascript'>inline()</script>"
                           L"<controls><t:button id='a'/></controls><layout/><unknown/></page>");
    EXPECT_EQ(page->FocusId(), std::optional<std::wstring>(L"a"));
    EXPECT_EQ(page->Inherit(), std::optional<std::wstring>(L"base"));
    ASSERT_NE(page->FindAction(L"go"), nullptr);
    EXPECT_EQ(page->FindAction(L"go")->script, L"second()");
    EXPECT_EQ(page->FindAction(L"go")->language, L"vb");
    EXPECT_NE(page->FindAction(L"back"), nullptr);
    EXPECT_EQ(page->FindAction(L"x"), nullptr);
    ASSERT_EQ(page->Scripts().size(), 1u);
    EXPECT_EQ(page->Scripts()[0].text, L"var x = 1;\n");
    EXPECT_EQ(page->Scripts()[0].sourceName, L"/nowhere/test.page");
    // The two nodes kept back are the controls and layout elements; "unknown" is not among them.
    // The button they describe becomes an object only in Load, hence the count of 0.
    EXPECT_EQ(page->DeferredNodeCount(), 2u);
    EXPECT_EQ(page->ObjectCount(), 0u);
    page->Release();
}

TEST_F(PageDefinitionTest, ScriptTextsEndWithOneLineFeedAndCountTheirLines)
{
    // A closing line feed is kept and a missing one added, so "a\nb\r" is stored as "a\nb\r\n".
    // The line count equals the line feeds in the stored text: "a\n\n" has 2, and an empty script
    // still counts as one line.
    const struct {
        std::wstring text;
        std::wstring stored;
        LONG lines;
    } cases[] = {
        {L"", L"\n", 1},         {L"a", L"a\n", 1},           {L"a\n", L"a\n", 1},
        {L"a\r\n", L"a\r\n", 1}, {L"a\nb\r", L"a\nb\r\n", 2}, {L"a\n\n", L"a\n\n", 2},
    };
    Page* page = new Page(engine.get());
    for (const auto& row : cases)
        page->AddScript(row.text, L"s");
    ASSERT_EQ(page->Scripts().size(), std::size(cases));
    // Scripts keep the order in which they were added, which is what lets one index serve both
    // lists.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(page->Scripts()[i].text, cases[i].stored) << i;
        EXPECT_EQ(page->Scripts()[i].lineCount, cases[i].lines) << i;
    }
    page->Release();
}

TEST_F(PageDefinitionTest, AnIndentedCommentedPageFileLoadsAsItsOneLineForm)
{
    // Both texts describe the same page. The second adds an XML declaration, comments, a
    // processing instruction and white space between elements at several depths, and none of these
    // may turn into an action, a control or a layout entry.
    const std::wstring oneLine = L"<page focus-id='b'" + kTestNs
        + L"><actions><action id='x' scriptlang='js'>run()</action></actions>"
          L"<controls><t:button id='a'/><t:button id='b'/></controls>"
          L"<layout><group id='root' root='yes'><controlgroup id='cg'>"
          L"<control id='a'/><control id='b'/></controlgroup></group></layout></page>";
    const std::wstring indented = L"<?xml version='1.0'?>\n<!-- the menu -->\n<page focus-id='b'" + kTestNs
        + L">\n  <!-- what it does -->\n  <actions>\n    <!-- one action -->\n"
          L"    <action id='x' scriptlang='js'>run()</action>\n  </actions>\n"
          L"  <controls>\n    <t:button id='a'/>\n    <?note a processing instruction?>\n"
          L"    <t:button id='b'/>\n  </controls>\n  <layout>\n"
          L"    <group id='root' root='yes'>\n      <!-- the buttons -->\n"
          L"      <controlgroup id='cg'>\n        <control id='a'/>\n"
          L"        <control id='b'/>\n      </controlgroup>\n    </group>\n  </layout>\n"
          L"</page>\n";
    std::vector<std::wstring> shapes;
    for (const std::wstring& text : {oneLine, indented}) {
        Page* page = NewPage(text);
        ASSERT_EQ(page->Load(), S_OK);
        // Everything to be compared is folded into one string: focus id, action text, number of
        // objects, layout tree and length of the root's focus list. A page without a focus id
        // would show "-" there.
        std::wstring shape = page->FocusId().value_or(L"-") + L"|" + page->FindAction(L"x")->script + L"|"
            + std::to_wstring(page->ObjectCount()) + L"|";
        ASSERT_NE(page->RootLayoutGroup(), nullptr);
        shape += Tree(*page->RootLayoutGroup()) + L"|" + std::to_wstring(page->RootLayoutGroup()->FocusList().size());
        shapes.push_back(shape);
        page->Release();
    }
    // The first form is held against a literal, since two forms that went wrong in the same way
    // would still equal each other.
    EXPECT_EQ(shapes[0], L"b|run()|2|cg(a b)|1");
    EXPECT_EQ(shapes[1], shapes[0]);
}

TEST_F(PageDefinitionTest, LoadingFollowsTheInheritChain)
{
    // The bases are stored by name before any page is loaded, because Load looks them up through
    // the inherit attribute. "shared" exists in both, while the focus id and "onlytop" exist only
    // in "top", so each value tells which page it came from.
    ThemePage(L"top",
              L"<page focus-id='topfocus'" + kTestNs
                  + L"><actions><action id='shared' scriptlang='js'>top()</action>"
                    L"<action id='onlytop' scriptlang='js'>onlytop()</action></actions>"
                    L"<controls><t:button id='a' label='top'/><t:label id='t'/></controls>"
                    L"<layout><group id='root' root='yes'><group id='one'/><group id='two'/></group></layout>"
                    L"</page>");
    ThemePage(L"middle",
              L"<page inherit='top'" + kTestNs
                  + L"><actions><action id='shared' scriptlang='js'>middle()</action></actions>"
                    L"<controls><t:button id='a' label='middle'/></controls></page>");
    const struct {
        std::wstring text;
        std::wstring focus;
        std::wstring shared;
    } cases[] = {
        // Focus id and actions come from the nearest base that has them.
        {L"<page inherit='middle'/>", L"topfocus", L"middle()"},
        {L"<page inherit='middle' focus-id='own'><actions><action id='shared' scriptlang='js'>own()</action>"
         L"</actions></page>",
         L"own", L"own()"},
        // A missing base leaves no focus id and no inherited action.
        {L"<page inherit='missing'/>", L"-", L"-"},
    };
    for (const auto& row : cases) {
        Page* page = NewPage(row.text);
        EXPECT_EQ(page->Load(), S_OK);
        EXPECT_EQ(page->FocusId().value_or(L"-"), row.focus) << WideToUtf8(row.text);
        const PageAction* shared = page->FindAction(L"shared");
        // A null action is written as "-", the same mark as for a missing focus id, so the row
        // with the missing base needs no special case.
        EXPECT_EQ(shared ? shared->script : L"-", row.shared) << WideToUtf8(row.text);
        page->Release();
    }

    // A redeclared control (same id, type and namespace) is edited; another type adds.
    Page* page = NewPage(L"<page inherit='middle'" + kTestNs
                         + L"><controls><t:label id='a' label='other'/></controls>"
                           L"<layout><group id='two' before-id='one' after-id='one'/></layout></page>");
    ASSERT_EQ(page->Load(), S_OK);
    EXPECT_NE(page->FindAction(L"onlytop"), nullptr);
    // The three objects are the button "a", the label "t" from "top" and the label "a" that this
    // page adds. Two controls may share an id when their types differ, and the added label stands
    // at index 1, before "t".
    ASSERT_EQ(page->ObjectCount(), 3u);
    EXPECT_EQ(*page->ObjectAt(0).id, L"a");
    EXPECT_EQ(*page->ObjectAt(0).typeName, L"button");
    EXPECT_EQ(ControlOf(*page, 0)->Site()->Label(), L"middle");
    // "top" created the button and "middle" loaded its own attributes into the same one. The two
    // loads, together with the label "middle", show an edit in place rather than a second button.
    EXPECT_EQ(ControlOf(*page, 0)->Site()->loads, 2);
    EXPECT_EQ(*page->ObjectAt(1).typeName, L"label");
    EXPECT_EQ(ControlOf(*page, 1)->Site()->Label(), L"other");
    // The derived page's edit applies after the base's layout: "before-id" wins.
    EXPECT_EQ(Tree(*page->RootLayoutGroup()), L"two one");
    page->Release();
}

TEST_F(PageDefinitionTest, GroupEditsOnTheTree)
{
    // Tree leaves out the root itself and puts children in parentheses, so this base reads "one
    // two(inner) ov". Each row appends a second layout element, which is applied after this one.
    const std::wstring base = L"<layout><group id='root' root='yes'><group id='one'/><group id='two'>"
                              L"<group id='inner'/></group><overlay id='ov'/></group></layout>";
    // An existing group can be moved from any depth: "inner" leaves "two" to stand before "one".
    // An unknown target leaves the group where it was, and a delete without an id removes nothing.
    // Deleting the root leaves the page without one, shown as "-". Making "two" the root leaves
    // just its child "inner" to print, as the old root's other children are no longer below it.
    // The new group "c", which names no position, does not show up in the tree.
    const struct {
        std::wstring edit;
        std::wstring tree;
    } cases[] = {
        {L"", L"one two(inner) ov"},
        {L"<layout><group before-id='one' id='inner'/></layout>", L"inner one two ov"},
        {L"<layout><group id='one' after-id='two'/></layout>", L"two(inner) one ov"},
        {L"<layout><group id='one' after-id='nothing'/></layout>", L"one two(inner) ov"},
        {L"<layout><group id='two' delete='yes'/></layout>", L"one ov"},
        {L"<layout><group delete='true'/></layout>", L"one two(inner) ov"},
        {L"<layout><overlay id='ov' delete='yes'/></layout>", L"one two(inner)"},
        // "root" counts only on "group".
        {L"<layout><overlay id='ov' root='yes'/><controlgroup id='c' root='true'/></layout>", L"one two(inner) ov"},
        {L"<layout><group id='root' delete='yes'/></layout>", L"-"},
        {L"<layout><group id='two' root='yes'/></layout>", L"inner"},
    };
    for (const auto& row : cases) {
        Page* page = NewPage(L"<page>" + base + row.edit + L"</page>");
        EXPECT_EQ(page->Load(), S_OK);
        Group* root = page->RootLayoutGroup();
        EXPECT_EQ(root ? Tree(*root) : L"-", row.tree) << WideToUtf8(row.edit);
        page->Release();
    }
}

TEST_F(PageDefinitionTest, AGroupOfTheSameIdAndAnotherKindIsAnotherGroup)
{
    Page* page = NewPage(L"<page><layout><group id='root' root='yes'><group id='x'/><overlay id='x'/></group>"
                         L"</layout></page>");
    ASSERT_EQ(page->Load(), S_OK);
    Group* plain = page->FindGroup(L"x", true, false, false);
    Group* overlay = page->FindGroup(L"x", true, true, false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_NE(plain, overlay);
    // The last flag asks for yet another kind, of which there is no "x". The kind is part of the
    // lookup, so a matching id alone is not enough.
    EXPECT_EQ(page->FindGroup(L"x", true, false, true), nullptr);
    // A named group comes before a control of the same id.
    ComPtr<ILumaroControl> control;
    ASSERT_EQ(page->GetControl(L"x", &control), S_OK);
    ComPtr<ILumaroGroup> group;
    EXPECT_EQ(control->QueryInterface(ILumaroGroup::Iid, reinterpret_cast<void**>(&group)), S_OK);
    page->Release();
}

TEST_F(PageDefinitionTest, UncreatableControlIsLoggedAndSkippedAndThePageStillLoads)
{
    // The process id in the name gives each test process its own setting and log path, so runs
    // side by side do not read each other's lines.
    const std::wstring program = L"LumaroPageDefinitionLogTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    // Two elements cannot become controls: "broken" in the test namespace and "other" in a foreign
    // one. The button stands between them, so its presence shows that a failure does not end the
    // loop over the controls.
    Page* page = NewPage(L"<page" + kTestNs
                         + L"><controls><t:broken id='b1'/><t:button id='ok'/><other xmlns='urn:x' id='b2'/>"
                           L"</controls></page>");
    EXPECT_EQ(page->Load(), S_OK);
    EXPECT_EQ(page->ObjectCount(), 1u);
    ComPtr<IControlElement> ok;
    EXPECT_EQ(page->FindObject(L"ok", &ok), S_OK);
    EXPECT_NE(ok, nullptr);

    // Script candidates: the last is used even when missing, and its failure ends the parse.
    EXPECT_EQ(Parse(*page,
                    L"<page><script src='none.js' scriptlang='js'/><actions><action id='late'/></actions></page>",
                    Utf8ToWide(pageFolder.Path())),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The action comes after the failing script in the text, so parsing had ended before it could
    // be recorded.
    EXPECT_EQ(page->FindAction(L"late"), nullptr);
    // A script from a URL without a downloader counts as untrusted.
    EXPECT_EQ(Parse(*page, L"<page><script src='HTTP://127.0.0.1/x.js' scriptlang='js'/></page>"),
              MakeHResult(0x88880005));
    page->Release();
    // The log is closed before it is read back, so that the lines written so far are in the file.
    GetTraceLog().Close();
    std::stringstream text;
    text << std::ifstream(GetTraceLogPath(program)).rdbuf();
    // The message carries the id, the name as written with its prefix, and the namespace, which
    // together identify the element in the markup.
    EXPECT_NE(text.str().find("Control b1 t:broken (urn:lumaro-test:page) cannot be created"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("Control b2 other (urn:x) cannot be created"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Failed to open " + pageFolder.Path() + "none.js"), std::string::npos) << text.str();
    // The address is logged as it was written. Its upper-case scheme was still taken for a URL and
    // not looked for as a file in the page's folder.
    EXPECT_NE(text.str().find("Failed to open HTTP://127.0.0.1/x.js"), std::string::npos) << text.str();
}

TEST_F(PageDefinitionTest, ScriptFilesAreFoundInTheirCandidateFoldersInOrder)
{
    // Both folders hold "here.js" with different texts, so the stored text tells which one was
    // tried first. The other script lies only in the skin's folder and in another letter case, so
    // finding it needs both the second candidate and a match that ignores case.
    folder_test::TemporaryFolder skin;
    std::ofstream(pageFolder.Path() + "here.js") << "page();";
    std::ofstream(skin.Path() + "Fallback.JS") << "fallback();\n";
    std::ofstream(skin.Path() + "here.js") << "not used();";
    // The folder has to be set before Parse, because script files are read while parsing and not
    // in Load.
    engine->Resources().SetDefaultThemeFolder(Utf8ToWide(skin.Path()));
    Page* page = new Page(engine.get());
    EXPECT_EQ(Parse(*page,
                    L"<page><script src='here.js' scriptlang='js'/><script src='fallback.js' scriptlang='js'/></page>",
                    Utf8ToWide(pageFolder.Path())),
              S_OK);
    ASSERT_EQ(page->Scripts().size(), 2u);
    EXPECT_EQ(page->Scripts()[0].text, L"page();\n");
    EXPECT_EQ(page->Scripts()[0].sourceName, Utf8ToWide(pageFolder.Path() + "here.js"));
    EXPECT_EQ(page->Scripts()[1].text, L"fallback();\n");
    // The source name is the one found on disk, "Fallback.JS", not the spelling in the src
    // attribute.
    EXPECT_EQ(page->Scripts()[1].sourceName, Utf8ToWide(skin.Path() + "Fallback.JS"));
    page->Release();
}

TEST_F(PageDefinitionTest, StyleElementsFillOneThemeOfThePagesOwn)
{
    Page* page = NewPage(L"<page><style><pages><page class='first'/></pages></style>"
                         L"<style><pages><page class='second'/></pages></style></page>");
    // The style elements must not write into the fixture's theme, so the page gets a theme of its
    // own. Both classes are found in that one object, which shows that the second element adds to
    // it instead of replacing it.
    Theme* own = page->PageTheme();
    ASSERT_NE(own, &theme);
    EXPECT_TRUE(page->OwnsTheme());
    EXPECT_NE(own->FindPage(L"first"), nullptr);
    EXPECT_NE(own->FindPage(L"second"), nullptr);
    // The global theme has to stay free of the class, or one page's styles would reach the other
    // pages.
    EXPECT_EQ(engine->Resources().GlobalTheme().FindPage(L"first"), nullptr);
    page->Release();
}

TEST_F(PageDefinitionTest, CloneCopiesActionsObjectsScriptsAndDeferredNodesButNotGroups)
{
    Page* source = NewPage(L"<page focus-id='a'" + kTestNs
                           + L"><actions><action id='x' scriptlang='js'>x()</action></actions>"
                             L"<behavior scriptlang='js'>b()</behavior><controls><t:button id='a'/></controls>"
                             L"<layout><group id='root' root='yes'/></layout></page>");
    // The source is loaded first so that it has a control and a root group; without them the
    // checks on the copy could not tell what Clone copies from what was never there.
    ASSERT_EQ(source->Load(), S_OK);
    ASSERT_NE(source->RootLayoutGroup(), nullptr);
    Page* copy = nullptr;
    ASSERT_EQ(source->Clone(&copy, true), S_OK);
    EXPECT_EQ(copy->FocusId(), source->FocusId());
    EXPECT_NE(copy->FindAction(L"x"), nullptr);
    ASSERT_EQ(copy->ObjectCount(), 1u);
    EXPECT_TRUE(ControlOf(*copy, 0)->cloned);
    // The copy has control objects of its own, so later changes to one page's controls do not
    // touch the other's.
    EXPECT_NE(ControlOf(*copy, 0), ControlOf(*source, 0));
    EXPECT_EQ(copy->Scripts().size(), 1u);
    // Both the controls and the layout node travel along, and the copy does not count as loaded.
    // It has no groups until its own Load builds them from the layout node.
    EXPECT_EQ(copy->DeferredNodeCount(), 2u);
    EXPECT_EQ(copy->RootLayoutGroup(), nullptr);
    EXPECT_EQ(copy->FindGroup(L"root", false, false, false), nullptr);
    EXPECT_FALSE(copy->IsLoaded());
    // Clone hands out a separate reference, so the copy and the source each need their own
    // Release.
    copy->Release();
    source->Release();
}

TEST_F(PageDefinitionTest, MarginControlsMoveByTheirOffsetsButNeverBelowZero)
{
    Page* page = NewPage(L"<page" + kTestNs
                         + L"><controls><t:m id='leftmargin'/><t:m id='rightmargin'/><t:m id='topmargin'/>"
                           L"<t:m id='bottommargin'/></controls></page>");
    ASSERT_EQ(page->Load(), S_OK);
    // The second offset, 7, reaches the right margin unchanged, while the negative offsets -5 and
    // -1 end at 0 instead of giving a position below zero.
    EXPECT_EQ(page->PlaceMarginControls(-5, 7, 0, -1), S_OK);
    std::vector<LONG> placed;
    for (const wchar_t* id : {L"leftmargin", L"rightmargin", L"topmargin", L"bottommargin"}) {
        ComPtr<IControlElement> control;
        page->FindObject(id, &control);
        ASSERT_NE(control, nullptr);
        // Every recorded value is collected, not just the last one, so a control placed twice
        // would make the list too long and fail the comparison.
        for (LONG value : static_cast<PageTestControl*>(control.Get())->Site()->placed)
            placed.push_back(value);
    }
    EXPECT_EQ(placed, (std::vector<LONG>{0, 7, 0, 0}));
    page->Release();
}

TEST_F(PageDefinitionTest, BuddyControlsAreTheListedControlsAnsweringTheBuddyInterface)
{
    Page* page = NewPage(L"<page" + kTestNs
                         + L"><controls><t:button id='a'/><t:button id='b'/></controls>"
                           L"<layout><group id='g' root='yes'/></layout></page>");
    ASSERT_EQ(page->Load(), S_OK);
    LONG count = 0;
    IBuddyControl** buddies = nullptr;
    // Blanks around the names are trimmed, and the empty piece and the unknown id are passed over.
    // "g" exists but is a group, which does not answer the buddy interface, so "a" and "b" remain.
    ASSERT_EQ(page->GetBuddyControls(L" a , missing,,g, b", &count, &buddies), S_OK);
    ASSERT_EQ(count, 2);
    // The caller owns both the references and the array. The pointers must be released first,
    // since they can no longer be reached once the array is freed.
    for (LONG i = 0; i < count; ++i)
        buddies[i]->Release();
    CoTaskMemFree(buddies);
    page->Release();
}

TEST(PageText, ListsDropBlankPiecesAndTrimTheOthers)
{
    // Spaces, tabs and line feeds count as blanks, but a carriage return does not, so "\r"
    // survives as a piece. Each function knows only its own separator: "x;y , z" gives "x;y" and
    // "z" by commas, but "x" and "y , z" by semicolons.
    const struct {
        std::wstring text;
        std::vector<std::wstring> commas;
        std::vector<std::wstring> semicolons;
    } cases[] = {
        {L"", {}, {}},
        {L" a ,\tb\n, ,", {L"a", L"b"}, {L"a ,\tb\n, ,"}},
        {L"x;y , z", {L"x;y", L"z"}, {L"x", L"y , z"}},
        {L"\r,a", {L"\r", L"a"}, {L"\r,a"}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(SplitCommaList(row.text), row.commas) << WideToUtf8(row.text);
        EXPECT_EQ(SplitSemicolonList(row.text), row.semicolons) << WideToUtf8(row.text);
    }
    // Only the outer blanks go; the space between the two words has to stay.
    std::wstring text = L" \t kept text \n";
    EXPECT_EQ(TrimBlanks(text), L"kept text");
}

TEST_F(PageDefinitionTest, TheQueryTextJoinsTheBagsNamedPropertiesEscaped)
{
    ComPtr<ILumaroPropertyBag> bag;
    ASSERT_EQ(PropertyBag::CreateInstance(&bag), S_OK);
    bag->AddProperty(Bstr(L"a b").Get(), Variant(L"\u00C3&="));
    bag->AddProperty(Bstr(L"").Get(), Variant(L"unnamed"));
    bag->AddProperty(Bstr(L"n").Get(), Variant(LONG(5)));
    PageDownloader downloader(*engine, bag.Get());
    std::string query;
    EXPECT_EQ(downloader.BuildQuery(query), S_OK);
    // Names and values are percent-encoded as UTF-8: U+00C3 becomes %C3%83, "&" becomes %26 and
    // "=" becomes %3D, so none of them can be mistaken for a separator. The value "unnamed" does
    // not appear, and no stray "&" is left in its place. The number 5 is written as decimal text.
    EXPECT_EQ(query, "a%20b=%C3%83%26%3D&n=5");
}

TEST_F(PageDefinitionTest, RemoteFilesComeOnlyFromTrustedHostsWithTheNavigationsQuery)
{
    // The engine is made anew with this mode because the downloader reports it to the server; it
    // is the "VMR9" expected in the LumaroOSM header below.
    MakeEngine(osmVMR9);
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    test_support::HttpReply script = test_support::HttpReply::Ok("remote();", "text/javascript");
    // The prefix keeps this repeating reply to the script's address, so that the request for the
    // page gets the reply added after it.
    script.pathPrefix = "/s.js";
    script.repeat = true;
    server.Add(script);
    server.Add(test_support::HttpReply::Ok("<page/>", "text/xml"));
    engine->SetTrustedHosts({L"127.0.0.1"});
    ComPtr<ILumaroPropertyBag> bag;
    ASSERT_EQ(PropertyBag::CreateInstance(&bag), S_OK);
    bag->AddProperty(Bstr(L"q").Get(), Variant(L"a b"));
    PageDownloader downloader(*engine, bag.Get());
    downloader.language = L"Deutsch";

    Page* page = new Page(engine.get());
    const std::wstring scriptUrl = Utf8ToWide(server.Url("/s.js"));
    EXPECT_EQ(page->LoadScriptSource(scriptUrl, &downloader), S_OK);
    ASSERT_EQ(page->Scripts().size(), 1u);
    EXPECT_EQ(page->Scripts()[0].text, L"remote();\n");
    // A downloaded script is named after its URL, where one read from disk is named after its
    // path.
    EXPECT_EQ(page->Scripts()[0].sourceName, scriptUrl);

    ComPtr<IStream> stream;
    EXPECT_EQ(downloader.Request(Utf8ToWide(server.Url("/p.page")).c_str(), true, &stream), S_OK);
    // The list is indexed only once both requests are recorded. The script was asked for first, so
    // index 1 is the page request, whose query travels in the body and not in the address.
    ASSERT_TRUE(server.WaitForRequests(2));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[1].body, "q=a%20b");
    const auto& headers = requests[1].headerLines;
    EXPECT_NE(std::find(headers.begin(), headers.end(), "LumaroLanguage: Deutsch"), headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(), "LumaroOSM: VMR9"), headers.end());

    // An untrusted host, one hidden behind user information, and a failed download.
    const struct {
        std::wstring url;
        HRESULT result;
    } refused[] = {
        {L"http://127.0.0.1@example.invalid/s.js", MakeHResult(0x88880005)},
        {Utf8ToWide(server.Url("/missing.js")), MakeHResult(0x88880006)},
    };
    for (const auto& row : refused)
        EXPECT_EQ(page->LoadScriptSource(row.url, &downloader), row.result) << WideToUtf8(row.url);
    // The server has not moved, yet its address is now refused: hosts are compared as written, so
    // trusting "localhost" does not cover 127.0.0.1.
    engine->SetTrustedHosts({L"localhost"});
    EXPECT_EQ(page->LoadScriptSource(scriptUrl, &downloader), MakeHResult(0x88880005));
    // The three requests are the script, the page and the missing file. Refused hosts are turned
    // away before anything is sent, so they add nothing here, and no failed attempt leaves a
    // script behind.
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(page->Scripts().size(), 1u);
    page->Release();
}

TEST_F(PageDefinitionTest, ARemoteFileFollowsRedirectsOnlyToTrustedHosts)
{
    MakeEngine(osmVMR9);
    // The first server only sends redirects and the second holds the script, so the second one's
    // request count shows whether a redirect was followed.
    test_support::TestHttpServer first;
    test_support::TestHttpServer second;
    ASSERT_NE(first.Port(), 0);
    ASSERT_NE(second.Port(), 0);
    test_support::HttpReply script = test_support::HttpReply::Ok("moved();", "text/javascript");
    script.repeat = true;
    second.Add(script);
    // The entry names a host without a port, so it covers both servers although they listen on
    // different ports.
    engine->SetTrustedHosts({L"127.0.0.1"});
    PageDownloader downloader(*engine, nullptr);
    const std::string port = ":" + std::to_string(second.Port());
    const struct {
        std::string target;
        HRESULT result;
        // This is the total the second server has seen so far, not the count for one row. The
        // accepted target therefore comes last, giving 0, 0 and 1.
        std::size_t reached;
    } rows[] = {
        // The same server under a host name that is not trusted is never asked.
        {"http://localhost" + port + "/s.js", MakeHResult(0x88880006), 0},
        {"http://127.0.0.1@localhost" + port + "/s.js", MakeHResult(0x88880006), 0},
        {"http://127.0.0.1" + port + "/s.js", S_OK, 1},
    };
    Page* page = new Page(engine.get());
    for (const auto& row : rows) {
        // A redirect reply is not set to repeat, so each row adds its own just before asking.
        first.Add(test_support::HttpReply::Redirect(row.target));
        // A refused redirect comes back as a failed download, 0x88880006, and not as an untrusted
        // host, 0x88880005, because the address first asked for was itself trusted.
        EXPECT_EQ(page->LoadScriptSource(Utf8ToWide(first.Url("/moved.js")), &downloader), row.result) << row.target;
        EXPECT_EQ(second.Requests().size(), row.reached) << row.target;
    }
    // Only the row that was followed to its end may store a script; the two refused ones leave
    // nothing.
    ASSERT_EQ(page->Scripts().size(), 1u);
    EXPECT_EQ(page->Scripts()[0].text, L"moved();\n");
    page->Release();
}

} // namespace
} // namespace osd_test
