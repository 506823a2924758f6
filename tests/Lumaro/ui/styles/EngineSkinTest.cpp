/*
 * Runs an engine against plug-ins, style files and page addresses on disk, and checks both what it
 * accepts and what it leaves unchanged after a failure. The fixture loads the extensions before
 * each test body, because style files can create only the controls and effects that a loaded
 * plug-in provides. Tests write a file into the skin folder, load it through a resolver for that
 * folder and then look the result up in the engine's global theme. Loads within one test add to
 * that same theme, so their order matters.
 */
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/plugins/ExtensionList.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "Lumaro/ui/skin/Theme.h"
#include "platform/com/Stream.h"
#include "platform/text/Utf.h"
#include "plugin/TestEffects.h"
#include "plugin/TestExtensions.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// An engine whose plug-in root holds the test plug-in in "Controls" and "Effects" (with a
// shared object that is no plug-in and a text file named ".so" before it) and whose
// program folder has a mod with the plug-in as its data provider.
class EngineSkinTest : public osd_test::EngineTest {
protected:
    void SetUp() override
    {
        // The engine used below belongs to the base fixture, so the base has to be set up first.
        EngineTest::SetUp();
        for (const char* folder : {"Controls", "Effects", "DataProviders"})
            fs::create_directories(root.Path() + "/" + folder);
        // The prefixes put the two unusable files ahead of the plug-in by name. A loader that gave
        // up at the first of them would leave the controls of c-controls.so unknown to the tests.
        fs::copy_file(LUMARO_TEST_NOT_PLUGIN, root.Path() + "/Controls/a-not-plugin.so");
        std::ofstream(root.Path() + "/Controls/b-text.so") << "not a shared object\n";
        fs::copy_file(LUMARO_TEST_PLUGIN, root.Path() + "/Controls/c-controls.so");
        fs::copy_file(LUMARO_TEST_PLUGIN, root.Path() + "/Effects/effects.so");
        fs::create_directories(program.Path() + "/mods/extra");
        fs::copy_file(LUMARO_TEST_PLUGIN, program.Path() + "/mods/extra/provider.so");
        // S_OK is required although two files in "Controls" cannot be loaded. A fatal failure here
        // keeps the test body from running.
        ASSERT_EQ(engine->Plugins().LoadExtensions(Utf8ToWide(root.Path() + "/"), Utf8ToWide(program.Path() + "/")),
                  S_OK);
    }

    // Writes a file of the skin folder.
    std::wstring Write(const std::string& name, const std::string& text)
    {
        const std::string path = skin.Path() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the caller gets the path.
        std::ofstream(path) << text;
        return Utf8ToWide(path);
    }

    HRESULT LoadStyle(const std::wstring& path)
    {
        // The resolver is always for the skin folder, whatever path is loaded, and the ComPtr
        // keeps it alive during the load.
        ComPtr<ResourceResolver> resolver = engine->Resources().GetResourceResolver(Utf8ToWide(skin.Path()));
        return engine->Resources().LoadStyleFile(path, resolver.Get(), nullptr);
    }

    test_support::TemporaryFolder root;
    test_support::TemporaryFolder program;
    test_support::TemporaryFolder skin;
};

TEST_F(EngineSkinTest, ControlsGetASiteOfTheEngineAndPage)
{
    // The test holds its own reference to the page and gives it back in the last line, after the
    // control is detached.
    Page* page = new Page(engine.get());
    ComPtr<IControlElement> control;
    ASSERT_EQ(engine->Plugins().CreateControl(L"plain", kTestControlsNamespace, page, &control), S_OK);
    ComPtr<IControlSite> site;
    ASSERT_EQ(control->GetSite(&site), S_OK);
    // The cast is not checked at run time; it relies on the engine giving controls its own
    // ControlSite.
    auto* own = static_cast<ControlSite*>(site.Get());
    EXPECT_EQ(own->Engine(), engine.get());
    EXPECT_EQ(own->GetPage(), page);
    control->Detach();
    EXPECT_EQ(engine->Plugins().CreateControl(L"unknown", kTestControlsNamespace, page, &control), E_FAIL);
    // This variable held the "plain" control until the failed call, so null shows that no earlier
    // pointer survives in it.
    EXPECT_EQ(control, nullptr);
    page->Release();
}

