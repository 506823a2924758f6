// The resource checkpoints of the page stack: a navigation that replaces entries, and a
// Back once the page left has played its exit, return the engine's tables, atlas and load
// counters to where they were before the removed pages, whichever thread loaded them; a
// page whose load fails leaves none of its resources behind, and unloading everything
// destroys every table.
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/skin/Theme.h"
#include "platform/text/Utf.h"

#include <fstream>

namespace osd_test {
namespace {

class CheckpointTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Each page's picture: "a" a small one, the others one that needs an atlas page
        // of its own; "plain" acquires nothing.
        for (const char* name : {"a", "b", "c", "d"}) {
            const int size = std::string(name) == "a" ? 100 : 1000;
            std::ofstream(pageFolder.Path() + name + ".png", std::ios::binary) << PngBytes(size, size);
            AddResourcePage(name, "");
        }
        AddPage("plain");
        // The layout's group gets no site, so "broken" fails after its control acquired.
        AddResourcePage("broken", "<layout><group id='root' root='yes'/></layout>");
        engine->Hooks().createControlSite = [](Page&, IControlSite**) { return E_FAIL; };
        // The one control of a page acquires its picture, font, sound and image texture;
        // that of "c" and "broken" also adds a definition to the global theme, whose
        // picture the page's load takes.
        engine->Hooks().createControl = [this](const std::wstring&, const std::wstring&, Page& page, PageObjectEntry&) {
            const std::wstring name = page.Name() == L"broken" ? L"b" : page.Name();
            const std::wstring picture = Utf8ToWide(pageFolder.Path()) + name + L".png";
            ImageResource* image = nullptr;
            engine->Frame().AcquireImage(picture.c_str(), 640, 480, &image);
            SkinFontStyle style;
            const std::wstring face = L"Face " + name;
            style.faceName = face.c_str();
            style.size = 16;
            FontHandle* font = nullptr;
            engine->Frame().AcquireFont(style, &font);
            SoundResource* sound = nullptr;
            engine->Resources().AcquireSound((name + L".wav").c_str(), &sound);
            ImageTexture* texture = nullptr;
            engine->Draw().InternImageTexture((name + L"-texture.png").c_str(), &texture);
            if (page.Name() == L"c" || page.Name() == L"broken") {
                ImageDefinition* definition = nullptr;
                engine->Resources().GlobalTheme().GetImageDef(engine.get(), (page.Name() + L"-definition.png").c_str(),
                                                              true, &definition);
            }
            return E_FAIL;
        };
    }

    void AddResourcePage(const std::string& name, const std::string& layout)
    {
        AddPage(name);
        std::ofstream(pageFolder.Path() + name)
            << "<page xmlns:t='urn:resources'><controls><t:c id='c'/></controls>" << layout << "</page>\n";
    }

    // Packs what is global into the atlas, as the frame's next device set-up does.
    void SetDevice() { ASSERT_EQ(engine->Frame().SetDevice(nullptr), S_OK); }

    // The global theme's picture of the definition a page added.
    ImageResource* DefinitionImage(const std::wstring& page)
    {
        ImageDefinition* definition =
            engine->Resources().GlobalTheme().FindImageDef((page + L"-definition.png").c_str());
        return definition ? definition->image : nullptr;
    }

    // The atlas beyond its checkpoint: its page surfaces and the images copied into them.
    std::pair<size_t, size_t> AtlasSurfaces() const
    {
        return {engine->Frame().Drawing().atlas.PageCount(), engine->Frame().Drawing().atlas.ProcessedCount()};
    }
};

TEST_F(CheckpointTest, ReplacingAPageReturnsTheTablesTheAtlasAndTheCountersToBeforeIt)
{
    ASSERT_EQ(Go("a"), S_OK);
    SetDevice();
    const ResourceCheckpoint beforeB = engine->Resources().TakeCheckpoint();
    const auto surfacesBeforeB = AtlasSurfaces();
    EXPECT_EQ(beforeB.imageCount, 1u);
    EXPECT_EQ(beforeB.atlas.pageCount, 1);

    ASSERT_EQ(Go("b"), S_OK);
    // The entry records the engine before its page's own resources became global.
    EXPECT_EQ(engine->Pages().StackEntry(1)->checkpoint, beforeB);
    SetDevice();
    const ResourceCheckpoint withB = engine->Resources().TakeCheckpoint();
    EXPECT_EQ(withB.imageCount, 2u);
    EXPECT_EQ(withB.fontCount, beforeB.fontCount + 1);
    EXPECT_EQ(withB.imageTextureCount, beforeB.imageTextureCount + 1);
    EXPECT_EQ(withB.soundCount, beforeB.soundCount + 1);
    EXPECT_EQ(withB.atlas.pageCount, 2);
    EXPECT_NE(AtlasSurfaces(), surfacesBeforeB);

    // "plain" takes b's place: b's picture, font, sound, texture and atlas page go.
    ASSERT_EQ(Jump("plain", true), S_OK);
    EXPECT_EQ(engine->Resources().TakeCheckpoint(), beforeB);
    EXPECT_EQ(AtlasSurfaces(), surfacesBeforeB);
    SetDevice();
    EXPECT_EQ(engine->Resources().TakeCheckpoint(), beforeB);

    // b loads again as new and packs into a page of its own again.
    ASSERT_EQ(Go("b"), S_OK);
    SetDevice();
    EXPECT_EQ(engine->Resources().TakeCheckpoint(), withB);
}

