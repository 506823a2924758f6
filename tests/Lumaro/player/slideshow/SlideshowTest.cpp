// The slideshow over player item lists of ffmpeg-made solid-colour pictures, with a
// recording event sink: where a show starts, its moves with repeat and a single picture,
// the events of each operation, rotation, the three-bitmap limit, pictures that cannot be
// decoded, the loader thread's end, and the painting of the cross-fade.
#include "Lumaro/player/slideshow/Slideshow.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/player/ItemList.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/RandomNumbers.h"
#include "medialib/didl/MediaObject.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class RecordingSink final : public IPlayerEventSink {
public:
    HRESULT RestoreOutput() override { return S_OK; }
    HRESULT FireEvent(const wchar_t* name) override
    {
        events.emplace_back(name);
        return S_OK;
    }
    OSDScreenMode GetDisplayMethod() override { return osmOverlay; }
    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        *device = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetOverscan(float* left, float* right, float* top, float* bottom) override
    {
        *left = *right = *top = *bottom = 0.0f;
        return S_OK;
    }
    HRESULT GetMediaData(ISearchResultItem*, ISearchResultItemData** data) override
    {
        *data = nullptr;
        return E_NOTIMPL;
    }
    void EndBackgroundSlideshow() override { ++backgroundEnds; }

    // The events since the last call.
    std::vector<std::wstring> Take() { return std::exchange(events, {}); }

    std::vector<std::wstring> events;
    int backgroundEnds = 0;
};

using Events = std::vector<std::wstring>;

ComPtr<ISearchResultItem> ItemOf(const std::wstring& upnpClass, const std::wstring& resource)
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(upnpClass);
    object->SetContainer(false);
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(L"res");
    element->value.SetText(resource);
    object->AddElement(std::move(element));
    ComPtr<ISearchResultItem> item;
    EXPECT_EQ(BrowseItem::CreateForObject(object, item.GetAddressOf()), S_OK);
    return item;
}

// A solid colour drawn through scaling may be off by one in a channel.
void ExpectBlue(std::uint32_t pixel)
{
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_LE((pixel >> 16) & 0xFF, 2u);
    EXPECT_LE((pixel >> 8) & 0xFF, 2u);
    EXPECT_GE(pixel & 0xFF, 253u);
}

std::uint32_t PixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y)
{
    return pixels[static_cast<size_t>(y) * width + x];
}

class SlideshowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        for (const char* colour : {"red", "blue", "lime"})
            ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=" + std::string(colour) + ":s=64x48 -frames:v 1 "
                                                + folder.Path() + "/" + colour + ".png"));
        Settings::MainProcessRecord().slideShowDelay = 6;
        Settings::MainProcessRecord().slideShowEffect = 1;
        SeedRandom15(7);
        show.SetOutputGeometry(0, 0, 720, 480, 1.0f);
        show.StartThread(&sink);
    }

    void TearDown() override { show.Shutdown(); }

    // A picture file of that colour under its own name, so that each one is told apart.
    std::wstring Picture(const std::string& colour, int number)
    {
        const std::string path = folder.Path() + "/" + colour + std::to_string(number) + ".png";
        std::filesystem::copy_file(folder.Path() + "/" + colour + ".png", path,
                                   std::filesystem::copy_options::overwrite_existing);
        return Utf8ToWide(path);
    }

    // A list of pictures cycling through the three colours.
    ComPtr<ItemList> Pictures(int count)
    {
        ComPtr<ItemList> list = MakeComObject<ItemList>();
        static const char* const colours[] = {"red", "blue", "lime"};
        for (int i = 0; i < count; ++i)
            list->Append(ItemOf(L"object.item.imageItem.photo", Picture(colours[i % 3], i)).Get());
        return list;
    }

    void Start(ItemList* list, LONG index, bool repeat = true, bool paused = false, bool shuffle = false)
    {
        ASSERT_EQ(show.Start(static_cast<ISearchResult*>(list), index, paused, shuffle, repeat), S_OK);
        Settle();
    }

    // Lets the loader finish and the show take the decoded pictures in.
    void Settle()
    {
        show.WaitForLoads();
        show.Tick(0);
    }

    std::wstring CurrentName() { return std::filesystem::path(show.GetCurrentPictureUrl()).stem().wstring(); }

    std::vector<std::uint32_t> Painted(int width = 720, int height = 480)
    {
        std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, 0xABABABABu);
        EXPECT_TRUE(show.PaintToBuffer(pixels.data(), width, height));
        return pixels;
    }

    test_support::TemporaryFolder folder{"lumaro-slideshow"};
    RecordingSink sink;
    Slideshow show;
};

