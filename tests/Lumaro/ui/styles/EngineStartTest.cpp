#include "Lumaro/player/OnScreenText.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/resources/DecodedImageCache.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageResource.h"
#include "Lumaro/ui/resources/ResourceTable.h"
#include "Lumaro/ui/skin/Theme.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "common/Settings.h"
#include "idl/TextObject.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/KnownFolders.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"
#include "plugin/TestTypedControl.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;

const char* const kRoot = "<page><layout><group id='root' root='yes'/></layout></page>\n";

// A style file defining one font of that name.
std::string StyleWithFont(const std::string& font)
{
    return "<style><fonts><font name='" + font + "' style='Arial,,400,,,16,#FFFFFF,#000000'/></fonts></style>\n";
}

std::string Strings(const std::string& attributes, const std::string& entries)
{
    return "<?xml version='1.0' encoding='utf-8'?>\n<strings" + attributes + ">" + entries + "</strings>\n";
}

// A started engine over a skin root of the test's own: the default theme, a chosen theme
// "Blue", two mods, and English and German strings.
class EngineStartTest : public osd_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Write("themes/default/classes.style", StyleWithFont("default"));
        Write("themes/default/main.page", kRoot);
        Write("themes/default/status.page", kRoot);
        Write("themes/default/menus/menu.page", kRoot);
        Write("themes/Blue/classes.style", StyleWithFont("blue"));
        Write("themes/Blue/main.page", kRoot);
        Write("themes/Broken/classes.style", "<style><fonts>\n");
        Write("mods/a/classes.style", StyleWithFont("moda"));
        Write("mods/a/main.page", kRoot);
        Write("mods/b/classes.style", StyleWithFont("modb"));
        Write("Strings/English.xml",
              Strings("",
                      "<string id='yes'>Yes</string><string id='no'>No</string>"
                      "<string id='only'>English only</string>"));
        Write("Strings/German.xml",
              Strings(" rtlreading='yes'",
                      "<string id='yes'>Ja</string><string "
                      "id='no'>Nein</string><string id=''>x</string>"));
        Write("mods/b/Strings/German.xml", Strings("", "<string id='no'>Nee</string>"));
        fs::create_directories(fs::path(plugins.Path()) / "Controls");
        fs::copy_file(LUMARO_TEST_PLUGIN, fs::path(plugins.Path()) / "Controls/controls.so");
        OsdEngineStartValues values;
        values.programFolder = Utf8ToWide(program.Path());
        values.pluginFolder = Utf8ToWide(plugins.Path());
        values.imageCachePath = Utf8ToWide(program.Path() + "/imagecache.db");
        ASSERT_EQ(engine->Start(values), S_OK);
    }

    // The value record of the test plug-in's "typed" control of that id on the page.
    static TypedTestValues* TypedValues(Page& page, const wchar_t* id)
    {
        ComPtr<IControlElement> control;
        ComPtr<ITestControlRecord> record;
        if (FAILED(page.FindObject(id, &control)) || !control
            || FAILED(control->QueryInterface(ITestControlRecord::Iid, reinterpret_cast<void**>(&record))))
            return nullptr;
        void* object = nullptr;
        LONG count = 0;
        const ChildPropertyTable* tables = nullptr;
        record->GetPropertyArguments(&object, &count, &tables);
        return static_cast<TypedTestValues*>(object);
    }

    void Write(const std::string& name, const std::string& text)
    {
        const fs::path path = fs::path(program.Path()) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    std::vector<std::wstring> FontNames()
    {
        std::vector<std::wstring> names;
        for (const auto& font : engine->Resources().GlobalTheme().Fonts())
            names.push_back(font->name ? font->name : L"");
        return names;
    }
    std::vector<std::string> PageFiles(const wchar_t* name)
    {
        std::vector<std::string> files;
        if (const PageTableEntry* entry = engine->Pages().FindPageEntry(name)) {
            for (const std::wstring& file : entry->files)
                files.push_back(WideToUtf8(file).substr(program.Path().size() + 1));
        }
        return files;
    }
    std::wstring Lookup(const wchar_t* text)
    {
        Bstr result;
        engine->Resources().LookupString(text, &result);
        return std::wstring(result.view());
    }

    test_support::TemporaryFolder program;
    test_support::TemporaryFolder plugins;
};

