/*
 * Reads layered skin folders into a Theme and checks what lookups, copies, purges and engine
 * attachment make of the result. ReadStyle walks a classes.style document and hands the sections
 * it knows to the theme's parsers; LoadLayers runs it for three folders in turn, so a later folder
 * works on what the earlier ones left. The ThemeTest cases share one member theme, and gtest
 * builds a new fixture for each case, so nothing passes between them. PrototypeControl makes
 * cloning and detaching of control objects observable. The attach case fills its theme by hand
 * instead and looks for resources shared through an engine.
 */
#include "Lumaro/ui/skin/Theme.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageResource.h"
#include "Lumaro/ui/resources/ResourceTable.h"
#include "Lumaro/ui/skin/ImageDefinitionName.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "Lumaro/ui/skin/StyleParser.h"
#include "idl/ControlInterfaces.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace skin_test {
namespace {

// Ends in a slash, and so do the folders built from it, because paths are made by plain
// concatenation.
const std::wstring kSkins = std::filesystem::path(LUMARO_FIXTURE_DIR "/skins/").wstring();

// A control prototype that counts its detaches and clones.
class PrototypeControl final : public ComObject<IControlElement> {
public:
    // The counter is held by reference and shared with clones, so it must outlive every control
    // that may still be detached.
    explicit PrototypeControl(int& detaches) : detaches_(detaches) {}
    HRESULT SetSite(IControlSite*) override { return S_OK; }
    HRESULT Detach() override
    {
        ++detaches_;
        return S_OK;
    }
    HRESULT Attach() override { return S_OK; }
    HRESULT ReleaseResources() override { return S_OK; }
    HRESULT ResetState() override { return S_OK; }
    HRESULT GetSite(IControlSite**) override { return E_NOTIMPL; }
    HRESULT Clone(IControlElement** clone) override
    {
        // A refused clone leaves the out parameter untouched.
        if (failClone)
            return E_ACCESSDENIED;
        // The copy adds to the same counter, but failClone is not carried over: a clone can itself
        // be cloned. Detach hands the reference to the caller.
        ComPtr<PrototypeControl> copy = MakeComObject<PrototypeControl>(detaches_);
        *clone = copy.Detach();
        return S_OK;
    }
    HRESULT LoadProperties(IXMLDOMElement*, ResourceResolver*, ResourceResolver*) override { return S_OK; }
    HRESULT Draw() override { return S_OK; }
    HRESULT DrawOverlay() override { return S_OK; }
    HRESULT OnTimeElapsed(DWORD, BOOL*) override { return S_OK; }
    HRESULT RunAction() override { return S_OK; }
    HRESULT OnLayoutChanged() override { return S_OK; }
    HRESULT OnLanguageChanged() override { return S_OK; }

    // Set by a test to make Clone fail with E_ACCESSDENIED, a code that is easy to recognise when
    // it comes back through the theme.
    bool failClone = false;

private:
    int& detaches_;
};

// Reads the sections of a style file that the theme reads itself, in document order,
// stopping at the first failing one.
HRESULT ReadStyle(Theme& theme, const std::wstring& folder, ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A document that does not parse can make load return S_FALSE, which FAILED would let through,
    // hence the comparison with S_OK and the check of the loaded flag.
    if (FAILED(CreateDomDocument(&document))
        || document->load(Variant((folder + L"classes.style").c_str()), &loaded) != S_OK || !loaded)
        return E_FAIL;
    ComPtr<IXMLDOMElement> root;
    document->get_documentElement(&root);
    ComPtr<IXMLDOMNode> node;
    root->get_firstChild(&node);
    while (node) {
        ComPtr<IXMLDOMElement> section;
        // Text and comments between the sections are nodes too; they do not give out the element
        // interface and are passed over.
        if (SUCCEEDED(node->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(&section)))) {
            // The base name leaves out a namespace prefix, so a prefixed section is matched by its
            // local name.
            Bstr name;
            section->get_baseName(&name);
            // A section that none of the branches below names keeps S_OK, so it is skipped and
            // does not end the read.
            HRESULT hr = S_OK;
            if (name.view() == L"background")
                hr = theme.ParseBackground(section.Get(), resolverA);
            else if (name.view() == L"waitcursor")
                hr = theme.ParseWaitCursor(section.Get(), folder);
            else if (name.view() == L"fonts")
                hr = theme.ParseFonts(section.Get(), nullptr);
            else if (name.view() == L"imagedefs")
                hr = theme.ParseImageDefs(section.Get(), nullptr, resolverA, resolverB);
            else if (name.view() == L"sounds")
                hr = theme.ParseSounds(section.Get(), nullptr, resolverA, resolverB);
            // Sections already parsed stay in the theme; nothing is rolled back.
            if (FAILED(hr))
                return hr;
        }
        // The sibling is fetched into its own pointer first, as the current node must stay alive
        // until the call on it is done.
        ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(&next);
        node = std::move(next);
    }
    return S_OK;
}