TEST_F(SlideshowTest, TheShowStartsWhereTheListSays)
{
    struct Case {
        const char* name;
        int leadingSongs;
        int pictures;
        LONG start;
        const wchar_t* current;
        const wchar_t* position;
    };
    const Case cases[] = {
        {"an only picture after two songs, started at its list index", 2, 1, 2, L"red0", L"1 / 1"},
        {"a start past the pictures", 0, 4, 9, L"red0", L"1 / 4"},
        {"a negative start", 0, 4, -1, L"red0", L"1 / 4"},
        {"the third of twelve", 0, 12, 2, L"lime2", L"3 / 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<ItemList> list = MakeComObject<ItemList>();
        for (int i = 0; i < c.leadingSongs; ++i)
            list->Append(ItemOf(L"object.item.audioItem.musicTrack", L"/nowhere/song.mp3").Get());
        ComPtr<ItemList> pictures = Pictures(c.pictures);
        for (LONG i = 0; i < pictures->GetCount(); ++i) {
            ComPtr<ISearchResultItem> item;
            pictures->GetItem(i, item.GetAddressOf());
            list->Append(item.Get());
        }
        Start(list.Get(), c.start);
        EXPECT_TRUE(show.IsActive());
        EXPECT_EQ(CurrentName(), c.current);
        EXPECT_EQ(show.GetPositionText(), c.position);
        EXPECT_EQ(show.GetLoadingProgress(), -1);
        ComPtr<IDispatch> shown;
        ASSERT_EQ(show.GetPictureList(shown.GetAddressOf()), S_OK);
        ComPtr<ISearchResult> result;
        ASSERT_EQ(shown->QueryInterface(ISearchResult::Iid, reinterpret_cast<void**>(result.GetAddressOf())), S_OK);
        LONG count = 0;
        result->get_Count(&count);
        EXPECT_EQ(count, c.pictures);
        show.Stop(false);
    }
}

TEST_F(SlideshowTest, ShuffleKeepsTheStartPictureExceptForANegativeStart)
{
    ComPtr<ItemList> list = Pictures(8);
    Start(list.Get(), 5, true, false, true);
    EXPECT_EQ(CurrentName(), L"lime5");
    show.Stop(false);
    SeedRandom15(7);
    const std::wstring tracked = show.GetPositionText();
    show.Stop(false);
    SeedRandom15(7);
    Start(list.Get(), -3, true, false, true);
    EXPECT_EQ(show.GetPositionText(), L"1 / 8");
    EXPECT_NE(tracked, L"1 / 8") << "the seed should move the start picture away from the front";
}

TEST_F(SlideshowTest, RepeatDecidesTheMoveFromTheLastPictureAndOnePictureNeverMoves)
{
    ComPtr<ItemList> list = Pictures(3);
    Start(list.Get(), 2, false);
    sink.Take();
    show.Next();
    EXPECT_EQ(CurrentName(), L"lime2");
    show.Tick(7000);
    EXPECT_EQ(CurrentName(), L"lime2");
    EXPECT_EQ(sink.Take(), Events{});

    show.SetRepeat(true);
    show.Next();
    EXPECT_EQ(CurrentName(), L"red0");
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kSlideshowPictureChange});

    show.Stop(false);
    ComPtr<ItemList> one = Pictures(1);
    Start(one.Get(), 0, true);
    sink.Take();
    show.Next();
    show.Previous();
    show.Tick(7000);
    EXPECT_EQ(CurrentName(), L"red0");
    EXPECT_EQ(sink.Take(), Events{});
}

