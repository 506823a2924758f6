// The slideshow over player item lists of ffmpeg-made solid-colour pictures, with a
// recording event sink: where a show starts, its moves with repeat and a single picture,
// its end without repeat, the events of each operation, rotation, the three-bitmap
// limit, pictures that cannot be decoded, another server's pictures that name local files,
// the loader thread's end, and the painting of the cross-fade and of each layer where its
// pattern places it.
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/slideshow/SlideshowDrawing.h"
#include "SlideshowTestHelpers.h"
#include "idl/UpnpServiceClient.h"
#include "support/LastAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace slideshow_test;

namespace {

class SlideshowTest : public ShowTest {};

// The client of a media server on another computer.
class OtherServerClient final : public ComObject<IUpnpServiceClient> {
public:
    HRESULT GetServer(IMediaServerEntry**) override { return E_FAIL; }
    HRESULT DetachServer() override { return S_OK; }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override
    {
        *onThisMachine = FALSE;
        return S_OK;
    }
};

// A picture item of another server with these resources, in order.
ComPtr<ISearchResultItem> OtherServersPicture(const std::vector<std::wstring>& resources)
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(L"object.item.imageItem.photo");
    object->SetContainer(false);
    for (const std::wstring& resource : resources) {
        auto element = std::make_unique<MediaElement>();
        element->name.SetText(L"res");
        element->value.SetText(resource);
        object->AddElement(std::move(element));
    }
    ComPtr<OtherServerClient> client = MakeComObject<OtherServerClient>();
    ComPtr<ISearchResultItem> item;
    EXPECT_EQ(BrowseItem::Create(nullptr, client.Get(), std::move(object), item.GetAddressOf()), S_OK);
    return item;
}

// A painted rectangle, edges included.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