TEST_F(CheckpointTest, GoingBackFreesThePagesRemovedOnceThePageLeftHasPlayedItsExit)
{
    ASSERT_EQ(Go("a"), S_OK);
    SetDevice();
    const ResourceCheckpoint beforeB = engine->Resources().TakeCheckpoint();
    const auto surfacesBeforeB = AtlasSurfaces();
    for (const char* name : {"b", "c", "d"}) {
        ASSERT_EQ(Go(name), S_OK);
        SetDevice();
        Tick(66);
    }
    const ResourceCheckpoint beforeC = engine->Pages().StackEntry(2)->checkpoint;
    EXPECT_EQ(engine->Resources().TakeCheckpoint().atlas.pageCount, 4);
    // The page left still plays its exit from what it acquired; once it has gone, what c
    // and d acquired goes, and the theme's definition that c added holds no picture.
    ASSERT_EQ(engine->Pages().Back(2), S_OK);
    EXPECT_EQ(engine->Resources().TakeCheckpoint().imageCount, 5u);
    EXPECT_NE(DefinitionImage(L"c"), nullptr);
    Tick(66);
    EXPECT_EQ(engine->Resources().TakeCheckpoint(), beforeC);
    EXPECT_EQ(DefinitionImage(L"c"), nullptr);
    // The navigation that replaces b returns to before b; the next page's load takes the
    // theme's definition again.
    ImageResource* definitionWhilePlainLoads = reinterpret_cast<ImageResource*>(this);
    engine->Hooks().beforePageLoad = [&](const std::wstring&) { definitionWhilePlainLoads = DefinitionImage(L"c"); };
    ASSERT_EQ(Jump("plain", true), S_OK);
    EXPECT_EQ(definitionWhilePlainLoads, nullptr);
    // The page loaded that picture with itself: only its packing is still due.
    ResourceCheckpoint expected = beforeB;
    expected.imageCount += 1;
    expected.loadedImageCount += 1;
    EXPECT_EQ(engine->Resources().TakeCheckpoint(), expected);
    EXPECT_NE(DefinitionImage(L"c"), nullptr);
    EXPECT_EQ(AtlasSurfaces(), surfacesBeforeB);
    EXPECT_EQ(CurrentPage(), "plain");
    EXPECT_EQ(engine->Pages().StackSize(), 2u);
}

TEST_F(CheckpointTest, APageMadeOnTheWorkerTakesItsResourcesAlongWhenItIsLeft)
{
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_EQ(Go("plain"), S_OK);
    SetDevice();
    const ResourceCheckpoint beforeA = engine->Resources().TakeCheckpoint();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Go("a", true), S_OK);
        WaitForWorker();
        ASSERT_EQ(CurrentPage(), "a");
        // What a acquired on the worker became global after its entry's checkpoint.
        EXPECT_EQ(engine->Pages().StackEntry(1)->checkpoint, beforeA);
        SetDevice();
        EXPECT_EQ(engine->Resources().TakeCheckpoint().imageCount, beforeA.imageCount + 1);
        EXPECT_EQ(engine->Resources().TakeCheckpoint().atlas.pageCount, beforeA.atlas.pageCount + 1);
        Tick(66);
        ASSERT_EQ(engine->Pages().Back(1), S_OK);
        Tick(66);
        EXPECT_EQ(engine->Resources().TakeCheckpoint(), beforeA);
    }
}

TEST_F(CheckpointTest, ResourcesAcquiredAgainWhileThePageLeftPlaysItsExitStay)
{
    ASSERT_EQ(Go("plain"), S_OK);
    ASSERT_EQ(Go("a"), S_OK);
    SetDevice();
    Tick(66);
    const ResourceCheckpoint withA = engine->Resources().TakeCheckpoint();
    // The page below takes a's picture while a plays its exit: the picture is shared
    // now, so a's resources stay when a goes.
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    ImageResource* shared = nullptr;
    engine->Frame().AcquireImage((Utf8ToWide(pageFolder.Path()) + L"a.png").c_str(), 640, 480, &shared);
    ASSERT_NE(shared, nullptr);
    Tick(66);
    EXPECT_EQ(engine->Resources().TakeCheckpoint(), withA);
    EXPECT_EQ(engine->Frame().Drawing().images.At(0), shared);
}