TEST_F(EngineStartTest, TheThemeLoadLayersStylesIndexesPagesAndShowsMainWithTheChrome)
{
    EXPECT_EQ(engine->Start(OsdEngineStartValues{}), E_UNEXPECTED);
    ASSERT_EQ(engine->LoadTheme(L"Blue"), S_OK);
    // The theme's font table is kept by name.
    EXPECT_EQ(FontNames(), (std::vector<std::wstring>{L"blue", L"default", L"moda", L"modb"}));
    // The theme was attached: its four fonts of one style share the engine's one font.
    for (const auto& font : engine->Resources().GlobalTheme().Fonts())
        EXPECT_EQ(font->font, engine->Resources().GlobalTheme().Fonts()[0]->font);
    ASSERT_NE(engine->Resources().GlobalTheme().Fonts()[0]->font, nullptr);
    EXPECT_EQ(engine->Frame().Fonts().Find(*engine->Resources().GlobalTheme().Fonts()[0]->font),
              engine->Resources().GlobalTheme().Fonts()[0]->font);
    EXPECT_EQ(PageFiles(L"main.page"),
              (std::vector<std::string>{"themes/default/main.page", "themes/Blue/main.page", "mods/a/main.page"}));
    EXPECT_EQ(PageFiles(L"menu.page"), (std::vector<std::string>{"themes/default/menus/menu.page"}));
    EXPECT_EQ(CurrentPage(), "main.page");
    ASSERT_NE(engine->Pages().ChromePage(), nullptr);
    const std::vector<std::string> calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "status.page InitPage EMPTY EMPTY"), calls.end());

    // The same name changes nothing; a name that leaves the skin root is refused.
    EXPECT_EQ(engine->SetTheme(L"Blue"), S_OK);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(engine->SetTheme(L"../x"), E_INVALIDARG);
    EXPECT_EQ(engine->LoadTheme(L".."), E_INVALIDARG);
    EXPECT_EQ(engine->ThemeName(), L"Blue");
    EXPECT_EQ(CurrentPage(), "main.page");

    // A broken theme fails and the previous one is shown again.
    EXPECT_TRUE(FAILED(engine->SetTheme(L"Broken")));
    EXPECT_EQ(engine->ThemeName(), L"Blue");
    EXPECT_EQ(CurrentPage(), "main.page");
    EXPECT_EQ(FontNames(), (std::vector<std::wstring>{L"blue", L"default", L"moda", L"modb"}));

    // "Default" in any case loads the default theme alone.
    EXPECT_EQ(engine->SetTheme(L"DEFAULT"), S_OK);
    EXPECT_EQ(FontNames(), (std::vector<std::wstring>{L"default", L"moda", L"modb"}));
    EXPECT_EQ(PageFiles(L"main.page"), (std::vector<std::string>{"themes/default/main.page", "mods/a/main.page"}));
    EXPECT_EQ(CurrentPage(), "main.page");
    // Theme folders are found without regard to case.
    EXPECT_EQ(engine->SetTheme(L"blue"), S_OK);
    EXPECT_EQ(PageFiles(L"main.page"),
              (std::vector<std::string>{"themes/default/main.page", "themes/Blue/main.page", "mods/a/main.page"}));
}

TEST_F(EngineStartTest, AModWithoutStylesOrAMissingMainPageFailsTheLoad)
{
    Write("mods/c/extra.page", kRoot);
    EXPECT_TRUE(FAILED(engine->LoadTheme(L"Blue")));
    EXPECT_EQ(CurrentPage(), "");
    EXPECT_EQ(engine->Pages().FindPageEntry(L"main.page"), nullptr);
    fs::remove_all(fs::path(program.Path()) / "mods/c");

    engine->UnloadAll();
    engine->Resources().GlobalTheme().RemoveAll();
    fs::remove(fs::path(program.Path()) / "themes/default/main.page");
    fs::remove(fs::path(program.Path()) / "themes/Blue/main.page");
    fs::remove(fs::path(program.Path()) / "mods/a/main.page");
    EXPECT_TRUE(FAILED(engine->LoadTheme(L"Blue")));
    // The chrome was loaded before the navigation failed.
    EXPECT_NE(engine->Pages().ChromePage(), nullptr);
    EXPECT_EQ(CurrentPage(), "");
}

