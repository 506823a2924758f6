#include "Lumaro/ui/pages/PageTestHelpers.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"

#include <cstdlib>
#include <fstream>

namespace osd_test {
namespace {

class SiteServicesTest : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        engine->Hooks().playSound = [this](ThemeSound& sound, bool) {
            played.push_back(&sound);
            return S_OK;
        };
    }

    HRESULT PlayKind(ThemeSound* sound, LONG kind)
    {
        bool throttled = false;
        if (HRESULT hr = ThemeResources::IsThrottledSoundKind(kind, &throttled); FAILED(hr))
            return hr;
        return engine->Resources().PlaySiteSound(sound, false, throttled);
    }

    ThemeSound focus;
    ThemeSound select;
    std::vector<ThemeSound*> played;
};

TEST_F(SiteServicesTest, StringReferencesAreLookedUpAndOtherTextsKept)
{
    engine->Resources().StringTable()[L"12"] = L"twelve";
    engine->Resources().StringTable()[L"a"] = L"letter";
    const struct {
        const wchar_t* text;
        const wchar_t* result;
    } cases[] = {
        {L"$12$", L"twelve"}, {L"$a$", L"letter"}, {L"$13$", L"$13$"},   {L"$", L"$"}, {L"$$", L"$$"},
        {L"$a", L"$a"},       {L"12", L"12"},      {L"x$12$", L"x$12$"}, {L"", L""},
    };
    for (const auto& row : cases) {
        Bstr result;
        EXPECT_EQ(engine->Resources().LookupString(row.text, &result), S_OK);
        EXPECT_EQ(result.view(), row.result) << WideToUtf8(row.text);
    }
}

TEST_F(SiteServicesTest, TheScaledAspectRatioFollowsTheOutputSize)
{
    engine->Frame().SetRasterSize(640, 480, 1280, 720);
    const float adjusted = engine->Frame().GetAdjustedAspectRatio();
    EXPECT_FLOAT_EQ(engine->Frame().GetScaledAspectRatio(), adjusted * 1280.0f / 720.0f);
}

TEST_F(SiteServicesTest, WithoutAReplacementTheEnginesPlayerPlaysALoadedWave)
{
    engine->Hooks().playSound = nullptr;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(engine->Resources().OpenSoundDevice(), S_OK);
    ASSERT_NE(engine->Resources().SoundPlayer(), nullptr);
    const std::string path = pageFolder.Path() + "click.wav";
    std::ofstream(path, std::ios::binary) << SilentWaveBytes();
    SoundResource wave;
    wave.name = Utf8ToWide(path);
    ASSERT_EQ(wave.Load(SoundLoadContext{engine.get(), nullptr}), S_OK);
    ThemeSound click;
    click.sound = &wave;
    EXPECT_EQ(engine->Resources().PlaySiteSound(&click, false, false), S_OK);
    EXPECT_EQ(engine->Resources().SoundPlayer()->Playing().size(), 1u);
    // A theme sound without a wave plays nothing.
    Tick(250);
    EXPECT_EQ(engine->Resources().PlaySiteSound(&focus, false, false), S_OK);
    EXPECT_EQ(engine->Resources().SoundPlayer()->Playing().size(), 1u);
    engine->Resources().ReleaseSoundDevice();
}

TEST_F(SiteServicesTest, ThrottledSoundsWithinTheGuardAreDroppedAndRestartIt)
{
    EXPECT_EQ(PlayKind(&focus, 6), E_INVALIDARG);
    EXPECT_EQ(PlayKind(&focus, -1), E_INVALIDARG);
    EXPECT_EQ(PlayKind(&focus, 0), S_OK);
    EXPECT_EQ(engine->Resources().SoundGuardCountdown(), 200);
    Tick(150);
    EXPECT_EQ(PlayKind(&focus, 0), S_OK);
    EXPECT_EQ(engine->Resources().SoundGuardCountdown(), 200);
    // The select sound is not throttled; a visibility sound is.
    EXPECT_EQ(PlayKind(&select, 1), S_OK);
    EXPECT_EQ(PlayKind(&focus, 2), S_OK);
    // A forced sound plays within the guard.
    EXPECT_EQ(engine->Resources().PlaySiteSound(&focus, true, true), S_OK);
    EXPECT_EQ(played, (std::vector<ThemeSound*>{&focus, &select, &focus}));
    Tick(250);
    EXPECT_EQ(engine->Resources().SoundGuardCountdown(), 0);
    played.clear();
    {
        FocusChangeScope change(*engine);
        EXPECT_EQ(PlayKind(&select, 1), S_OK);
    }
    EXPECT_EQ(engine->Resources().SoundGuardCountdown(), 0);
    engine->Resources().SetControlSoundsMuted(true);
    EXPECT_EQ(PlayKind(&select, 1), S_OK);
    engine->Resources().SetControlSoundsMuted(false);
    EXPECT_EQ(engine->Resources().PlaySiteSound(nullptr, true, false), S_OK);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(PlayKind(&select, 4), S_OK);
    EXPECT_EQ(played, std::vector<ThemeSound*>{&select});
}

} // namespace
} // namespace osd_test
