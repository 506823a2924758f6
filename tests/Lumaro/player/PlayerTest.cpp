// The player object on a recording frame and the stand-in engine: its faces, its
// lifetime, the guard while an item is being started, the volume events, the
// equalizer's registry value, the display settings the frame hands it, and the face
// page scripts call.
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/settings/MainSettings.h"
#include "PlayerTestHelpers.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "common/Settings.h"
#include "medialib/didl/MediaObject.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"
#include "platform/script/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace player_test;

namespace {

// A player that reports an item being started while `starting` is set.
class StartingPlayer final : public PlayerObject {
public:
    using PlayerObject::PlayerObject;
    bool starting = true;

protected:
    bool Starting() const override { return starting; }
};

void WriteUserValue(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

// The value's type and bytes; type 0 when it is missing.
std::vector<BYTE> ReadUserValue(const wchar_t* name, DWORD* type)
{
    *type = 0;
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return {};
    std::vector<BYTE> bytes(256);
    DWORD size = static_cast<DWORD>(bytes.size());
    if (RegQueryValueExW(key.Get(), name, nullptr, type, bytes.data(), &size) != ERROR_SUCCESS)
        return {};
    bytes.resize(size);
    return bytes;
}

void DeleteUserValue(const wchar_t* name)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), name);
}

std::vector<float> Gains(PlayerObject& player)
{
    std::vector<float> gains;
    for (LONG band = 0; band < kEqualizerBands; ++band) {
        float gain = -1;
        EXPECT_EQ(player.GetEqualizerGain(band, &gain), S_OK);
        gains.push_back(gain);
    }
    return gains;
}

} // namespace

TEST(PlayerTest, AnswersItsFacesAndNeverFreesItselfOnRelease)
{
    EventFrame frame;
    PlayerHandle player = StartedPlayer(frame, osmVMR9);
    PlayerHostInterface* host = player.get();

    void* dual = nullptr;
    ASSERT_EQ(host->QueryPlayer(ILumaroPlayer::Iid, &dual), S_OK);
    ILumaroPlayer* scripted = static_cast<ILumaroPlayer*>(dual);
    struct Case {
        GUID iid;
        void* expected;
    };
    const Case cases[] = {
        {IUnknown::Iid, dual},
        {ILumaroPlayer::Iid, dual},
        {ILumaroPlayer2::Iid, dual},
        {IDispatch::Iid, dual},
        {IPlayerServices::Iid, static_cast<IPlayerServices*>(player.get())},
        {IItemData::Iid, static_cast<IItemData*>(player.get())},
    };
    for (const Case& each : cases) {
        void* found = nullptr;
        EXPECT_EQ(scripted->QueryInterface(each.iid, &found), S_OK);
        EXPECT_EQ(found, each.expected);
        // Every face answers the same.
        found = nullptr;
        EXPECT_EQ(static_cast<IPlayerServices*>(player.get())->QueryInterface(each.iid, &found), S_OK);
        EXPECT_EQ(found, each.expected);
    }
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(scripted->QueryInterface(MakeGuid("00000000-1111-2222-3333-444444444444"), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(host->QueryPlayer(IPlayerServices::Iid, &other), E_NOINTERFACE);

    // A script dropping more references than it took leaves the player alive (ASan).
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scripted->AddRef(), 0u);
        EXPECT_EQ(scripted->Release(), 0u);
        EXPECT_EQ(scripted->Release(), 0u);
        EXPECT_EQ(static_cast<IItemData*>(player.get())->Release(), 0u);
    }
    LONG mode = -1;
    EXPECT_EQ(scripted->GetPlayerMode(&mode), S_OK);
    EXPECT_EQ(mode, playermodeSingle);
    VARIANT_BOOL amg = VARIANT_TRUE;
    EXPECT_EQ(scripted->IsAMGEnabled(&amg), S_OK);
    EXPECT_EQ(amg, VARIANT_FALSE);
    Player::Stop(player.get());
}