TEST_F(EngineStartTest, PageFilesCloneTheirClassAndReadTheirOwnStyle)
{
    Write("themes/Blue/classes.style",
          "<style><pages><page class='Menu'><layout><group id='root' root='yes'>"
          "<group id='fromclass'/></group></layout></page></pages></style>\n");
    Write("themes/Blue/classed.page", "<page class='Menu'/>\n");
    Write("themes/Blue/unknown.page", "<page class='Main'/>\n");
    Write("themes/Blue/own.style",
          "<style><fonts><font name='pagefont' style='Liberation Sans,,400,,,20,#FFFFFFFF,#FF000000'/></fonts>"
          "<imagedefs><imagedef name='frame' image='frame.png' design-size='800,600' left='4' right='4'/>"
          "</imagedefs></style>\n");
    Write("themes/Blue/images/frame.png", "picture\n");
    Write("themes/Blue/styled.page",
          "<page style='own.style' xmlns:t='urn:lumaro-test:controls'><controls>"
          "<t:typed id='c' font='pagefont' image='frame' sound='click.wav'/></controls>"
          "<layout><group id='root' root='yes'><controlgroup id='g'><control id='c'/></controlgroup></group>"
          "</layout></page>\n");
    ASSERT_EQ(engine->LoadTheme(L"Blue"), S_OK);

    Page* page = nullptr;
    ASSERT_EQ(engine->Pages().LoadPage(L"classed.page", Variant(), Variant(), nullptr, nullptr, &page), S_OK);
    ASSERT_NE(page->RootLayoutGroup(), nullptr);
    EXPECT_NE(page->FindGroup(L"fromclass", false, false, false), nullptr);
    EXPECT_EQ(page->Name(), L"classed.page");
    page->Unload();
    page->Release();

    // A class no theme defines fails the page.
    page = nullptr;
    StartLog();
    EXPECT_EQ(engine->Pages().LoadPage(L"unknown.page", Variant(), Variant(), nullptr, nullptr, &page), E_FAIL);
    EXPECT_EQ(page, nullptr);
    EXPECT_NE(LogText().find("Cannot find page class Main"), std::string::npos);

    // A page's own style goes into a theme of its own; the global theme does not see it.
    // The page's control resolves its font, picture and sound in that theme while the
    // page loads; the theme then keeps only what the control uses, attached to the engine.
    ASSERT_EQ(engine->Pages().LoadPage(L"styled.page", Variant(), Variant(), nullptr, nullptr, &page), S_OK);
    EXPECT_EQ(engine->Resources().CurrentTheme(), nullptr);
    ASSERT_TRUE(page->OwnsTheme());
    Theme& own = *page->PageTheme();
    EXPECT_EQ(engine->Resources().GlobalTheme().FindFont(L"pagefont"), nullptr);
    EXPECT_EQ(own.FindFont(L"default"), nullptr);
    ThemeFont* font = own.FindFont(L"pagefont");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->font, nullptr);
    EXPECT_EQ(font->font->size, 20);
    const TypedTestValues* values = TypedValues(*page, L"c");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->font.handle, font);
    const auto* frame = static_cast<const ImageDefinition*>(values->image.handle);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame, own.FindImageDef(L"frame"));
    ASSERT_NE(frame->image, nullptr);
    EXPECT_EQ(WideToUtf8(frame->image->name), program.Path() + "/themes/Blue/images/frame.png");
    EXPECT_EQ(frame->image->designWidth, 800);
    EXPECT_EQ(frame->drawMode, 2);
    const auto* sound = static_cast<const ThemeSound*>(values->sound.handle);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->sound, nullptr);
    EXPECT_EQ(sound->sound->name, sound->file);
    EXPECT_EQ(page->Sounds(), std::vector<SoundResource*>{sound->sound});
    // A new text size makes the global fonts again and leaves the page's own, which
    // join the engine's table only when the page is shown.
    FontHandle* global = engine->Resources().GlobalTheme().FindFont(L"default")->font;
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(engine->SetTextSize(3), S_OK);
    EXPECT_EQ(global->textSizeOffset, 3);
    EXPECT_NE(global->baseFont, nullptr);
    EXPECT_EQ(font->font->textSizeOffset, 0);
    EXPECT_EQ(engine->Frame().Fonts().Find(*font->font), nullptr);
    engine->Frame().PrepareResources(page);
    EXPECT_EQ(engine->Frame().Fonts().Find(*font->font), font->font);
    page->Unload();
    page->Release();
}