// Images resolve to base + "images/" + name for every name of the fixture.
ComPtr<TableResolver> FolderResolver(const std::wstring& base)
{
    // Only the listed names get an entry in the table. The paths are composed without looking at
    // the disk, so a resolved path does not prove that the file exists.
    std::map<std::wstring, std::wstring> paths;
    for (const wchar_t* name : {L"back.png", L"spin0.png", L"spin1.png", L"spin2.png", L"spin3.png", L"panel.png"})
        paths[name] = base + L"images/" + name;
    return MakeComObject<TableResolver>(base, paths);
}

// Gives each case an empty theme, which LoadLayers fills for the cases that need the skin
// fixtures.
class ThemeTest : public ::testing::Test {
protected:
    // Reads default, chosen and mod in this order, since each read builds on the theme left by the
    // one before. It returns void because the ASSERT macros need that.
    void LoadLayers()
    {
        const std::wstring defaultBase = kSkins + L"themes/default/";
        const std::wstring chosenBase = kSkins + L"themes/chosen/";
        const std::wstring modBase = kSkins + L"mods/extra/";
        auto defaults = FolderResolver(defaultBase);
        // The bottom layer has nothing beneath it, so its own resolver fills both places.
        ASSERT_EQ(ReadStyle(theme, defaultBase, defaults.Get(), defaults.Get()), S_OK);
        // The layer's own resolver goes first and the default one second. The temporary resolver
        // lives until the end of the statement, which covers the whole read.
        ASSERT_EQ(ReadStyle(theme, chosenBase, FolderResolver(chosenBase).Get(), defaults.Get()), S_OK);
        // The mod is meant to fail part of the way through; what it stated before that point
        // remains and is checked by the tests.
        EXPECT_EQ(ReadStyle(theme, modBase, FolderResolver(modBase).Get(), defaults.Get()), E_UNEXPECTED);
    }

    Theme theme;
};

