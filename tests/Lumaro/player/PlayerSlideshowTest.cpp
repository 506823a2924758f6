// The player's slideshow on a picture of the fixture library that the in-process server
// serves, painted in the overlay method: a turn is written to the picture's media data in
// the library and the next show of the picture reads it back and paints it turned.
#include "Lumaro/library/usage/UsageTestHelpers.h"
#include "Lumaro/settings/MainSettings.h"
#include "PlayerTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/MonitorFolders.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace player_test;
using monitor_test::WaitUntil;
using usage_test::StoredValue;

namespace {

constexpr LONG kOutputWidth = 720;
constexpr LONG kOutputHeight = 480;

struct PaintedBox {
    int width = 0;
    int height = 0;
};

class PlayerSlideshowTest : public usage_test::UsageTest {
protected:
    void SetUp() override
    {
        usage_test::UsageTest::SetUp();
        frame.app = host->App();
        // Without the effect each picture is painted at once in its final place.
        Settings::MainProcessRecord().slideShowEffect = 0;
        Settings::MainProcessRecord().slideShowDelay = 6;
        picture = host->Item(L"Beach");
        ASSERT_TRUE(picture);
        Bstr res;
        ASSERT_EQ(picture->GetPropertyStringValue(Bstr(L"res").Get(), &res), S_OK);
        // The library's file becomes a real picture, wider than high.
        ASSERT_TRUE(test_support::RunFfmpeg("-y -f lavfi -i color=c=red:s=32x24 -frames:v 1 -f image2 -c:v mjpeg "
                                            + WideToUtf8(res.view())));
        host->Run([&] {
            player = StartedPlayer(frame, osmOverlay);
            player->SetOutputGeometry(0, 0, kOutputWidth, kOutputHeight, 1.0f);
        });
    }

    void TearDown() override
    {
        host->Run([&] {
            Player::Stop(player.get());
            player.reset();
            picture.Reset();
        });
    }

    void Show()
    {
        host->Run([&] {
            const ComPtr<ItemSinkList> list =
                MakeComObject<ItemSinkList>(std::vector<ComPtr<ISearchResultItem>>{picture});
            EXPECT_EQ(player->ShowPictures(list.Get(), 0, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
                      S_OK);
        });
    }

    // The size of what the show paints after a tick; 0 x 0 while nothing is shown.
    PaintedBox Painted()
    {
        PaintedBox box;
        host->Run([&] {
            player->Tick(0);
            std::vector<std::uint32_t> pixels(static_cast<size_t>(kOutputWidth) * kOutputHeight, 0u);
            if (!player->PaintToBuffer(pixels.data(), kOutputWidth, kOutputHeight))
                return;
            int left = kOutputWidth, right = -1, top = kOutputHeight, bottom = -1;
            for (int y = 0; y < kOutputHeight; ++y)
                for (int x = 0; x < kOutputWidth; ++x)
                    if ((pixels[static_cast<size_t>(y) * kOutputWidth + x] & 0x00FF0000u) > 0x00800000u) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            if (right >= 0)
                box = {right - left + 1, bottom - top + 1};
        });
        return box;
    }

    bool PaintsUpright()
    {
        const PaintedBox box = Painted();
        return box.width > box.height;
    }

    bool PaintsSideways()
    {
        const PaintedBox box = Painted();
        return box.height > box.width && box.width > 0;
    }

    EventFrame frame;
    PlayerHandle player;
    ComPtr<ISearchResultItem> picture;
};

TEST_F(PlayerSlideshowTest, ATurnIsStoredInTheLibraryAndTheNextShowPaintsItTurned)
{
    const std::wstring mediaId = MediaIdOf(L"Beach");
    Show();
    EXPECT_TRUE(WaitUntil([&] { return PaintsUpright(); }));

    host->Run([&] { EXPECT_EQ(player->RotatePicture(VARIANT_TRUE), S_OK); });
    EXPECT_TRUE(WaitUntil([&] { return StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrrotation") == L"90"; }))
        << StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrrotation");
    EXPECT_TRUE(WaitUntil([&] { return PaintsSideways(); })) << "decoded again, turned";

    host->Run([&] { EXPECT_EQ(player->StopSlideShow(), S_OK); });
    EXPECT_EQ(Painted().width, 0);
    Show();
    EXPECT_TRUE(WaitUntil([&] { return PaintsSideways(); })) << "the stored turn read back";
}

} // namespace
