// A photo page in front of the real player: the page engine runs on the UI thread beside
// the player and the application object, with the build's control plug-in. The page's
// thumbnail grid is bound to a library folder of six pictures of different colours; the
// remote's Play has the page show them from its third cell, the remote's Next moves the
// show on, and behind music the remote's Pause pauses the show and the music. The
// pictures are painted in the overlay method and read back; the sound is read from
// SDL's disk driver.
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "PlayerPageHelpers.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace player_test;

namespace {

constexpr LONG kPaintWidth = 320;
constexpr LONG kPaintHeight = 240;

// The six pictures' colours, as ffmpeg names them and as painted pixels (0xRRGGBB).
struct PictureColour {
    const char* name;
    std::uint32_t rgb;
};
constexpr std::array<PictureColour, 6> kColours = {{{"red", 0xFF0000},
                                                    {"lime", 0x00FF00},
                                                    {"blue", 0x0000FF},
                                                    {"yellow", 0xFFFF00},
                                                    {"cyan", 0x00FFFF},
                                                    {"magenta", 0xFF00FF}}};

bool SameColour(std::uint32_t pixel, std::uint32_t rgb)
{
    for (const int shift : {16, 8, 0}) {
        const int got = static_cast<int>((pixel >> shift) & 0xFF);
        const int want = static_cast<int>((rgb >> shift) & 0xFF);
        if (got < want - 8 || got > want + 8)
            return false;
    }
    return true;
}

// The page: the grid bound in InitPage to the folder the test names; Play shows the
// bound pictures from the third (behind the music while music plays), Next moves the
// show on and Pause pauses.
std::string PhotoPage(const std::wstring& folderId)
{
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='photos'>"
           "<controls><c:thumbnail id='photos' pos='0,0' size='160,120' cellwidth='40' cellheight='40'/></controls>"
           "<layout><group id='root' root='yes' size='160,120'><controlgroup id='grid' size='160,120'>"
           "<control id='photos'/></controlgroup></group></layout>"
           "<behavior scriptlang='javascript'>function PhotoPage(){}\n"
           "PhotoPage.prototype = new baseClass();\n"
           "PhotoPage.prototype.InitPage = function(a, b, bag) {\n"
           "  page.GetControl('photos').BindData(lumaro.GetContainer('', '"
        + WideToUtf8(folderId)
        + "', '*', '', false), false, '');\n"
          "};\n"
          "PhotoPage.prototype.OnMessage = function(vmsg) {\n"
          "  if (vmsg == "
        + std::to_string(vmsgPlay)
        + ") { player.ShowPictures(page.GetControl('photos'), 2, false, false, false, player.playing); return true; }\n"
          "  if (vmsg == "
        + std::to_string(vmsgNext)
        + ") { player.Next(); return true; }\n"
          "  if (vmsg == "
        + std::to_string(vmsgPause)
        + ") { player.Pause(); return true; }\n"
          "  return false;\n"
          "};\n"
          "baseClass = PhotoPage;</behavior></page>\n";
}

class PlayerSlideshowPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Without the effect each picture is painted at once in its final place.
        Settings::MainProcessRecord().slideShowEffect = 0;
        Settings::MainProcessRecord().slideShowDelay = 6;
        services_test::ContentLibrary& library = services_test::ContentLibrary::Get();
        const std::int64_t folder =
            library_test::Import(library.Store(), library.Id(L"Songs"), true, L"object.container.storageFolder",
                                 {{L"dc:title", L"Holiday"}});
        ASSERT_GE(folder, 0);
        folderId = std::to_wstring(folder);
        for (std::size_t i = 0; i < kColours.size(); ++i) {
            const std::string path = scratch.File(std::string("photo") + std::to_string(i + 1) + ".png");
            ASSERT_TRUE(test_support::RunFfmpeg("-y -f lavfi -i color=c=" + std::string(kColours[i].name)
                                                + ":s=32x24 -frames:v 1 " + path));
            ASSERT_GE(
                library_test::Import(library.Store(), folder, false, L"object.item.imageItem.photo",
                                     {{L"dc:title", L"Photo " + std::to_wstring(i + 1)},
                                      {L"res", Utf8ToWide(path), {{L"protocolInfo", L"http-get:*:image/png:*"}}}}),
                0);
        }
        host->Run([&] { player->SetOutputGeometry(0, 0, kPaintWidth, kPaintHeight, 1.0f); });
        StartPages(PhotoPage(folderId));
        // The grid's browse fills it after the page has loaded; the show takes what the
        // grid holds when Play is pressed.
        ASSERT_TRUE(host->RunUntil([&] { return GridCount() == static_cast<LONG>(kColours.size()); }));
    }

    // The pictures the page's grid holds now. On the UI thread.
    LONG GridCount()
    {
        Page* page = engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page;
        ComPtr<ILumaroControl> control;
        ComPtr<ILumaroThumbnail> grid;
        LONG count = 0;
        if (page && SUCCEEDED(page->GetControl(L"photos", &control)) && control
            && SUCCEEDED(control->QueryInterface(ILumaroThumbnail::Iid, reinterpret_cast<void**>(grid.GetAddressOf()))))
            grid->GetCount(&count);
        return count;
    }

    // The show's pictures by title, in the order of the list it was given: the order in
    // which the page's grid lists them.
    std::vector<std::wstring> ShownTitles()
    {
        std::vector<std::wstring> titles;
        host->Run([&] {
            ComPtr<IDispatch> shown;
            player->GetSlideShowList(shown.GetAddressOf());
            ComPtr<ISearchResult> pictures;
            if (!shown
                || FAILED(shown->QueryInterface(ISearchResult::Iid, reinterpret_cast<void**>(pictures.GetAddressOf()))))
                return;
            LONG count = 0;
            pictures->get_Count(&count);
            for (LONG i = 0; i < count; ++i) {
                ComPtr<ISearchResultItem> item;
                Bstr title;
                if (SUCCEEDED(pictures->get_Item(i, item.GetAddressOf())) && item)
                    item->GetPropertyStringValue(Bstr(L"dc:title").Get(), &title);
                titles.emplace_back(title.view());
            }
        });
        return titles;
    }

    // What the show holds now: its position text, the shown item's title, and whether
    // the picture is loaded with its media data.
    struct Shown {
        std::wstring position;
        std::wstring title;
        bool loaded = false;
    };

    Shown Current()
    {
        Shown shown;
        Bstr position;
        player->GetSlideShowProgress(&position);
        shown.position = position.view();
        ComPtr<ISearchResultItem> item;
        player->GetSlideShowMediaItem(item.GetAddressOf());
        Bstr title;
        if (item)
            item->GetPropertyStringValue(Bstr(L"dc:title").Get(), &title);
        shown.title = title.view();
        LONG progress = 0;
        player->GetLoadingProgress(&progress);
        shown.loaded = progress == -1;
        return shown;
    }

    // The pixel the show paints at the output's centre after a tick.
    std::uint32_t CentrePixel()
    {
        player->Tick(0);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPaintWidth) * kPaintHeight, 0u);
        if (!player->PaintToBuffer(pixels.data(), kPaintWidth, kPaintHeight))
            return 0;
        return pixels[static_cast<std::size_t>(kPaintHeight / 2) * kPaintWidth + kPaintWidth / 2] & 0xFFFFFFu;
    }

    // The colour of the picture "Photo n".
    static std::uint32_t ColourOf(const std::wstring& title)
    {
        return kColours[static_cast<std::size_t>(std::stoi(WideToUtf8(title.substr(title.find(L' ') + 1)))) - 1].rgb;
    }

    // Ticks the show on the UI thread until it paints the picture of that colour.
    bool PaintsColour(std::uint32_t rgb)
    {
        return host->RunUntil([&] { return Current().loaded && SameColour(CentrePixel(), rgb); });
    }

    std::wstring folderId;
};