TEST_F(EngineSkinTest, AModsDataProviderIsCollected)
{
    // Exactly one is expected: the copies in "Controls" and "Effects" add no named object, and the
    // "DataProviders" folder is empty.
    ASSERT_EQ(engine->Plugins().NamedObjects().size(), 1u);
    EXPECT_FALSE(engine->Plugins().NamedObjects()[0].name.empty());
    EXPECT_NE(engine->Plugins().NamedObjects()[0].object, nullptr);
    EXPECT_NE(engine->Plugins().NamedObjects()[0].library, GUID{});
}

TEST_F(EngineSkinTest, StyleFilesDefineControlClassesEffectsAndPages)
{
    const std::wstring first = Write("first.style",
                                     "<style xmlns:t='urn:lumaro-test:controls' xmlns:e='urn:lumaro-test:effects'>\n"
                                     "  <controls>\n"
                                     "    <t:typed class='box' integer='5' text='one'/>\n"
                                     "    <t:missing class='ghost'/>\n"
                                     "    <t:plain/>\n"
                                     "    <!-- a skin's note between two classes -->\n"
                                     "    <t:plain class='flat'/>\n"
                                     "  </controls>\n"
                                     "  <effects>\n"
                                     "    <e:timed id='fade' duration='250'/>\n"
                                     "    <effect id='both' effect='fade;fade'/>\n"
                                     "  </effects>\n"
                                     "  <pages>\n"
                                     "    <page class='menu' focus-id='first'/>\n"
                                     "  </pages>\n"
                                     "</style>\n");
    // The load succeeds although one class names a control the plug-in lacks and another control
    // has no class name: such entries are skipped and the rest is read. The effect "both" refers
    // to "fade" by id, and "fade" stands before it.
    ASSERT_EQ(LoadStyle(first), S_OK);
    Theme& theme = engine->Resources().GlobalTheme();
    PageObjectEntry* box = theme.FindControlClass(L"box", L"typed", kTestControlsNamespace);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->object, nullptr);
    EXPECT_NE(theme.FindControlClass(L"flat", L"plain", kTestControlsNamespace), nullptr);
    EXPECT_EQ(theme.FindControlClass(L"ghost", L"missing", kTestControlsNamespace), nullptr);
    ComPtr<IEffect> fade;
    ASSERT_EQ(theme.FindEffect(L"fade", &fade), S_OK);
    ComPtr<IEffect> both;
    EXPECT_EQ(theme.FindEffect(L"both", &both), S_OK);
    ASSERT_NE(theme.FindPage(L"menu"), nullptr);
    EXPECT_EQ(theme.FindPage(L"menu")->FocusId(), std::optional<std::wstring>(L"first"));
    // The styles went into the global theme, and the load leaves no current theme set behind it.
    EXPECT_EQ(engine->Resources().CurrentTheme(), nullptr);

    // A later file reloads only what it states into the same prototype.
    const std::wstring second = Write("second.style",
                                      "<style xmlns:t='urn:lumaro-test:controls'><controls>"
                                      "<t:typed class='box' text='two'/></controls></style>");
    ASSERT_EQ(LoadStyle(second), S_OK);
    // The entry has the same address as before, so pointers taken before the second load still
    // lead to the class.
    EXPECT_EQ(theme.FindControlClass(L"box", L"typed", kTestControlsNamespace), box);
}

TEST_F(EngineSkinTest, TheEnginesHostLoadsAnEffectsParameters)
{
    ComPtr<IUnknown> made;
    ASSERT_EQ(engine->Plugins().CreateEffectObject(L"timed", L"urn:lumaro-test:effects", &made), S_OK);
    ComPtr<IEffect> effect;
    ASSERT_EQ(made->QueryInterface(IEffect::Iid, reinterpret_cast<void**>(&effect)), S_OK);
    const std::wstring path = Write("effect.xml", "<timed duration='40' offset='3'/>");
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(CreateDomDocument(&document), S_OK);
    // By the DOM's contract a document that cannot be parsed gives S_FALSE, which is no error
    // code, so the result is compared with S_OK exactly.
    ASSERT_EQ(document->load(Variant(path.c_str()), &loaded), S_OK);
    ComPtr<IXMLDOMElement> element;
    document->get_documentElement(&element);
    EXPECT_EQ(effect->LoadParameters(element.Get(), nullptr, nullptr), S_OK);
    // The name is known but the namespace is not, and both must match.
    EXPECT_EQ(engine->Plugins().CreateEffectObject(L"timed", L"urn:other", &made), E_FAIL);
}