TEST_F(SlideshowTest, EachOperationFiresItsEvents)
{
    ComPtr<ItemList> list = Pictures(5);
    ASSERT_EQ(show.Start(static_cast<ISearchResult*>(list.Get()), 1, false, false, true), S_OK);
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kStartSlideshow});
    Settle();

    show.Next();
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kSlideshowPictureChange});
    EXPECT_EQ(show.GetPositionText(), L"3 / 5");
    Settle();

    show.Pause();
    show.Pause();
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kPause});
    show.Tick(60000);
    EXPECT_EQ(show.GetPositionText(), L"3 / 5");
    // Resuming moves on at once.
    show.Resume();
    EXPECT_EQ(sink.Take(), (Events{PlayerEvent::kResume, PlayerEvent::kSlideshowPictureChange}));
    EXPECT_EQ(show.GetPositionText(), L"4 / 5");
    Settle();

    show.ShowAt(0);
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kSlideshowPictureChange});
    EXPECT_EQ(CurrentName(), L"red0");
    Settle();

    show.SetShuffle(true);
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kSlideshowPictureChange});
    EXPECT_TRUE(show.GetShuffle());
    EXPECT_EQ(CurrentName(), L"red0");
    EXPECT_EQ(show.GetPositionText(), L"1 / 5");
    Settle();

    // The timer moves on once the delay has passed.
    show.Tick(6000);
    EXPECT_EQ(sink.Take(), Events{});
    show.Tick(1);
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kSlideshowPictureChange});

    show.Stop(true);
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kStopSlideshow});
    EXPECT_EQ(sink.backgroundEnds, 1);
    EXPECT_FALSE(show.IsActive());

    Start(list.Get(), 0);
    sink.Take();
    show.Stop(false);
    EXPECT_EQ(sink.Take(), Events{});
    EXPECT_EQ(sink.backgroundEnds, 1);
}

TEST_F(SlideshowTest, ListChangesKeepTheOrderInStep)
{
    ComPtr<ItemList> list = Pictures(4);
    Start(list.Get(), 3);
    // Removing an earlier entry moves the current position back with it.
    show.ItemRemoved(0);
    EXPECT_EQ(show.GetPositionText(), L"3 / 3");
    EXPECT_EQ(CurrentName(), L"red3");
    // The current entry itself, the last one: the next move goes to the front, whose
    // picture was never asked for and is loaded for the waiting move. The pictures
    // array stays as the list was shown, so the front entry now reads the first item.
    show.ItemRemoved(2);
    show.Next();
    EXPECT_EQ(CurrentName(), L"red3");
    Settle();
    EXPECT_EQ(CurrentName(), L"red0");
    EXPECT_EQ(show.GetPositionText(), L"1 / 2");
    show.ItemInserted(1);
    Settle();
    EXPECT_EQ(show.GetPositionText(), L"1 / 3");
    EXPECT_LE(show.BitmapsHeld(), 3);

    // A removed current entry at the end leaves its position past the order; stopping
    // and reshuffling still find their way.
    show.Stop(false);
    Start(list.Get(), 3);
    show.ItemRemoved(3);
    show.SetShuffle(false);
    EXPECT_EQ(show.GetPositionText(), L"1 / 4");
    show.ItemRemoved(3);
    show.Stop(false);
    EXPECT_FALSE(show.IsActive());
}

TEST_F(SlideshowTest, FourClockwiseTurnsComeBackToZeroOnTheNextShow)
{
    ComPtr<ItemList> list = Pictures(3);
    Start(list.Get(), 0);
    for (int turn = 1; turn <= 4; ++turn) {
        show.Rotate(true);
        Settle();
        EXPECT_EQ(show.CurrentRotation(), 90.0f * turn);
    }
    // Shown again, the picture starts at 360 degrees, which the tick brings back to 0.
    show.ShowAt(0);
    show.Tick(0);
    EXPECT_EQ(show.CurrentRotation(), 0.0f);
    show.Rotate(false);
    show.Rotate(false);
    EXPECT_EQ(show.CurrentRotation(), -180.0f);
}

TEST_F(SlideshowTest, NoMoreThanThreeBitmapsWhileWalkingTwentyPictures)
{
    ComPtr<ItemList> list = Pictures(20);
    Start(list.Get(), 0);
    for (int step = 1; step <= 25; ++step) {
        show.Next();
        Settle();
        EXPECT_LE(show.BitmapsHeld(), 3) << "forward step " << step;
    }
    EXPECT_EQ(show.GetPositionText(), L"6 / 20");
    for (int step = 1; step <= 25; ++step) {
        show.Previous();
        Settle();
        EXPECT_LE(show.BitmapsHeld(), 3) << "backward step " << step;
    }
    EXPECT_EQ(show.GetPositionText(), L"1 / 20");
}