TEST(PlayerTest, CallsDuringAnItemStartAreIgnoredAndGettersKeepTheirDefaults)
{
    EventFrame frame;
    StartingPlayer player(&frame);
    player.Initialize(&frame);

    EXPECT_EQ(player.Pause(), S_OK);
    EXPECT_EQ(player.Mute(), S_OK);
    EXPECT_EQ(player.SetVolume(10), S_OK);
    EXPECT_TRUE(frame.events.empty());
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(L"object.item.audioItem.musicTrack");
    ComPtr<ISearchResultItem> track;
    ASSERT_EQ(BrowseItem::CreateForObject(object, track.GetAddressOf()), S_OK);
    EXPECT_EQ(player.Play(track.Get(), adAuto, psmStart), E_FAIL);
    EXPECT_EQ(player.PlayDrive(track.Get(), psmStart, pdtDVD), E_FAIL);
    EXPECT_EQ(player.MountImage(track.Get()), E_FAIL);
    ComPtr<ISearchResultItem> current;
    EXPECT_EQ(player.GetMediaItem(current.GetAddressOf()), S_OK);
    EXPECT_FALSE(current);

    LONG speed = 7;
    EXPECT_EQ(player.GetPlaySpeed(&speed), S_OK);
    EXPECT_EQ(speed, -1);
    float rate = 0;
    EXPECT_EQ(player.GetAutoFrameRate(&rate), S_OK);
    EXPECT_FLOAT_EQ(rate, 23.97f);
    float aspect = 5;
    EXPECT_EQ(player.GetAspectRatio(&aspect), S_OK);
    EXPECT_FLOAT_EQ(aspect, 0.0f);
    LONG progress = 3;
    EXPECT_EQ(player.GetLoadingProgress(&progress), S_OK);
    EXPECT_EQ(progress, -1);
    // A getter without a default keeps what the caller passed.
    BSTR time = nullptr;
    EXPECT_EQ(player.GetCurrentMediaTime(&time), S_OK);
    EXPECT_EQ(time, nullptr);
    VARIANT_BOOL starting = VARIANT_FALSE;
    EXPECT_EQ(player.get_startingplay(&starting), S_OK);
    EXPECT_EQ(starting, VARIANT_TRUE);
    EXPECT_EQ(player.IsQuiet(), FALSE);
}

TEST(PlayerTest, SetVolumeClampsStoresAndFiresNoMuteThenVolumeChanged)
{
    EventFrame frame;
    PlayerHandle player = StartedPlayer(frame, osmVMR9);
    Settings::MainRecord& record = Settings::MainProcessRecord();
    record.mute = 1;
    EXPECT_EQ(player->MaySoundUi(), FALSE);

    struct Case {
        LONG given;
        LONG stored;
    };
    for (const Case each : {Case{-3, 0}, Case{1500, 1000}, Case{420, 420}}) {
        frame.events.clear();
        ASSERT_EQ(player->SetVolume(each.given), S_OK);
        EXPECT_EQ(frame.events, (std::vector<std::wstring>{L"player.nomute", L"player.volumechanged"}));
        LONG volume = -1;
        EXPECT_EQ(player->GetVolume(&volume), S_OK);
        EXPECT_EQ(volume, each.stored);
        EXPECT_EQ(record.mute, 0u);
    }
    DWORD type = 0;
    const std::vector<BYTE> stored = ReadUserValue(L"Volume", &type);
    ASSERT_EQ(type, static_cast<DWORD>(REG_DWORD));
    DWORD volume = 0;
    std::memcpy(&volume, stored.data(), sizeof(volume));
    EXPECT_EQ(volume, 420u);

    frame.events.clear();
    EXPECT_EQ(player->Mute(), S_OK);
    EXPECT_EQ(player->Unmute(), S_OK);
    EXPECT_EQ(frame.events, (std::vector<std::wstring>{L"player.mute", L"player.nomute"}));
    Player::Stop(player.get());
}