TEST_F(PlayerSlideshowPageTest, ThePagesGridShowsItsPicturesFromTheThirdAndTheRemoteMovesTheShowOn)
{
    ForgetEvents();
    ASSERT_TRUE(Remote(vmsgPlay));
    EXPECT_EQ(Events(), std::vector<std::wstring>{PlayerEvent::kStartSlideshow});
    const std::vector<std::wstring> titles = ShownTitles();
    ASSERT_EQ(titles.size(), kColours.size()) << "the grid is bound to the folder";
    // The grid's third picture is the first shown: its title, its place and its colour.
    EXPECT_TRUE(PaintsColour(ColourOf(titles[2])));
    Shown shown;
    host->Run([&] { shown = Current(); });
    EXPECT_EQ(shown.position, L"3 / 6");
    EXPECT_EQ(shown.title, titles[2]);

    // The move happens at once when the next picture is ready, else at the tick after it
    // arrives.
    ForgetEvents();
    ASSERT_TRUE(Remote(vmsgNext));
    EXPECT_TRUE(host->RunUntil([&] {
        player->Tick(0);
        return std::count(frame.events.begin(), frame.events.end(), std::wstring(PlayerEvent::kSlideshowPictureChange))
            == 1;
    }));
    EXPECT_TRUE(PaintsColour(ColourOf(titles[3])));
    host->Run([&] { shown = Current(); });
    EXPECT_EQ(shown.position, L"4 / 6");
    EXPECT_EQ(shown.title, titles[3]);
}

TEST_F(PlayerSlideshowPageTest, BehindMusicTheMusicPlaysOnAndTheRemotesPausePausesBoth)
{
    MakeTone("gate.mp3", 30);
    ComPtr<ISearchResultItem> track = host->Item(L"Gate");
    ASSERT_TRUE(track);
    CallScript(L"setVolume", {Variant(1000L)});
    CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
    ASSERT_GT(LevelAfterChange(), 0.05);
    ASSERT_TRUE(Remote(vmsgPlay));
    VARIANT_BOOL background = VARIANT_FALSE;
    host->Run([&] { player->get_backgroundslideshow(&background); });
    EXPECT_EQ(background, VARIANT_TRUE);
    const std::vector<std::wstring> titles = ShownTitles();
    ASSERT_EQ(titles.size(), kColours.size());
    EXPECT_TRUE(PaintsColour(ColourOf(titles[2])));
    EXPECT_GT(LevelAfterChange(), 0.05) << "the music plays on behind the pictures";

    ForgetEvents();
    ASSERT_TRUE(Remote(vmsgPause));
    VARIANT_BOOL paused = VARIANT_FALSE;
    host->Run([&] { player->get_paused(&paused); });
    EXPECT_EQ(paused, VARIANT_TRUE);
    EXPECT_LT(LevelAfterChange(), 1e-4) << "the music is paused";
    // The show stands however long it waits.
    Shown shown;
    host->Run([&] {
        for (int i = 0; i < 3; ++i)
            player->Tick(7000);
        shown = Current();
    });
    EXPECT_EQ(shown.position, L"3 / 6");
    const std::vector<std::wstring> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), std::wstring(PlayerEvent::kSlideshowPictureChange)), 0);
}

} // namespace