// Looks at the merged theme through the Find lookups, telling by the folder in each path which
// layer a value came from.
TEST_F(ThemeTest, LayersChangeOnlyWhatTheyState)
{
    LoadLayers();
    const std::wstring defaultBase = kSkins + L"themes/default/";

    const ThemeFont* title = theme.FindFont(L"title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->style.faceName, L"Verdana");
    EXPECT_EQ(title->style.italic, 1);
    EXPECT_EQ(title->style.size, 26);
    EXPECT_EQ(title->style.colour, 0x0000FFu);
    EXPECT_EQ(title->align, 2);
    EXPECT_EQ(title->verticalAlign, 1);
    EXPECT_EQ(title->trimming, 1);

    const ImageDefinition* spinner = theme.FindImageDef(L"spinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->loop, 0);
    EXPECT_EQ(spinner->frameInterval, 0);
    EXPECT_EQ(spinner->designSize[0], 64);
    // The chosen layer supplies this picture, while the backgrounds checked further down still
    // point into the default folder.
    EXPECT_EQ(TextOf(spinner->imagePath), kSkins + L"themes/chosen/images/spin0.png");
    ASSERT_EQ(spinner->frames.size(), 1u); // the comment ends the frame list
    EXPECT_EQ(TextOf(spinner->frames[0]->imagePath), kSkins + L"themes/chosen/images/spin3.png");
    EXPECT_EQ(spinner->frames[0]->width, 64);
    const ImageDefinition* panel = theme.FindImageDef(L"panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frameInterval, 0);
    EXPECT_EQ(panel->placement[0], 10);
    EXPECT_EQ(panel->placement[2], 10);

    // The mod's sounds come before its broken "fonts" section; what follows it is lost.
    const ThemeSound* click = theme.FindSound(L"click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(TextOf(click->file), kSkins + L"mods/extra/sounds/modclick.wav");
    EXPECT_EQ(click->highPriority, 1);
    ASSERT_NE(theme.FindSound(L"beep"), nullptr);
    // The sound beep still names the default layer's click.wav: the mod redefined the sound called
    // click, not the file behind other sounds.
    EXPECT_EQ(TextOf(theme.FindSound(L"beep")->file), defaultBase + L"sounds/click.wav");
    EXPECT_EQ(theme.FindSound(L"never"), nullptr);
    EXPECT_NE(theme.FindFont(L"caption"), nullptr);
    EXPECT_EQ(theme.FindFont(L"after"), nullptr);

    // Comparing the whole list checks order and number as well, so a name entered twice by two
    // layers would show up here.
    std::vector<std::wstring> fontNames;
    for (const auto& font : theme.Fonts())
        fontNames.push_back(TextOf(font->name));
    EXPECT_EQ(fontNames, (std::vector<std::wstring>{L"body", L"caption", L"title"}));

    EXPECT_EQ(theme.backgroundPicture, defaultBase + L"images/back.png");
    EXPECT_EQ(theme.backgroundSound, defaultBase + L"sounds/ambient.wav");
    EXPECT_EQ(theme.backgroundVideo, defaultBase + L"videos/loop.avi");
    EXPECT_EQ(theme.waitCursorModel, defaultBase + L"images/cursor.x");
    EXPECT_FLOAT_EQ(theme.waitCursorLight[0][2], 3.0f);
    EXPECT_FLOAT_EQ(theme.waitCursorLight[1][2], -5.0f);
}

// Get differs from Find in that it marks an entry as used. For an unknown name GetFont gives null,
// GetSound makes an entry whose file is the name itself, and GetImageDef makes one only when its
// flag asks for it.
TEST_F(ThemeTest, LookupsMarkUseAndMakeWhatIsMissing)
{
    LoadLayers();
    EXPECT_EQ(theme.GetFont(L"missing"), nullptr);
    EXPECT_TRUE(theme.GetFont(L"body")->used);

    ThemeSound* unknown = theme.GetSound(nullptr, L"other/ding.wav");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(TextOf(unknown->file), L"other/ding.wav");
    EXPECT_TRUE(unknown->used);
    // The second request finds the entry made by the first, so the same name does not pile up
    // entries.
    EXPECT_EQ(theme.GetSound(nullptr, L"other/ding.wav"), unknown);

    ImageDefinition* definition = nullptr;
    // Not found is still S_OK here; only the null pointer tells the caller that there is no
    // definition.
    EXPECT_EQ(theme.GetImageDef(nullptr, L"/x/pic.png", false, &definition), S_OK);
    EXPECT_EQ(definition, nullptr);
    EXPECT_EQ(theme.GetImageDef(nullptr, L"/x/pic.png", true, &definition), S_OK);
    ASSERT_NE(definition, nullptr);
    // A definition made on request starts with a design size of 1600 by 1200 and takes the
    // requested name as its picture path.
    EXPECT_EQ(definition->designSize[0], 1600);
    EXPECT_EQ(definition->designSize[1], 1200);
    EXPECT_EQ(TextOf(definition->imagePath), L"/x/pic.png");
    EXPECT_TRUE(definition->used);
}

// An entry is identified by all three strings together: first and second differ only in namespace,
// first and third only in element.
TEST_F(ThemeTest, ControlClassesAreKeyedByClassElementAndNamespace)
{
    int detaches = 0;
    PageObjectEntry* first = theme.AddControlClass(L"ok", L"button", L"urn:a");
    PageObjectEntry* second = theme.AddControlClass(L"ok", L"button", L"urn:b");
    PageObjectEntry* third = theme.AddControlClass(L"ok", L"label", L"urn:a");
    ASSERT_NE(first, second);
    ASSERT_NE(first, third);
    EXPECT_EQ(theme.AddControlClass(L"ok", L"button", L"urn:a"), first);
    EXPECT_EQ(theme.FindControlClass(L"ok", L"button", L"urn:b"), second);
    // A null namespace does not act as a wildcard: two entries for this class and element exist,
    // yet neither matches.
    EXPECT_EQ(theme.FindControlClass(L"ok", L"button", nullptr), nullptr);
    PageObjectEntry* noNamespace = theme.AddControlClass(L"ok", L"button", nullptr);
    // Added last, the entry without a namespace still stands at the front of the list.
    EXPECT_EQ(theme.ControlClasses().front().get(), noNamespace);
    // Only two of the three remaining entries get an object; third stays without one, which the
    // detach count below relies on.
    first->object = MakeComObject<PrototypeControl>(detaches);
    second->object = MakeComObject<PrototypeControl>(detaches);
    theme.RemoveControlClass(noNamespace);
    EXPECT_EQ(theme.ControlClasses().size(), 3u);

    Theme copy;
    ASSERT_EQ(theme.CopyInto(copy), S_OK);
    ASSERT_EQ(copy.ControlClasses().size(), 3u);
    // The copy holds a clone, not a second reference to the same control.
    EXPECT_NE(copy.FindControlClass(L"ok", L"button", L"urn:a")->object.Get(), first->object.Get());
    EXPECT_NE(copy.FindControlClass(L"ok", L"button", L"urn:a")->object, nullptr);

    // No entry was marked as used, so all of them go. The count of 2 comes from first and second;
    // the clones add to the same counter, so it also shows that the copy's controls were left
    // alone.
    theme.PurgeUnused();
    EXPECT_TRUE(theme.ControlClasses().empty());
    EXPECT_EQ(detaches, 2);

    Theme failing;
    PageObjectEntry* broken = failing.AddControlClass(L"x", L"y", L"z");
    auto prototype = MakeComObject<PrototypeControl>(detaches);
    prototype->failClone = true;
    broken->object = prototype;
    Theme target;
    // The error of the failing clone comes out of CopyInto unchanged.
    EXPECT_EQ(failing.CopyInto(target), E_ACCESSDENIED);
}

// Marks some entries as used, copies the theme, changes the copy and then purges the original,
// checking after each step that the other theme is unaffected.
TEST_F(ThemeTest, CopiesAreIndependentAndPurgingKeepsWhatIsUsed)
{
    LoadLayers();
    Page* main = theme.AddPage(nullptr, L"Main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(theme.AddPage(nullptr, L"Main"), main);
    // These calls are made only for the used mark they leave; caption, panel and the sounds stay
    // unmarked and fall to the purge.
    theme.GetFont(L"title");
    theme.GetFont(L"body");
    ImageDefinition* spinner = nullptr;
    theme.GetImageDef(nullptr, L"spinner", false, &spinner);

    Theme copy;
    ASSERT_EQ(theme.CopyInto(copy), S_OK);
    ThemeFont* copiedTitle = copy.FindFont(L"title");
    ASSERT_NE(copiedTitle, nullptr);
    // The used mark travels with a copied font but not with a copied image definition, as the
    // spinner check below shows.
    EXPECT_TRUE(copiedTitle->used);
    copiedTitle->style.faceName = L"Changed";
    copiedTitle->style.size = 99;
    EXPECT_EQ(theme.FindFont(L"title")->style.faceName, L"Verdana");
    const ImageDefinition* copiedSpinner = copy.FindImageDef(L"spinner");
    ASSERT_NE(copiedSpinner, nullptr);
    EXPECT_FALSE(copiedSpinner->used);
    ASSERT_EQ(copiedSpinner->frames.size(), 1u);
    // Frames are copied one by one: different objects with equal paths.
    EXPECT_NE(copiedSpinner->frames[0].get(), spinner->frames[0].get());
    EXPECT_EQ(TextOf(copiedSpinner->frames[0]->imagePath), TextOf(spinner->frames[0]->imagePath));
    ASSERT_NE(copy.FindPage(L"Main"), nullptr);
    EXPECT_NE(copy.FindPage(L"Main"), main);
    // Page names are matched with regard to case.
    EXPECT_EQ(copy.FindPage(L"main"), nullptr);

    theme.PurgeUnused();
    std::vector<std::wstring> fonts;
    for (const auto& font : theme.Fonts())
        fonts.push_back(TextOf(font->name));
    EXPECT_EQ(fonts, (std::vector<std::wstring>{L"body", L"title"}));
    ASSERT_EQ(theme.ImageDefs().size(), 1u);
    // The pointer obtained before the purge still names the surviving entry, which was kept in
    // place and not rebuilt.
    EXPECT_EQ(theme.ImageDefs()[0].get(), spinner);
    EXPECT_TRUE(theme.Sounds().empty());
    EXPECT_EQ(theme.FindPage(L"Main"), nullptr);

    copy.SetAnimationStart(1234);
    // The panel was purged from the original but lives on in the copy, and it receives the start
    // time without being marked as used.
    EXPECT_EQ(copy.FindImageDef(L"panel")->animationStart, 1234);
}

// A theme attached to an engine takes the engine's shared pictures, fonts and sounds.
class ThemeAttachTest : public osd_test::EngineTest {};

// Sets up definitions, fonts and sounds that partly name the same resource, attaches the theme
// twice and compares pointers to see what is shared.
TEST_F(ThemeAttachTest, DefinitionsTakeTheEnginesPicturesFontsAndSounds)
{
    Theme theme;
    // Name, picture, the six slices, and the draw mode it gets.
    struct Case {
        const wchar_t* name;
        const wchar_t* picture;
        LONG slices[6];
        LONG drawMode;
    };
    // The position of the non-zero slices picks the mode: positions 0 and 2 give 2, position 4
    // gives 3, and 1 together with 5 gives 4. A picture without slices gets 1, and no picture
    // gives 0.
    const Case cases[] = {
        {L"none", nullptr, {}, 0},
        {L"whole", L"/skin/whole.png", {}, 1},
        {L"across", L"/skin/across.png", {4, 0, 4, 0, 0, 0}, 2},
        {L"down", L"/skin/down.png", {0, 0, 0, 0, 3, 0}, 3},
        {L"both", L"/skin/both.png", {0, 2, 0, 0, 0, 2}, 4},
    };
    for (const Case& entry : cases) {
        ImageDefinition* definition = theme.AddImageDef(engine.get(), entry.name);
        ASSERT_NE(definition, nullptr);
        if (entry.picture)
            StoreTaskString(&definition->imagePath, entry.picture);
        definition->designSize[0] = 64;
        definition->designSize[1] = 32;
        // Copies all six values, so placement must have room for at least six.
        std::copy(std::begin(entry.slices), std::end(entry.slices), definition->placement);
        // A frame of a definition without a picture takes none either.
        StoreTaskString(&definition->AddFrame()->imagePath, L"/skin/frame.png");
    }
    ThemeFont* red = theme.AddFont(L"red");
    ThemeFont* blue = theme.AddFont(L"blue");
    red->style.faceName = blue->style.faceName = L"Liberation Sans";
    red->style.size = blue->style.size = 12;
    red->style.colour = 0xFF0000FF;
    blue->style.colour = 0xFFFF0000;
    StoreTaskString(&theme.AddSound(engine.get(), L"click")->file, L"/skin/click.wav");
    StoreTaskString(&theme.AddSound(engine.get(), L"tap")->file, L"/skin/click.wav");
    theme.backgroundPicture = L"/skin/back.png";

    theme.AttachToEngine(*engine);
    for (const Case& entry : cases) {
        // Names the case in failure messages, since the checks are the same for each pass of the
        // loop.
        SCOPED_TRACE(WideToUtf8(entry.name));
        const ImageDefinition* definition = theme.FindImageDef(entry.name);
        EXPECT_EQ(definition->drawMode, entry.drawMode);
        // Compares presence only, and stops the test on a mismatch because the lines below
        // dereference the image.
        ASSERT_EQ(definition->image != nullptr, entry.picture != nullptr);
        ASSERT_EQ(definition->frames[0]->image != nullptr, entry.picture != nullptr);
        if (!entry.picture)
            continue;
        EXPECT_EQ(definition->image->name, entry.picture);
        EXPECT_EQ(definition->image->designWidth, 64);
        EXPECT_EQ(definition->image->designHeight, 32);
        // Every frame names the same file at the same size: one shared picture.
        EXPECT_EQ(definition->frames[0]->image, theme.FindImageDef(L"whole")->frames[0]->image);
    }
    // Fonts that differ only in colour share one handle of the engine's table.
    ASSERT_NE(red->font, nullptr);
    EXPECT_EQ(red->font, blue->font);
    // A count of 1 also means that the engine's table held no font before the theme was attached.
    EXPECT_EQ(engine->Frame().Fonts().Count(), 1u);
    EXPECT_EQ(red->font->faceName, L"Liberation Sans");
    ASSERT_NE(theme.FindSound(L"click")->sound, nullptr);
    EXPECT_EQ(theme.FindSound(L"click")->sound, theme.FindSound(L"tap")->sound);
    EXPECT_EQ(theme.FindSound(L"click")->sound->name, L"/skin/click.wav");

    // Attaching again shares what the engine already holds.
    const std::size_t fonts = engine->Frame().Fonts().Count();
    // Taken before the second attach, so that an equal pointer afterwards proves reuse and not
    // just an equal name.
    const ImageResource* whole = theme.FindImageDef(L"whole")->image;
    theme.AttachToEngine(*engine);
    EXPECT_EQ(theme.FindImageDef(L"whole")->image, whole);
    EXPECT_EQ(engine->Frame().Fonts().Count(), fonts);

    // Attaching the theme leaves the background alone even though its path is set;
    // AttachBackground is the separate step that takes it.
    EXPECT_EQ(theme.backgroundImage, nullptr);
    theme.AttachBackground(*engine);
    ASSERT_NE(theme.backgroundImage, nullptr);
    EXPECT_EQ(theme.backgroundImage->name, L"/skin/back.png");
    // No background sound named, none taken.
    EXPECT_EQ(theme.backgroundSoundResource, nullptr);
}

} // namespace
} // namespace skin_test