// A page class holds the layout that pages of a kind share; a page of the class states
// only what differs. Its controls and layout merge into the class's: a control it
// redeclares keeps what the class gave it and takes what the page adds, a control of its
// own goes into the class's group the page names, and the class stays as it was for the
// next page.
TEST_F(EngineStartTest, APageOfAClassMergesItsControlsAndLayoutIntoTheClasss)
{
    Write("themes/Blue/classes.style",
          "<style xmlns:t='urn:lumaro-test:controls'><pages><page class='collection' focus-id='hint'>"
          "<controls><t:typed id='title' integer='7' text='class title'/>"
          "<t:typed id='hint' integer='3' text='class hint'/></controls>"
          "<layout><group id='root' root='yes' dir='ver'>"
          "<controlgroup id='header'><control id='title'/></controlgroup>"
          "<controlgroup id='body'/>"
          "<controlgroup id='footer'><control id='hint'/></controlgroup>"
          "</group></layout></page></pages></style>\n");
    Write("themes/Blue/albums.page",
          "<page class='collection' focus-id='albums' xmlns:t='urn:lumaro-test:controls'>"
          "<controls><t:typed id='title' text='Albums'/><t:typed id='albums' integer='9'/></controls>"
          "<layout><controlgroup id='body'><control id='albums'/></controlgroup></layout></page>\n");
    Write("themes/Blue/bare.page", "<page class='collection'/>\n");
    ASSERT_EQ(engine->LoadTheme(L"Blue"), S_OK);

    Page* page = nullptr;
    ASSERT_EQ(engine->Pages().LoadPage(L"albums.page", Variant(), Variant(), nullptr, nullptr, &page), S_OK);
    EXPECT_EQ(page->FocusId(), std::optional<std::wstring>(L"albums"));
    const TypedTestValues* title = TypedValues(*page, L"title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::wstring(title->text), L"Albums");
    EXPECT_EQ(title->integer, 7);
    const TypedTestValues* hint = TypedValues(*page, L"hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(std::wstring(hint->text), L"class hint");
    EXPECT_EQ(hint->integer, 3);
    const TypedTestValues* albums = TypedValues(*page, L"albums");
    ASSERT_NE(albums, nullptr);
    EXPECT_EQ(albums->integer, 9);
    // The class's groups in the class's order, the page's control in the class's body.
    const auto ids = [](const Group& group) {
        std::vector<std::wstring> children;
        for (const Group::ChildEntry& child : group.Children())
            children.push_back(child.group ? child.group->Id() : child.id);
        return children;
    };
    ASSERT_NE(page->RootLayoutGroup(), nullptr);
    EXPECT_EQ(ids(*page->RootLayoutGroup()), (std::vector<std::wstring>{L"header", L"body", L"footer"}));
    const Group* body = page->FindGroup(L"body", true, false, true);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(ids(*body), std::vector<std::wstring>{L"albums"});
    EXPECT_EQ(ids(*page->FindGroup(L"header", true, false, true)), std::vector<std::wstring>{L"title"});
    page->Unload();
    page->Release();

    // The next page of the class starts from the class alone.
    page = nullptr;
    ASSERT_EQ(engine->Pages().LoadPage(L"bare.page", Variant(), Variant(), nullptr, nullptr, &page), S_OK);
    EXPECT_EQ(page->FocusId(), std::optional<std::wstring>(L"hint"));
    title = TypedValues(*page, L"title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::wstring(title->text), L"class title");
    EXPECT_EQ(TypedValues(*page, L"albums"), nullptr);
    body = page->FindGroup(L"body", true, false, true);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->Children().empty());
    page->Unload();
    page->Release();
}

TEST_F(EngineStartTest, AGlobalThemePagesControlsResolveInItAndTheirPictureFilesAreAttached)
{
    Write("themes/default/images/photo.png", "picture\n");
    Write("themes/default/typed.page",
          "<page xmlns:t='urn:lumaro-test:controls'><controls><t:typed id='c' font='default' image='photo.png'/>"
          "</controls><layout><group id='root' root='yes'><controlgroup id='g'><control id='c'/></controlgroup>"
          "</group></layout></page>\n");
    ASSERT_EQ(engine->LoadTheme(L"default"), S_OK);
    Page* page = nullptr;
    ASSERT_EQ(engine->Pages().LoadPage(L"typed.page", Variant(), Variant(), nullptr, nullptr, &page), S_OK);
    EXPECT_EQ(engine->Resources().CurrentTheme(), nullptr);
    const TypedTestValues* values = TypedValues(*page, L"c");
    ASSERT_NE(values, nullptr);
    ThemeFont* font = engine->Resources().GlobalTheme().FindFont(L"default");
    EXPECT_EQ(values->font.handle, font);
    EXPECT_TRUE(font->used);
    // The definition the control made for its picture file has the engine's picture.
    const auto* photo = static_cast<const ImageDefinition*>(values->image.handle);
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(photo->image, nullptr);
    EXPECT_EQ(WideToUtf8(photo->image->name), program.Path() + "/themes/default/images/photo.png");
    EXPECT_EQ(photo->image->designWidth, 1600);
    EXPECT_EQ(photo->drawMode, 1);
    page->Unload();
    page->Release();
}

TEST_F(EngineStartTest, LanguagesFillTheStringTableWithEnglishBehind)
{
    ASSERT_EQ(engine->Resources().SetLanguage(L"German"), S_OK);
    EXPECT_EQ(Lookup(L"$yes$"), L"Ja");
    // A mod's string overrides the main file; English fills what German lacks.
    EXPECT_EQ(Lookup(L"$no$"), L"Nee");
    EXPECT_EQ(Lookup(L"$only$"), L"English only");
    EXPECT_EQ(Lookup(L"$missing$"), L"$missing$");
    EXPECT_EQ(Lookup(L"$"), L"$");
    EXPECT_EQ(Lookup(L"$$"), L"$$");
    EXPECT_EQ(Lookup(L"$a"), L"$a");
    EXPECT_TRUE(engine->Resources().RightToLeftReading());
    LONG rightToLeft = 0;
    EXPECT_EQ(engine->Resources().IsRightToLeft(&rightToLeft), S_OK);
    EXPECT_EQ(rightToLeft, 1);

    ASSERT_EQ(engine->Resources().SetLanguage(L"English"), S_OK);
    EXPECT_EQ(Lookup(L"$yes$"), L"Yes");
    EXPECT_EQ(Lookup(L"$no$"), L"No");
    // A file without "rtlreading" keeps the flag; "no" clears it.
    EXPECT_TRUE(engine->Resources().RightToLeftReading());
    Write("Strings/English.xml", Strings(" rtlreading='no'", "<string id='yes'>Yes</string>"));
    ASSERT_EQ(engine->Resources().SetLanguage(L"German"), S_OK);
    EXPECT_EQ(Lookup(L"$yes$"), L"Ja");
    EXPECT_EQ(Lookup(L"$only$"), L"$only$");
    EXPECT_FALSE(engine->Resources().RightToLeftReading());

    // With add-missing-only the first file that defines an id wins.
    engine->Resources().StringTable().clear();
    ASSERT_EQ(engine->Resources().LoadStringTables(L"German", true), S_OK);
    EXPECT_EQ(Lookup(L"$no$"), L"Nein");

    // A name that leaves the skin root loads nothing; a broken file is skipped.
    engine->Resources().StringTable().clear();
    Write("x.xml", Strings("", "<string id='yes'>outside</string>"));
    ASSERT_EQ(engine->Resources().SetLanguage(L"../x"), S_OK);
    EXPECT_EQ(Lookup(L"$yes$"), L"Yes");
    Write("Strings/Broken.xml", "<strings><string id='yes'>");
    EXPECT_TRUE(FAILED(engine->Resources().LoadLanguageXml(Utf8ToWide(program.Path() + "/Strings/Broken.xml"), false)));

    EXPECT_EQ(engine->SetTextSize(2), S_OK);
    EXPECT_EQ(engine->TextSizeOffset(), 2);
}

// The calls the test plug-in's "typed" control of that id recorded.
std::wstring ControlCalls(Page& page, const wchar_t* id)
{
    ComPtr<IControlElement> control;
    ComPtr<ITestControlRecord> record;
    if (FAILED(page.FindObject(id, &control)) || !control
        || FAILED(control->QueryInterface(ITestControlRecord::Iid, reinterpret_cast<void**>(&record))))
        return L"(none)";
    BSTR calls = nullptr;
    record->GetCalls(&calls);
    std::wstring text(BstrView(calls));
    SysFreeString(calls);
    return text;
}

TEST_F(EngineStartTest, SwitchesReachTheShownPagesAndTheChromeAndDrawEverythingAgain)
{
    // Every page shows a control that listens to the page event "refresh".
    const std::string listening = "<page xmlns:t='urn:lumaro-test:controls'><controls><t:typed id='c' event='refresh'/>"
                                  "<t:typed id='windowtitle'/></controls><layout><group id='root' root='yes'>"
                                  "<controlgroup id='g'><control id='c'/><control id='windowtitle'/></controlgroup>"
                                  "</group></layout></page>\n";
    for (const char* name : {"themes/default/main.page", "themes/default/status.page", "themes/default/next.page"})
        Write(name, listening);
    ASSERT_EQ(engine->LoadTheme(L"default"), S_OK);
    ASSERT_EQ(engine->Pages().Navigate(Bstr(L"next.page").Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, VARIANT_FALSE),
              S_OK);
    ASSERT_EQ(CurrentPage(), "next.page");
    Page& below = *engine->Pages().StackEntry(0)->page;
    Page& front = *engine->Pages().StackEntry(1)->page;
    Page& chrome = *engine->Pages().ChromePage();

    // An event the pages' files name reaches the control in front and the chrome's.
    EXPECT_EQ(engine->Script().FireUpdateEvent(Bstr(L"refresh").Get()), S_OK);
    EXPECT_EQ(engine->Script().FireUpdateEvent(Bstr(L"other").Get()), S_OK);
    EXPECT_EQ(ControlCalls(front, L"c"), L"OnUpdate\n");
    EXPECT_EQ(ControlCalls(chrome, L"c"), L"OnUpdate\n");
    EXPECT_EQ(ControlCalls(below, L"c"), L"");

    // A new language reaches every page on the stack and the chrome, and every text is
    // drawn again.
    ComPtr<IOsdTextObject> text;
    ASSERT_EQ(engine->Draw().CreateTextLayer(&text), S_OK);
    ASSERT_EQ(engine->Draw().TextLayers().size(), 1u);
    engine->Draw().TextLayers().front()->SetReady(true);
    ASSERT_EQ(engine->Resources().SetLanguage(L"German"), S_OK);
    EXPECT_FALSE(engine->Draw().TextLayers().front()->Ready());
    EXPECT_EQ(ControlCalls(below, L"c"), L"OnLanguageChanged\n");
    EXPECT_EQ(ControlCalls(front, L"c"), L"OnUpdate\nOnLanguageChanged\n");
    EXPECT_EQ(ControlCalls(chrome, L"c"), L"OnUpdate\nOnLanguageChanged\n");
    text = nullptr;

    // A theme switch without a device sets the new theme's fonts up at once, draws
    // everything anew and lets the next pointer movement show the new chrome.
    engine->Input().ShowChrome(true);
    engine->Frame().Drawing().fullRedrawOverlay = false;
    engine->Frame().Drawing().fullRedrawXcard = false;
    ASSERT_EQ(engine->SetTheme(L"Blue"), S_OK);
    const ThemeFont* blue = engine->Resources().GlobalTheme().FindFont(L"blue");
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(blue->font, nullptr);
    EXPECT_NE(blue->font->baseFont, nullptr);
    EXPECT_TRUE(engine->Frame().Drawing().fullRedrawOverlay);
    EXPECT_TRUE(engine->Frame().Drawing().fullRedrawXcard);
    ComPtr<ILumaroControl> title;
    ASSERT_EQ(engine->Pages().ChromePage()->GetControl(L"windowtitle", &title), S_OK);
    title->put_visible(VARIANT_FALSE);
    engine->Input().ShowChrome(true);
    VARIANT_BOOL visible = VARIANT_FALSE;
    title->get_visible(&visible);
    EXPECT_EQ(visible, VARIANT_TRUE);
}

TEST_F(EngineStartTest, TrustedHostsAreTheValueNamesOfTheMachineKey)
{
    EXPECT_TRUE(engine->TrustedHosts().empty());
    RegistryKey key;
    const std::wstring path = std::wstring(Settings::ProductKey) + L"\\TrustedHosts";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    for (const wchar_t* name : {L"Media.Example", L"b.example"})
        ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)),
                  ERROR_SUCCESS);
    engine->ReadTrustedHosts();
    EXPECT_EQ(engine->TrustedHosts().size(), 2u);
    EXPECT_TRUE(engine->IsTrustedHost(L"http://media.example/page"));
    EXPECT_TRUE(engine->IsTrustedHost(L"https://B.Example/x"));
    EXPECT_FALSE(engine->IsTrustedHost(L"http://c.example/"));
}

} // namespace

