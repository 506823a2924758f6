/*
 * Checks pages, the page table and page sounds without a real script engine, using recorded
 * scripts and a fake root group in place of real ones. The first tests follow a message, event or
 * key through a page: the script is asked first, then the root group, and the script call depth
 * must return to zero. Later ones load page files in layers, read parse errors back from the trace
 * log, and fetch sounds from two local HTTP servers to see which hosts are asked at all.
 */
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "support/TestHttpServer.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace osd_test {
namespace {

// A root group that records the commands and keys it gets and answers as told.
class FakeGroup final : public ComObject<IControlInput> {
public:
    HRESULT GetInputRect(LONG*, LONG*, LONG*, LONG*) override { return S_FALSE; }
    // Keeps the direction alone and accepts the activation whatever the answer field says, so a
    // group told to refuse keys can still be given the focus.
    HRESULT Activate(LONG direction, LONG, LONG) override
    {
        activations.push_back(direction);
        return S_OK;
    }
    HRESULT GetCenter(LONG*, LONG*) override { return S_FALSE; }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG vmsg) override
    {
        commands.push_back(vmsg);
        return answer;
    }
    HRESULT OnKey(LONG key) override
    {
        keys.push_back(key);
        return answer;
    }
    HRESULT Select(LONG, LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerDown(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerUp(LONG, LONG) override { return S_FALSE; }
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }

    // Returned by OnCommand and OnKey: S_OK means taken, S_FALSE leaves the input to the page.
    HRESULT answer = S_OK;
    std::vector<LONG> commands;
    std::vector<LONG> keys;
    std::vector<LONG> activations;
};

class PageTest : public EngineTest {
protected:
    // The name is set before the script page is made, because the tests find a page's recorded
    // script and actions under that name. The caller must release the page.
    Page* MakePage(const wchar_t* name)
    {
        Page* page = new Page(engine.get());
        page->SetName(name);
        page->CreateScriptPage();
        return page;
    }
};

// The group is asked just when the script left the message alone and controls aren't skipped. The
// message counts as handled if the script took it or the asked group returned S_OK: in the second
// row the group is asked but returns S_FALSE, so nobody handled it.
TEST_F(PageTest, OnMessageReachesTheRootGroupOnlyWhenTheScriptLeftItAndControlsAreNotSkipped)
{
    const struct {
        bool scriptHandles;
        bool skipControls;
        HRESULT groupAnswer;
        bool groupAsked;
        bool handled;
    } cases[] = {
        {false, false, S_OK, true, true},  {false, false, S_FALSE, true, false}, {true, false, S_OK, false, true},
        {false, true, S_OK, false, false}, {true, true, S_OK, false, true},
    };
    for (const auto& row : cases) {
        Page* page = MakePage(L"p");
        ComPtr<FakeGroup> group = MakeComObject<FakeGroup>();
        group->answer = row.groupAnswer;
        page->SetRootGroup(group.Get());
        // Set anew for each row, since the script recorded under "p" belongs to the page made in
        // that row.
        scripts["p"]->handles = row.scriptHandles;
        VARIANT_BOOL handled = VARIANT_FALSE;
        EXPECT_EQ(page->CallOnMessage(7, row.skipControls, &handled), S_OK);
        EXPECT_EQ(!group->commands.empty(), row.groupAsked);
        EXPECT_EQ(handled != VARIANT_FALSE, row.handled);
        page->Release();
    }
}

TEST_F(PageTest, WrappersRaiseTheDepthForTheCallOnly)
{
    Page* page = MakePage(L"p");
    std::vector<LONG> depths;
    // Runs inside each handler, so it sees the depth during the call: 1 for each of the three
    // wrappers. A wrapper that forgot to lower it again would make the next one record 2.
    actions["p"] = [&](const std::string&) { depths.push_back(engine->Waits().ScriptCallDepth()); };
    page->CallInitPage(Variant(), Variant(), nullptr);
    page->CallCompact();
    page->FireEvent(L"player.stop");
    EXPECT_EQ(depths, (std::vector<LONG>{1, 1, 1}));
    EXPECT_EQ(engine->Waits().ScriptCallDepth(), 0);
    EXPECT_EQ(log.back(), "p OnEvent player.stop");
    page->Release();
}

// The script gives up the test's only reference in the middle of the call. The wrapper must hold
// one of its own until it has finished, because it still uses the page after the script returns.
// For the same reason there is no Release at the end, which would be one too many.
TEST_F(PageTest, APageReleasedByItsOwnScriptIsFreedByTheWrapper)
{
    Page* page = MakePage(L"self");
    ComPtr<FakeGroup> group = MakeComObject<FakeGroup>();
    page->SetRootGroup(group.Get());
    actions["self"] = [&](const std::string& handler) {
        if (handler == "OnMessage")
            page->Release();
    };
    VARIANT_BOOL handled = VARIANT_FALSE;
    EXPECT_EQ(page->CallOnMessage(3, false, &handled), S_OK);
    EXPECT_EQ(engine->Waits().ScriptCallDepth(), 0);
    EXPECT_EQ(log.back(), "self OnMessage 3");
}

// Without a root group no key is taken. Once there is a group that refuses the key, Tab (9)
// activates the group again and counts as handled, while 13 is refused without another activation.
TEST_F(PageTest, HandleKeyStartsTheFocusAgainWhenTabLeavesTheGroup)
{
    Page* page = MakePage(L"p");
    EXPECT_EQ(page->HandleKey(9), S_FALSE);
    ComPtr<FakeGroup> group = MakeComObject<FakeGroup>();
    page->SetRootGroup(group.Get());
    group->answer = S_FALSE;
    EXPECT_EQ(page->HandleKey(9), S_OK);
    EXPECT_EQ(group->activations, (std::vector<LONG>{5}));
    EXPECT_EQ(page->HandleKey(13), S_FALSE);
    EXPECT_EQ(group->activations.size(), 1u);
    page->Release();
}

// The files of an entry are parsed in order into one page, and a later attribute replaces an
// earlier one. The second file sets just focus-id, so that becomes "second" while inherit keeps
// "root" from the first. The rest checks what a file that doesn't parse leaves behind.
TEST_F(PageTest, ParsingKeepsTheLastFocusIdAndInherit)
{
    const std::string base = pageFolder.Path() + "base.page";
    const std::string mod = pageFolder.Path() + "mod.page";
    std::ofstream(base) << "<page focus-id=\"first\" inherit=\"root\"/>";
    std::ofstream(mod) << "<page focus-id=\"second\"/>";
    engine->Pages().InsertPageEntry(PageTableEntry{L"layered", {Utf8ToWide(base), Utf8ToWide(mod)}});
    Page* page = nullptr;
    ASSERT_EQ(engine->Pages().LoadPage(L"layered", Variant(), Variant(), nullptr, nullptr, &page), S_OK);
    EXPECT_EQ(page->FocusId(), std::optional<std::wstring>(L"second"));
    EXPECT_EQ(page->Inherit(), std::optional<std::wstring>(L"root"));
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_TRUE(page->IsLocal());
    page->Release();

    const std::wstring program = L"LumaroPageLogTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    std::ofstream(pageFolder.Path() + "broken.page") << "<page>\n  <unclosed>\n</page>\n";
    engine->Pages().InsertPageEntry(PageTableEntry{L"broken", {Utf8ToWide(pageFolder.Path() + "broken.page")}});
    EXPECT_EQ(engine->Pages().LoadPage(L"broken", Variant(), Variant(), nullptr, nullptr, &page), E_FAIL);
    // The variable still held the pointer released above, so a null here shows that a failed load
    // clears its output.
    EXPECT_EQ(page, nullptr);
    GetTraceLog().Close();
    std::stringstream text;
    text << std::ifstream(GetTraceLogPath(program)).rdbuf();
    EXPECT_NE(text.str().find("line number 3\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("</page>\r\n"), std::string::npos) << text.str();
    EXPECT_EQ(engine->Pages().LoadPage(L"nowhere", Variant(), Variant(), nullptr, nullptr, &page), E_FAIL);
}

// A second insert under the same name returns the existing entry and ignores the new files. Names
// are case-sensitive, so "X" doesn't find "x".
TEST_F(PageTest, ThePageTableKeepsTheFirstEntryOfAName)
{
    const PageTableEntry* first = engine->Pages().InsertPageEntry(PageTableEntry{L"x", {L"/one"}});
    const PageTableEntry* again = engine->Pages().InsertPageEntry(PageTableEntry{L"x", {L"/two"}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again->files, std::vector<std::wstring>{L"/one"});
    EXPECT_EQ(engine->Pages().FindPageEntry(L"X"), nullptr);
}

TEST_F(PageTest, PendingSoundsLoadOnceAndBadNamesFail)
{
    SoundResource& missing = engine->Resources().AddSound(Utf8ToWide(pageFolder.Path() + "none.wav"));
    SoundResource& remote = engine->Resources().AddSound(L"http://untrusted.example/click.wav");
    engine->Resources().LoadPendingSounds();
    // Loaded means that the attempt is over, not that there is sound: a missing file and an
    // address with no downloader are both marked, so they aren't tried again.
    EXPECT_TRUE(missing.loaded);
    EXPECT_TRUE(remote.loaded);
    EXPECT_EQ(remote.sound.SampleBytes(), 0u);
    SoundResource empty;
    // A sound without a name is the one that fails, and it stays unmarked.
    EXPECT_EQ(empty.Load(SoundLoadContext{engine.get(), nullptr}), E_FAIL);
    EXPECT_FALSE(empty.loaded);
    EXPECT_EQ(missing.Load(SoundLoadContext{engine.get(), nullptr}), S_OK);
}

TEST_F(PageTest, ARemotePagesSoundsComeThroughItsDownloaderOnlyFromTrustedHosts)
{
    using test_support::HttpReply;
    test_support::TestHttpServer server;
    test_support::TestHttpServer elsewhere;
    ASSERT_NE(server.Port(), 0);
    ASSERT_NE(elsewhere.Port(), 0);
    // The page's root group names its select sound beside the page.
    HttpReply page = HttpReply::Ok(
        "<page><layout><group id='root' root='yes' select-sound='click.wav'/></layout></page>", "text/xml");
    page.pathPrefix = "/remote.page";
    server.Add(page);
    HttpReply wave = HttpReply::Ok(SilentWaveBytes(), "audio/wav");
    wave.pathPrefix = "/sounds/";
    // Sounds are asked for several times, so this reply has to outlast its first use.
    wave.repeat = true;
    server.Add(wave);
    elsewhere.Add(wave);
    HttpReply notWave = HttpReply::Ok("<html>Not a sound</html>", "text/html");
    notWave.pathPrefix = "/page.wav";
    server.Add(notWave);
    const std::string elsewherePort = ":" + std::to_string(elsewhere.Port());
    HttpReply away = HttpReply::Redirect("http://localhost" + elsewherePort + "/sounds/away.wav");
    away.pathPrefix = "/away.wav";
    server.Add(away);
    HttpReply near = HttpReply::Redirect("http://127.0.0.1" + elsewherePort + "/sounds/near.wav");
    near.pathPrefix = "/near.wav";
    server.Add(near);
    engine->SetTrustedHosts({L"127.0.0.1"});

    Page* loaded = nullptr;
    ASSERT_EQ(engine->Pages().LoadPage(Utf8ToWide(server.Url("/remote.page")), Variant(), Variant(), nullptr, nullptr,
                                       &loaded),
              S_OK);
    ASSERT_EQ(loaded->Sounds().size(), 1u);
    const SoundResource& click = *loaded->Sounds()[0];
    // The bare name in the page text has become an address under /sounds/ on the server the page
    // came from.
    EXPECT_EQ(click.name, Utf8ToWide(server.Url("/sounds/click.wav")));
    EXPECT_TRUE(click.loaded);
    EXPECT_EQ(click.sound.SampleBytes(), 1600u);
    loaded->Release();

    // Each address is loaded through a downloader as a remote page's sounds are.
    PageCreateJob stopped;
    // Stands for a page whose creation was cancelled, which must stop its sounds before a request
    // is sent.
    stopped.cancelled = true;
    // A refused host and a missing file give S_OK with no samples, so the page goes on in silence.
    // Content that isn't a wave gives E_FAIL, a cancelled job E_ABORT, and just the permitted
    // redirect brings the 1600 bytes.
    const struct {
        std::string url;
        PageCreateJob* job;
        HRESULT result;
        DWORD sampleBytes;
    } rows[] = {
        // The same server under a host name that is not trusted is never asked.
        {"http://localhost:" + std::to_string(server.Port()) + "/sounds/other.wav", nullptr, S_OK, 0},
        {server.Url("/away.wav"), nullptr, S_OK, 0},
        {server.Url("/missing.wav"), nullptr, S_OK, 0},
        {server.Url("/page.wav"), nullptr, E_FAIL, 0},
        {server.Url("/sounds/stopped.wav"), &stopped, E_ABORT, 0},
        {server.Url("/near.wav"), nullptr, S_OK, 1600},
    };
    for (const auto& row : rows) {
        PageDownloader downloader(*engine, nullptr, row.job);
        SoundResource sound;
        sound.name = Utf8ToWide(row.url);
        EXPECT_EQ(sound.Load(SoundLoadContext{engine.get(), &downloader}), row.result) << row.url;
        EXPECT_EQ(sound.sound.SampleBytes(), row.sampleBytes) << row.url;
    }
    std::vector<std::string> asked;
    for (const auto& request : server.Requests())
        asked.push_back(request.Target());
    // The list shows what was never requested: neither other.wav, whose host was refused, nor
    // stopped.wav of the cancelled job. The page address carries its two empty parameters.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"/remote.page?param1=&param2=", "/sounds/click.wav", "/away.wav",
                                        "/missing.wav", "/page.wav", "/near.wav"}));
    // One request means that the redirect to localhost wasn't followed, since away.wav would have
    // been served here as well.
    ASSERT_EQ(elsewhere.Requests().size(), 1u);
    EXPECT_EQ(elsewhere.Requests()[0].Target(), "/sounds/near.wav");
}

} // namespace
} // namespace osd_test