TEST_F(CheckpointTest, UnloadingEverythingDestroysEveryTableAndTheAtlas)
{
    ASSERT_EQ(Go("a"), S_OK);
    SetDevice();
    ASSERT_EQ(Go("c"), S_OK);
    SetDevice();
    EXPECT_NE(DefinitionImage(L"c"), nullptr);
    engine->UnloadAll();
    const ResourceCheckpoint left = engine->Resources().TakeCheckpoint();
    EXPECT_EQ(left.imageCount, 0u);
    EXPECT_EQ(left.fontCount, 0u);
    EXPECT_EQ(left.imageTextureCount, 0u);
    EXPECT_EQ(left.soundCount, 0u);
    EXPECT_EQ(left.atlas.pageCount, 0);
    EXPECT_EQ(AtlasSurfaces(), (std::pair<size_t, size_t>{0, 0}));
    EXPECT_EQ(DefinitionImage(L"c"), nullptr);
}

TEST_F(CheckpointTest, AnAtlasRebuildPacksEachEntrysCheckpointAgain)
{
    // A running engine (no skin of its own) whose full-screen viewport changes size.
    OsdEngineStartValues values;
    values.programFolder = Utf8ToWide(pageFolder.Path());
    values.pluginFolder = values.programFolder;
    engine->Start(values);
    for (const std::string& name : pageNames)
        engine->Pages().InsertPageEntry({Utf8ToWide(name), {Utf8ToWide(pageFolder.Path() + name)}});
    const auto viewport = [this](bool fullScreen, LONG width, LONG height) {
        engine->Frame().SetViewport(fullScreen, 0, 4.0f / 3.0f, width, height, width, height, width, height);
    };
    viewport(false, 640, 480);
    ASSERT_EQ(Go("a"), S_OK);
    SetDevice();
    ASSERT_EQ(Go("plain"), S_OK);
    // a's full-screen cell doubles; the second entry keeps the atlas of a alone at that
    // size, so returning to it leaves no free space over a's cells.
    viewport(true, 1280, 960);
    EXPECT_EQ(engine->Pages().StackEntry(1)->checkpoint.loadedImageCount, 1u);
    ASSERT_EQ(Jump("plain", true), S_OK);
    const ImageResource& a = *engine->Frame().Drawing().images.At(0);
    const std::vector<AtlasFreeRect>& free = engine->Frame().Drawing().atlas.Atlas().FreeRects();
    for (const ImageAtlasPlace& place : a.places) {
        ASSERT_GE(place.page, 0);
        for (const AtlasFreeRect& rect : free) {
            const bool overlaps = rect.page == place.page && rect.x < place.cellX + place.cellWidth
                && place.cellX < rect.x + rect.width && rect.y < place.cellY + place.cellHeight
                && place.cellY < rect.y + rect.height;
            EXPECT_FALSE(overlaps) << place.cellWidth << " at " << place.cellX << "," << place.cellY;
        }
    }
}

TEST_F(CheckpointTest, APageThatFailsToLoadLeavesNothingBehind)
{
    ASSERT_EQ(Go("a"), S_OK);
    SetDevice();
    const ResourceCheckpoint before = engine->Resources().TakeCheckpoint();
    EXPECT_EQ(Go("broken"), E_FAIL);
    EXPECT_EQ(engine->Resources().TakeCheckpoint(), before);
    EXPECT_TRUE(engine->Frame().Drawing().loadingImages.empty());
    EXPECT_TRUE(engine->Frame().Drawing().loadingFonts.empty());
    EXPECT_TRUE(engine->Frame().Drawing().loadingTextures.empty());
    // The definition the failed page added to the global theme holds no picture of it.
    EXPECT_EQ(DefinitionImage(L"broken"), nullptr);
    // The next page acquires the same names anew, and the definition's picture.
    ASSERT_EQ(Go("b"), S_OK);
    const ResourceCheckpoint withB = engine->Resources().TakeCheckpoint();
    EXPECT_EQ(withB.imageCount, before.imageCount + 2);
    EXPECT_EQ(withB.fontCount, before.fontCount + 1);
    EXPECT_EQ(withB.soundCount, before.soundCount + 1);
    EXPECT_NE(DefinitionImage(L"broken"), nullptr);
    EXPECT_EQ(CurrentPage(), "b");
}

} // namespace
} // namespace osd_test