namespace {

// The skin the program folder of a build holds: the source tree's "themes/" and
// "Strings/".
class ShippedSkinTest : public osd_test::EngineTest {
protected:
    // Starts the engine over the build's program folder, with no plug-ins.
    void StartOverTheProgramFolder()
    {
        OsdEngineStartValues values;
        values.programFolder = Utf8ToWide(GetDefaultInstallFolder());
        values.pluginFolder = Utf8ToWide(plugins_.Path());
        values.imageCachePath = Utf8ToWide(plugins_.Path() + "/imagecache.db");
        ASSERT_EQ(engine->Start(values), S_OK);
    }

    test_support::TemporaryFolder plugins_;
};

TEST_F(ShippedSkinTest, TheDefaultThemeShowsMainWithTheStatusChromeInEnglish)
{
    ASSERT_NO_FATAL_FAILURE(StartOverTheProgramFolder());
    ASSERT_EQ(engine->LoadTheme(L"Default"), S_OK);
    EXPECT_EQ(CurrentPage(), "main.page");
    EXPECT_NE(engine->Pages().ChromePage(), nullptr);
    ASSERT_EQ(engine->Resources().SetLanguage(L"English"), S_OK);
    Bstr text;
    engine->Resources().LookupString(L"$main.music$", &text);
    EXPECT_EQ(text.view(), L"Music");
    EXPECT_FALSE(engine->Resources().RightToLeftReading());
}

// The contrast theme changes colours only: laid over the default theme, every font keeps
// its face, size, weight, effect, alignment and trimming, it adds no font, and the fonts
// it restates take other colours.
TEST_F(ShippedSkinTest, TheContrastThemeChangesOnlyTheColoursOfTheDefaultFonts)
{
    ASSERT_NO_FATAL_FAILURE(StartOverTheProgramFolder());
    struct Look {
        std::wstring face;
        LONG size, weight, italic, decoration, outline, align, verticalAlign, trimming;
        DWORD colour, secondColour;
        auto Shape() const
        {
            return std::tie(face, size, weight, italic, decoration, outline, align, verticalAlign, trimming);
        }
    };
    const auto looks = [&](const wchar_t* theme) {
        std::map<std::wstring, Look> fonts;
        if (engine->LoadTheme(theme) != S_OK)
            return fonts;
        for (const std::unique_ptr<ThemeFont>& each : engine->Resources().GlobalTheme().Fonts()) {
            const ThemeFont& font = *each;
            const SkinFontStyle& style = font.style;
            fonts[font.name] =
                Look{style.faceName, style.size,         style.weight,  style.italic, style.decoration,  style.outline,
                     font.align,     font.verticalAlign, font.trimming, style.colour, style.secondColour};
        }
        return fonts;
    };
    const std::map<std::wstring, Look> standard = looks(L"default");
    ASSERT_FALSE(standard.empty());
    const std::map<std::wstring, Look> contrast = looks(L"contrast");
    ASSERT_EQ(contrast.size(), standard.size());
    int recoloured = 0;
    for (const auto& [name, look] : contrast) {
        const auto same = standard.find(name);
        ASSERT_NE(same, standard.end()) << WideToUtf8(name);
        EXPECT_EQ(look.Shape(), same->second.Shape()) << WideToUtf8(name);
        recoloured += look.colour != same->second.colour || look.secondColour != same->second.secondColour;
    }
    EXPECT_GT(recoloured, 0);
}

// Under German the player's own on-screen texts come from the shipped German strings.
TEST_F(ShippedSkinTest, ThePlayersOnScreenTextsFollowTheLanguage)
{
    ASSERT_NO_FATAL_FAILURE(StartOverTheProgramFolder());
    ASSERT_EQ(engine->Resources().SetLanguage(L"German"), S_OK);
    const std::wstring german = OnScreenText(L"dvd.angle", L"Angle %1", {L"2"});
    const std::wstring place = OnScreenText(L"slideshow.position", L"%1 / %2", {L"3", L"12"});
    ASSERT_EQ(engine->Resources().SetLanguage(L"English"), S_OK);
    const std::wstring english = OnScreenText(L"dvd.angle", L"?", {L"2"});
    SetOnScreenStrings({});
    EXPECT_EQ(german, L"Blickwinkel 2");
    EXPECT_EQ(place, L"3 von 12");
    EXPECT_EQ(english, L"Angle 2");
}

// Every string a skin's page, style or script names, as "$id$" or as the literal id of
// Text(...), is in every language file of the program folder, read alone.
TEST_F(ShippedSkinTest, EveryStringTheSkinUsesIsInEveryLanguage)
{
    const fs::path program = GetDefaultInstallFolder();
    const std::wregex reference(LR"(\$([A-Za-z0-9_.-]+)\$|\bText\(\s*["']([A-Za-z0-9_.-]+)["']\s*[,)])");
    std::map<std::wstring, std::string> used;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(program / "themes")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".page" && extension != ".style" && extension != ".js")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::wstring text = Utf8ToWide(std::string(std::istreambuf_iterator<char>(file), {}));
        for (std::wsregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it)
            used.emplace((*it)[1].matched ? (*it)[1].str() : (*it)[2].str(), entry.path().filename().string());
    }
    ASSERT_FALSE(used.empty());

    test_support::TemporaryFolder plugins;
    OsdEngineStartValues values;
    values.programFolder = Utf8ToWide(program.string());
    values.pluginFolder = Utf8ToWide(plugins.Path());
    values.imageCachePath = Utf8ToWide(plugins.Path() + "/imagecache.db");
    ASSERT_EQ(engine->Start(values), S_OK);
    int languages = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(program / "Strings")) {
        if (entry.path().extension() != ".xml")
            continue;
        ++languages;
        const std::wstring language = Utf8ToWide(entry.path().stem().string());
        engine->Resources().StringTable().clear();
        ASSERT_EQ(engine->Resources().LoadStringTables(language, false), S_OK);
        for (const auto& [id, page] : used)
            EXPECT_TRUE(engine->Resources().StringTable().contains(id))
                << WideToUtf8(id) << " (" << page << ") in " << WideToUtf8(language);
    }
    SetOnScreenStrings({});
    EXPECT_GE(languages, 2);
}