TEST(PlayerTest, EqualizerGainsRoundTripThroughTheirRegistryValue)
{
    DeleteUserValue(L"Equalizer");
    EventFrame frame;
    {
        PlayerHandle player = StartedPlayer(frame, osmVMR9);
        EXPECT_EQ(Gains(*player), std::vector<float>(kEqualizerBands, 0.0f));
        for (const LONG band : {-1L, 11L}) {
            EXPECT_EQ(player->SetEqualizerGain(band, 3.0f), E_INVALIDARG);
            float gain = 0;
            EXPECT_EQ(player->GetEqualizerGain(band, &gain), E_INVALIDARG);
        }
        DWORD type = 0;
        EXPECT_TRUE(ReadUserValue(L"Equalizer", &type).empty());
        // The preset name alone never reaches the registry.
        EXPECT_EQ(player->SetEqualizerName(Bstr(L"Rock").Get()), S_OK);
        ReadUserValue(L"Equalizer", &type);
        EXPECT_EQ(type, 0u);

        EXPECT_EQ(player->SetEqualizerGain(0, -6.5f), S_OK);
        EXPECT_EQ(player->SetEqualizerGain(10, 4.25f), S_OK);
        const std::vector<BYTE> stored = ReadUserValue(L"Equalizer", &type);
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        ASSERT_EQ(stored.size(), 44u);
        float last = 0;
        std::memcpy(&last, stored.data() + 40, sizeof(last));
        EXPECT_FLOAT_EQ(last, 4.25f);
        Player::Stop(player.get());
    }
    {
        PlayerHandle player = StartedPlayer(frame, osmVMR9);
        std::vector<float> expected(kEqualizerBands, 0.0f);
        expected[0] = -6.5f;
        expected[10] = 4.25f;
        EXPECT_EQ(Gains(*player), expected);
        Bstr name;
        EXPECT_EQ(player->GetEqualizerName(&name), S_OK);
        EXPECT_TRUE(name.empty());
        EXPECT_EQ(player->SetEqualizerName(Bstr(L"Rock").Get()), S_OK);
        EXPECT_EQ(player->ResetEqualizer(), S_OK);
        EXPECT_EQ(player->GetEqualizerName(&name), S_OK);
        EXPECT_TRUE(name.empty());
        EXPECT_EQ(Gains(*player), std::vector<float>(kEqualizerBands, 0.0f));
        Player::Stop(player.get());
    }

    // A value of another size or type leaves every gain at 0.
    const float forty[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const DWORD word = 0x3F800000;
    struct Case {
        DWORD type;
        const void* data;
        DWORD size;
    };
    for (const Case each : {Case{REG_BINARY, forty, sizeof(forty)}, Case{REG_DWORD, &word, sizeof(word)}}) {
        WriteUserValue(L"Equalizer", each.type, each.data, each.size);
        PlayerHandle player = StartedPlayer(frame, osmVMR9);
        EXPECT_EQ(Gains(*player), std::vector<float>(kEqualizerBands, 0.0f));
        Player::Stop(player.get());
    }
    DeleteUserValue(L"Equalizer");
}

TEST(PlayerTest, PictureSettingsAreStoredOnlyForTheirDisplayMethod)
{
    Settings::MainRecord& record = Settings::MainProcessRecord();
    EventFrame frame;
    {
        PlayerHandle player = StartedPlayer(frame, osmXcard);
        record.xcardBrightness = 500;
        record.overlayHue = 7;
        EXPECT_EQ(player->SetXcardBrightness(1500), S_OK);
        EXPECT_EQ(record.xcardBrightness, 1000u);
        EXPECT_EQ(player->SetXcardBrightness(-5), S_OK);
        EXPECT_EQ(record.xcardBrightness, 0u);
        EXPECT_EQ(player->SetXcardSaturation(250), S_OK);
        EXPECT_EQ(record.xcardSaturation, 250u);
        EXPECT_EQ(player->SetOverlayHue(3), S_OK);
        EXPECT_EQ(record.overlayHue, 7u);
        Player::Stop(player.get());
    }
    {
        PlayerHandle player = StartedPlayer(frame, osmOverlay);
        record.xcardContrast = 500;
        EXPECT_EQ(player->SetXcardContrast(900), S_OK);
        EXPECT_EQ(record.xcardContrast, 500u);
        EXPECT_EQ(player->SetOverlayHue(3), S_OK);
        EXPECT_EQ(record.overlayHue, 3u);
        EXPECT_EQ(player->SetOverlayGamma(2), S_OK);
        EXPECT_EQ(record.overlayGamma, 2u);
        Player::Stop(player.get());
    }
}

TEST(PlayerTest, PageScriptsCallItAsTheNamedItemPlayer)
{
    EventFrame frame;
    PlayerHandle player = StartedPlayer(frame, osmVMR9);
    {
        RegisterLumaroUIExtTypeLibrary();
        ScriptFixture script;
        script.site->items[L"player"] = static_cast<ILumaroPlayer*>(player.get());
        ASSERT_EQ(script.engine->AddNamedItem(L"player", SCRIPTITEM_ISVISIBLE), S_OK);
        ASSERT_EQ(script.engine->AddTypeLib(LIBID_LumaroUIExt, 1, 0, 0), S_OK);
        ASSERT_EQ(script.Parse(L"function run() {"
                               L"  player.SetVolume(2000);"
                               L"  player.repeatsingle = true;"
                               L"  player.Stop();"
                               L"  return [player.GetVolume(), player.playing, player.PlayerMode == playermodeSingle,"
                               L"          player.repeatsingle, pdtVCD, player.GetEqualizerGain(3)].join(',');"
                               L"}"),
                  S_OK);
        ASSERT_EQ(script.Start(), S_OK);
        Variant result;
        ASSERT_EQ(script.CallGlobal(L"run", {}, &result), S_OK);
        ASSERT_EQ(result.vt, VT_BSTR);
        EXPECT_EQ(BstrView(result.bstrVal), L"1000,false,true,true,16,0");
        EXPECT_TRUE(script.site->errors.empty());
    }
    Player::Stop(player.get());
}
