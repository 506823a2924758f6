/*
 * Tests the player object without a frame and with nothing to play: the answers it gives its host
 * and scripts, and which picture settings it stores. Each test starts a player for one display
 * method and holds it in a handle that destroys it through `Player::Destroy`. The settings test
 * reads results from the process-wide settings record, so values carry over from one player to the
 * next.
 */
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

namespace {

struct PlayerDeleter {
    void operator()(PlayerObject* player) const { Player::Destroy(player); }
};
using PlayerHandle = std::unique_ptr<PlayerObject, PlayerDeleter>;

// The caller owns the started player through the returned handle. The null passed to `Create`
// stands where a frame would go.
PlayerHandle StartedPlayer(OSDScreenMode method)
{
    PlayerObject* player = nullptr;
    EXPECT_EQ(Player::Create(nullptr, &player), S_OK);
    EXPECT_EQ(Player::Start(player, method, L"/data/", L"/program/FilterPrefs.xml", L"/data/FilterPrefs.xml"), S_OK);
    return PlayerHandle(player);
}

TEST(PlayerObjectTest, AnswersAsAPlayerWithNothingToPlay)
{
    PlayerHandle player = StartedPlayer(osmVMR9);
    PlayerHostInterface* host = player.get();

    ComPtr<ILumaroPlayer> scripted;
    ASSERT_EQ(host->QueryPlayer(ILumaroPlayer::Iid, reinterpret_cast<void**>(scripted.GetAddressOf())), S_OK);
    // Outputs here start with values other than the expected ones, so a call that returns S_OK
    // without writing them is caught.
    PlayerMode mode = playermodeDVD;
    EXPECT_EQ(scripted->GetPlayerMode(&mode), S_OK);
    EXPECT_EQ(mode, playermodeSingle);
    VARIANT_BOOL playing = VARIANT_TRUE;
    EXPECT_EQ(scripted->get_playing(&playing), S_OK);
    EXPECT_EQ(playing, VARIANT_FALSE);
    void* other = nullptr;
    EXPECT_EQ(host->QueryPlayer(MakeGuid("A1062BD3-D8BC-4EB8-A43E-48072D34FEEE"), &other), E_NOINTERFACE);

    EXPECT_EQ(host->IsScreenSaverAllowed(), 1);
    EXPECT_EQ(host->CanPlayInterfaceSounds(), 1);
    EXPECT_EQ(host->WantsPlainPicture(), 0);
    PlayerPictures pictures;
    // The zoom is set beforehand to show that, without a picture, only `hasPicture` is cleared and
    // the rest of the structure is left alone.
    pictures.current.zoom = 2.0f;
    EXPECT_EQ(host->GetPicture(640, 480, 1.0f, &pictures), S_OK);
    EXPECT_EQ(pictures.hasPicture, FALSE);
    EXPECT_EQ(pictures.current.zoom, 2.0f);
    EXPECT_EQ(host->CapturePicture(nullptr, 16, 16), 0);
    // With no video the size passed in comes back unchanged, whereas the item info below is
    // actively emptied.
    LONG width = 720;
    LONG height = 480;
    EXPECT_EQ(host->GetXcardVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 480);
    std::wstring first = L"x";
    std::wstring second = L"y";
    BOOL flag = TRUE;
    EXPECT_EQ(host->GetCurrentItemInfo(0, &first, &second, &flag), S_OK);
    EXPECT_TRUE(first.empty() && second.empty());
    EXPECT_EQ(flag, FALSE);
    Player::Stop(player.get());
}

TEST(PlayerObjectTest, PictureValuesAreKeptOnlyInTheirDisplayMethod)
{
    Settings::MainRecord& record = Settings::MainProcessRecord();
    record.xcardBrightness = 500;
    record.overlayHue = 0;
    {
        // In the overlay method the brightness of 900 is ignored and the record keeps 500, while
        // hue 7 is stored. The block destroys this player before the next one starts.
        PlayerHandle overlay = StartedPlayer(osmOverlay);
        overlay->SetXcardBrightness(900);
        overlay->SetOverlayHue(7);
        EXPECT_EQ(record.xcardBrightness, 500u);
        EXPECT_EQ(record.overlayHue, 7u);
    }
    PlayerHandle xcard = StartedPlayer(osmXcard);
    // Brightness is clamped to 0 to 1000: 1500 becomes 1000 and -3 becomes 0. Hue 9 is ignored in
    // this method, so the 7 from the overlay player remains.
    xcard->SetXcardBrightness(1500);
    EXPECT_EQ(record.xcardBrightness, 1000u);
    xcard->SetXcardBrightness(-3);
    EXPECT_EQ(record.xcardBrightness, 0u);
    xcard->SetOverlayHue(9);
    EXPECT_EQ(record.overlayHue, 7u);
    xcard->SetTvAspect(tvaWide);
    EXPECT_EQ(record.tvAspect, tvaWide);
}

}