// Where the pixels that pass the test lie; empty when none does.
template <typename Test>
Box BoxOf(const std::vector<std::uint32_t>& pixels, int width, int height, Test test)
{
    Box box{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (test(PixelAt(pixels, width, x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

bool IsRed(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80;
}

bool IsBlue(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) > 0x80;
}

// The rectangle a pattern row gives the fitted rectangle (x, y, w, h) at pan-zoom
// progress t (1 at the end of the pattern): moved by the eased offsets, zoomed about its
// centre between 1.2 and 1.05.
Box PatternBox(int row, float t, int x, int y, int w, int h)
{
    const PanZoomPattern& pattern = PanZoomPatterns[row];
    const float eased = Ease(kMotionCurve, t);
    const float zoom = pattern.zoomOut != 0 ? 1.2f - kZoomSpan * eased : 1.05f + kZoomSpan * eased;
    const int left =
        static_cast<int>(x + w * (pattern.startX + (pattern.endX - pattern.startX) * eased) - w * (zoom - 1.0f) / 2.0f);
    const int top =
        static_cast<int>(y + h * (pattern.startY + (pattern.endY - pattern.startY) * eased) - h * (zoom - 1.0f) / 2.0f);
    return {left, top, left + static_cast<int>(w * zoom) - 1, top + static_cast<int>(h * zoom) - 1};
}

bool NearlyEqual(const Box& a, const Box& b)
{
    return std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 && std::abs(a.right - b.right) <= 1
        && std::abs(a.bottom - b.bottom) <= 1;
}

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

TEST_F(SlideshowTest, WithoutRepeatTheShowEndsOnceItsLastPictureHadItsTime)
{
    ComPtr<ItemList> list = Pictures(3);
    // Paused, the last picture stays.
    Start(list.Get(), 2, false, true);
    sink.Take();
    show.Tick(60000);
    EXPECT_TRUE(show.IsActive());
    EXPECT_EQ(sink.Take(), Events{});
    show.Stop(false);

    // Running, the show ends as a stop that the pages hear, after the picture's time.
    Start(list.Get(), 2, false);
    sink.Take();
    show.Tick(6000);
    EXPECT_TRUE(show.IsActive());
    show.Tick(1);
    EXPECT_FALSE(show.IsActive());
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kStopSlideshow});
    EXPECT_EQ(sink.backgroundEnds, 1);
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
    sink.Take();
    // Each picture that cannot be shown is reported once, after the move to it.
    for (const wchar_t* expected : {L"2 / 4", L"3 / 4", L"4 / 4"}) {
        show.Tick(6001);
        Settle();
        EXPECT_EQ(show.GetPositionText(), expected);
        Events events{PlayerEvent::kSlideshowPictureChange};
        if (std::wstring(expected) != L"4 / 4") {
            const std::vector<std::uint32_t> pixels = Painted();
            EXPECT_EQ(PixelAt(pixels, 720, 360, 240), 0u) << "nothing drawn for " << expected;
            events.emplace_back(PlayerEvent::kSlideshowPictureFailure);
        }
        EXPECT_EQ(sink.Take(), events) << expected;
    }
    ExpectBlue(PixelAt(Painted(), 720, 360, 240));

    // A show that starts on one reports it too.
    show.Stop(false);
    Start(list.Get(), 1, false, true);
    EXPECT_EQ(sink.Take(), (Events{PlayerEvent::kStartSlideshow, PlayerEvent::kSlideshowPictureFailure}));
}

TEST_F(SlideshowTest, AnotherServersPicturesThatNameLocalFilesAreEmptyLayersAndTheFilesStayUnread)
{
    const std::wstring red = Picture("red", 0);
    const std::string redPath = WideToUtf8(red);
    const long long before = test_support::SetAccessBeforeChange(redPath);
    ComPtr<ItemList> list = MakeComObject<ItemList>();
    list->Append(OtherServersPicture({red}).Get());
    list->Append(OtherServersPicture({L"file://" + red}).Get());
    // A local path first does not win over the server's own address beside it.
    list->Append(OtherServersPicture({red, L"http://127.0.0.1:9/red.png"}).Get());
    list->Append(ItemOf(L"object.item.imageItem.photo", Picture("blue", 1)).Get());
    Settings::MainProcessRecord().slideShowEffect = 0;
    Start(list.Get(), 0, false);
    for (const wchar_t* expected : {L"2 / 4", L"3 / 4", L"4 / 4"}) {
        const std::vector<std::uint32_t> pixels = Painted();
        EXPECT_EQ(PixelAt(pixels, 720, 360, 240), 0u) << "nothing drawn before " << expected;
        show.Tick(6001);
        Settle();
        EXPECT_EQ(show.GetPositionText(), expected);
    }
    ExpectBlue(PixelAt(Painted(), 720, 360, 240));
    EXPECT_EQ(test_support::LastAccess(redPath), before);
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

    // Into a buffer nothing is cleared: outside the picture stays empty, and every one
    // of the buffer's width x height x 4 bytes is written, its first and last pixel too.
    const std::vector<std::uint32_t> buffer = Painted();
    ExpectBlue(PixelAt(buffer, 720, 360, 240));
    EXPECT_EQ(PixelAt(buffer, 720, 0, 0), 0u);
    EXPECT_EQ(PixelAt(buffer, 720, 719, 479), 0u);

    show.Stop(false);
    EXPECT_FALSE(show.PaintToBuffer(pixels.data(), 720, 480));
}

// Each picture is fitted into the 720 x 480 output, enlarged at most to twice its size,
// and painted on the rectangle its pattern makes of that fit (cut at the output's edges),
// for each of the sixteen patterns.
TEST_F(SlideshowTest, APictureIsPaintedWhereItsPatternPlacesIt)
{
    const std::string big = folder.Path() + "/big.jpg";
    const std::string odd = folder.Path() + "/odd.png";
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=4000x3000 -frames:v 1 " + big));
    // The colour source rounds odd sizes down to even ones; a scale writes the odd size.
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=32x16 -vf scale=33:17 -frames:v 1 " + odd));
    // 33 x 17 is wider than the output: its width doubles, its height follows.
    const float oddAspect = 33.0f / 17.0f;
    const int oddHeight = static_cast<int>(66 / oddAspect);
    struct Case {
        const char* name;
        std::wstring path;
        DWORD effect;
        DWORD elapsed;
        float progress;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"64 x 48 without the effect: the end of the pattern", Picture("red", 0), 0, 0, 1.0f, 296, 192, 128, 96},
        {"64 x 48 a fifth into the pan-zoom of 5 s", Picture("red", 0), 1, 1000, 1.0f - 4000.0f / 5000.0f, 296, 192,
         128, 96},
        {"4000 x 3000 fitted to the height", Utf8ToWide(big), 0, 0, 1.0f, 40, 0, 640, 480},
        {"33 x 17 at twice its width", Utf8ToWide(odd), 0, 0, 1.0f, 327, (480 - oddHeight) / 2, 66, oddHeight},
    };
    // The cases without the effect that follow the one with it also check that a show
    // without the effect does not take over the motion the last show left unfinished.
    for (const Case& c : cases) {
        for (int row = 0; row < 16; ++row) {
            SCOPED_TRACE(std::string(c.name) + ", pattern " + std::to_string(row));
            Settings::MainProcessRecord().slideShowEffect = c.effect;
            show.FixPattern(row);
            ComPtr<ItemList> list = MakeComObject<ItemList>();
            list->Append(ItemOf(L"object.item.imageItem.photo", c.path).Get());
            Start(list.Get(), 0);
            show.Tick(c.elapsed);
            const Box painted = BoxOf(Painted(), 720, 480, IsRed);
            Box expected = PatternBox(row, c.progress, c.x, c.y, c.width, c.height);
            expected = {std::max(expected.left, 0), std::max(expected.top, 0), std::min(expected.right, 719),
                        std::min(expected.bottom, 479)};
            EXPECT_TRUE(NearlyEqual(painted, expected))
                << "painted " << painted.left << "," << painted.top << " to " << painted.right << "," << painted.bottom
                << ", expected " << expected.left << "," << expected.top << " to " << expected.right << ","
                << expected.bottom;
            show.Stop(false);
        }
    }
}

// The picture's left edge is marked blue; a clockwise quarter turn puts the mark at the
// top of an upright rectangle, a counter-clockwise one at the bottom.
TEST_F(SlideshowTest, ATurnedPictureIsDecodedTurned)
{
    const std::string marked = folder.Path() + "/marked.png";
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=64x48 -vf drawbox=x=0:y=0:w=8:h=48:color=blue:t=fill"
                                        " -frames:v 1 "
                                        + marked));
    Settings::MainProcessRecord().slideShowEffect = 0;
    struct Case {
        const char* name;
        bool clockwise;
        bool markOnTop;
    };
    const Case cases[] = {{"clockwise", true, true}, {"counter-clockwise", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<ItemList> list = MakeComObject<ItemList>();
        list->Append(ItemOf(L"object.item.imageItem.photo", Utf8ToWide(marked)).Get());
        Start(list.Get(), 0);
        const Box upright = BoxOf(Painted(), 720, 480, [](std::uint32_t pixel) { return pixel != 0; });
        EXPECT_GT(upright.right - upright.left, upright.bottom - upright.top);
        show.Rotate(c.clockwise);
        Settle();
        const std::vector<std::uint32_t> pixels = Painted();
        const Box turned = BoxOf(pixels, 720, 480, [](std::uint32_t pixel) { return pixel != 0; });
        EXPECT_LT(turned.right - turned.left, turned.bottom - turned.top);
        const Box mark = BoxOf(pixels, 720, 480, IsBlue);
        const int middle = (turned.top + turned.bottom) / 2;
        EXPECT_EQ(mark.left, turned.left);
        EXPECT_EQ(mark.right, turned.right);
        EXPECT_EQ(c.markOnTop ? mark.top : mark.bottom, c.markOnTop ? turned.top : turned.bottom);
        EXPECT_TRUE(c.markOnTop ? mark.bottom < middle : mark.top > middle) << "the mark is a strip at one end";
        show.Stop(false);
    }
}

} // namespace