TEST_F(SlideshowTest, UndecodablePicturesAreEmptyLayersAndTheShowMovesOn)
{
    const std::string corrupt = folder.Path() + "/corrupt.jpg";
    std::ofstream(corrupt, std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture at all";
    ComPtr<ItemList> list = MakeComObject<ItemList>();
    list->Append(ItemOf(L"object.item.imageItem.photo", Picture("red", 0)).Get());
    list->Append(ItemOf(L"object.item.imageItem.photo", Utf8ToWide(corrupt)).Get());
    list->Append(ItemOf(L"object.item.imageItem.photo", Utf8ToWide(folder.Path() + "/missing.jpg")).Get());
    list->Append(ItemOf(L"object.item.imageItem.photo", Picture("blue", 3)).Get());
    Settings::MainProcessRecord().slideShowEffect = 0;
    Start(list.Get(), 0, false);
    for (const wchar_t* expected : {L"2 / 4", L"3 / 4", L"4 / 4"}) {
        show.Tick(6001);
        Settle();
        EXPECT_EQ(show.GetPositionText(), expected);
        if (std::wstring(expected) != L"4 / 4") {
            const std::vector<std::uint32_t> pixels = Painted();
            EXPECT_EQ(PixelAt(pixels, 720, 360, 240), 0u) << "nothing drawn for " << expected;
        }
    }
    ExpectBlue(PixelAt(Painted(), 720, 360, 240));
}

TEST_F(SlideshowTest, ShutdownEndsTheLoaderThread)
{
    ComPtr<ItemList> list = Pictures(3);
    ASSERT_EQ(show.Start(static_cast<ISearchResult*>(list.Get()), 0, false, false, false), S_OK);
    EXPECT_TRUE(show.LoaderRunning());
    show.Shutdown();
    EXPECT_FALSE(show.LoaderRunning());
    EXPECT_FALSE(show.IsActive());
}

TEST_F(SlideshowTest, PaintBlendsDuringTheFadeAndStretchesAfterIt)
{
    ComPtr<ItemList> list = Pictures(2);
    Start(list.Get(), 0);
    show.Next();
    Settle();
    show.Tick(500);

    // Both pictures cover the centre; the previous one is blended over black first.
    const float fade = 0.5f * (0.5f * (0.5f * 1.0f - 2.7f) + 2.7f);
    const int previousAlpha = static_cast<int>((1.0f - fade) * 255);
    const int currentAlpha = static_cast<int>(fade * 255);
    const double red = 255.0 * previousAlpha / 255.0 * (1.0 - currentAlpha / 255.0);
    const double blue = 255.0 * currentAlpha / 255.0;
    std::vector<std::uint32_t> pixels(720 * 480);
    auto blank = [&] { std::fill(pixels.begin(), pixels.end(), 0xFF123456u); };
    blank();
    std::unique_ptr<Bitmap> target;
    ASSERT_EQ(Bitmap::Create(720, 480, PixelFormat32bppARGB, &target), S_OK);
    std::unique_ptr<DeviceContext> context;
    ASSERT_EQ(DeviceContext::Create(&context), S_OK);
    context->SelectBitmap(target.get());
    ASSERT_TRUE(show.Paint(context.get()));
    const std::uint32_t centre = SurfaceRow(target->Surface(), 240)[360];
    EXPECT_NEAR(static_cast<double>((centre >> 16) & 0xFF), red, 2.0);
    EXPECT_NEAR(static_cast<double>(centre & 0xFF), blue, 2.0);
    EXPECT_EQ((centre >> 8) & 0xFF, 0u);
    EXPECT_EQ(SurfaceRow(target->Surface(), 0)[0], 0xFF000000u) << "the clear";

    show.Tick(600);
    ASSERT_TRUE(show.Paint(context.get()));
    ExpectBlue(SurfaceRow(target->Surface(), 240)[360]);

    // A turned picture is decoded again; until it is shown the previous one stays.
    show.Rotate(true);
    ASSERT_TRUE(show.Paint(context.get()));
    const std::uint32_t previous = SurfaceRow(target->Surface(), 240)[360];
    EXPECT_GE((previous >> 16) & 0xFF, 253u);
    EXPECT_LE(previous & 0xFF, 2u);
    Settle();
    context->SelectBitmap(nullptr);

    // Into a buffer nothing is cleared: outside the picture stays empty.
    const std::vector<std::uint32_t> buffer = Painted();
    ExpectBlue(PixelAt(buffer, 720, 360, 240));
    EXPECT_EQ(PixelAt(buffer, 720, 0, 0), 0u);

    show.Stop(false);
    EXPECT_FALSE(show.PaintToBuffer(pixels.data(), 720, 480));
}

} // namespace