// Every page of the shipped themes has the four safe-area margin groups the overscan
// settings move: in its own file, or in the page class its file names.
TEST_F(ShippedSkinTest, EveryPageHasTheFourMarginGroups)
{
    const fs::path themes = fs::path(GetDefaultInstallFolder()) / "themes";
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string classes = read(themes / "default/classes.style");
    const std::regex classAttribute(R"re(<page\b[^>]*\bclass="([^"]+)")re");
    int pages = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(themes)) {
        if (entry.path().extension() != ".page")
            continue;
        ++pages;
        std::string text = read(entry.path());
        if (std::smatch named; std::regex_search(text, named, classAttribute)) {
            const std::size_t start = classes.find("<page class=\"" + named[1].str() + "\"");
            ASSERT_NE(start, std::string::npos) << entry.path().filename() << " " << named[1];
            text = classes.substr(start, classes.find("</page>", start) - start);
        }
        for (const char* id : {"leftmargin", "rightmargin", "topmargin", "bottommargin"})
            EXPECT_NE(text.find("<group id=\"" + std::string(id) + "\""), std::string::npos)
                << entry.path().filename() << " " << id;
    }
    EXPECT_GT(pages, 0);
}

// The main engine fills its decoded image cache from the image cache database at start.
class ImagePreloadTest : public osd_test::EngineTest {};

TEST_F(ImagePreloadTest, TheFirstEnginePreloadsTheDatabasesPictures)
{
    test_support::TemporaryFolder folder;
    const std::wstring database = Utf8ToWide(folder.Path() + "/imagecache.db");
    SetImageCacheDbPath(database, 1000);
    ImageCache* cache = ImageCache::ForCurrentThread();
    ASSERT_NE(cache, nullptr);
    const BYTE bytes[] = {1, 2, 3};
    ComPtr<IStream> picture;
    ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(bytes), &picture), S_OK);
    ASSERT_EQ(cache->Put(L"http://127.0.0.1/a.jpg", true, 0, 0, picture.Get()), S_OK);

    OsdEngineStartValues values;
    values.programFolder = Utf8ToWide(GetDefaultInstallFolder());
    values.pluginFolder = Utf8ToWide(folder.Path());
    values.imageCachePath = database;
    values.firstEngine = true;
    ASSERT_EQ(engine->Start(values), S_OK);
    EXPECT_EQ(engine->Resources().DecodedImages().Count(), 1u);
    ComPtr<IStream> found;
    ASSERT_EQ(engine->Resources().FindCachedImage(L"http://127.0.0.1/a.jpg", &found), S_OK);
    EXPECT_NE(found, nullptr);
}

} // namespace