TEST_F(EngineSkinTest, BrokenStyleFilesKeepWhatCameBefore)
{
    const std::wstring pageless = Write("pageless.style",
                                        "<style><fonts><font name='kept'/></fonts>"
                                        "<pages><page/></pages><fonts><font name='never'/></fonts></style>");
    // Sections are read in order and nothing is rolled back. The page without a class stops the
    // load, so the font before it stays and the one after it is never reached.
    EXPECT_EQ(LoadStyle(pageless), E_UNEXPECTED);
    EXPECT_NE(engine->Resources().GlobalTheme().FindFont(L"kept"), nullptr);
    EXPECT_EQ(engine->Resources().GlobalTheme().FindFont(L"never"), nullptr);
    EXPECT_TRUE(FAILED(LoadStyle(Utf8ToWide(skin.Path() + "/absent.style"))));
    // A document whose root is no style changes nothing.
    EXPECT_EQ(LoadStyle(Write("other.style", "<page><fonts><font name='other'/></fonts></page>")), S_OK);
    EXPECT_EQ(engine->Resources().GlobalTheme().FindFont(L"other"), nullptr);
}

TEST_F(EngineSkinTest, PageUrlsOpenLocalFilesAndRefuseUntrustedHosts)
{
    const std::wstring path = Write("main.page", "<page/>");
    std::wstring base;
    ComPtr<IStream> stream;
    ASSERT_EQ(engine->Resources().ResolvePageUrl(path, nullptr, 0, &base, &stream), S_OK);
    EXPECT_NE(stream, nullptr);
    EXPECT_EQ(base, Utf8ToWide(skin.Path() + "/"));

    // The base ends after the last separator of the path. In the second row the slashes behind "?"
    // and "#" do not count, so it is cut after the host; a backslash counts too, and a name
    // without any separator is its own base.
    const struct {
        const wchar_t* url;
        const wchar_t* base;
    } cases[] = {
        {L"http://pages.example/skin/main.page", L"http://pages.example/skin/"},
        {L"HTTPS://pages.example/p.page?x=/y#z/w", L"HTTPS://pages.example/"},
        {L"plain.page", L"plain.page"},
        {L"skin\\plain.page", L"skin\\"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that the null check below speaks of this call and not of an
        // earlier stream.
        stream = nullptr;
        const HRESULT hr = engine->Resources().ResolvePageUrl(c.url, nullptr, 0, &base, &stream);
        // The base is filled in even though opening the address fails.
        EXPECT_EQ(base, c.base);
        const bool web =
            std::wstring_view(c.url).substr(0, 4) == L"http" || std::wstring_view(c.url).substr(0, 4) == L"HTTP";
        // Only the web rows have a fixed code. For the other rows this compares the result with
        // itself, and the next check is the one that requires a failure.
        EXPECT_EQ(hr, web ? static_cast<HRESULT>(0x88880005) : hr) << WideToUtf8(c.url);
        EXPECT_TRUE(FAILED(hr)) << WideToUtf8(c.url);
        EXPECT_EQ(stream, nullptr);
    }
}

// The trace log takes one program per process, so one test reads every line.
TEST_F(EngineSkinTest, FailuresAreLoggedWithTheirLines)
{
    // The log starts before the failures, because their lines are searched for in it afterwards.
    StartLog();
    ASSERT_EQ(LoadStyle(Write("classes.style",
                              "<style xmlns:t='urn:lumaro-test:controls'><controls>\n"
                              "<t:missing class='ghost'/><t:plain/></controls></style>")),
              S_OK);
    EXPECT_TRUE(FAILED(LoadStyle(Write("broken.style", "<style>\n  <fonts>\n    <font name='x'\n</style>\n"))));
    EXPECT_TRUE(FAILED(LoadStyle(Utf8ToWide(skin.Path() + "/absent.style"))));
    ComPtr<IStream> stream;
    // The base may be null when the caller does not want it.
    EXPECT_EQ(engine->Resources().ResolvePageUrl(L"http://pages.example/skin/main.page", nullptr, 0, nullptr, &stream),
              static_cast<HRESULT>(0x88880005));

    const std::string log = LogText();
    // Each text is searched for anywhere in the log, so neither the order of the lines nor what
    // surrounds them is fixed here.
    for (const std::string& line : {
             std::string("Control class ghost t:missing (urn:lumaro-test:controls) cannot be created"),
             std::string("Control t:plain (urn:lumaro-test:controls) missing class name"),
             std::string("Failed to load style XML"),
             std::string("line number 4\r\n"),
             std::string("</style>\r\n"),
             "Failed to open " + skin.Path() + "/absent.style",
             std::string("Failed to open http://pages.example/skin/main.page"),
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

} // namespace
