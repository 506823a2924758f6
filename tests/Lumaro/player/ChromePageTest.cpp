// The default skin's chrome page before the real player: its clock is the time of day as
// the user's locale writes it, and its transporter's time text is the played time and the
// length in the string tables' format.
#include "PlayerPageHelpers.h"
#include "idl/LumaroOSD.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>

using namespace player_test;

namespace {

class ChromePageTest : public PageTest {
protected:
    // Runs on the interface thread: a text of the chrome page.
    std::wstring ChromeText(const wchar_t* id)
    {
        ComPtr<ILumaroControl> control;
        ComPtr<ILumaroText> text;
        Bstr value;
        Page* chrome = engine->Pages().ChromePage();
        if (chrome && SUCCEEDED(chrome->GetControl(id, &control)) && control && SUCCEEDED(control.As(&text)))
            text->GetText(&value);
        return std::wstring(value.view());
    }

    // Runs on the interface thread: the time of day now as the engine formats it without
    // seconds.
    std::wstring ClockNow()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        SYSTEMTIME moment{};
        moment.wYear = static_cast<WORD>(local.tm_year + 1900);
        moment.wMonth = static_cast<WORD>(local.tm_mon + 1);
        moment.wDay = static_cast<WORD>(local.tm_mday);
        moment.wHour = static_cast<WORD>(local.tm_hour);
        moment.wMinute = static_cast<WORD>(local.tm_min);
        DATE date = 0;
        Bstr text;
        if (SystemTimeToVariantTime(&moment, &date))
            engine->Script().FormatTime(Bstr(L"").Get(), tfNoSeconds, VARIANT_FALSE, date, &text);
        return std::wstring(text.view());
    }
};

TEST_F(ChromePageTest, TheClockAndTheTransportersTimeComeFromTheLocaleAndTheStringTables)
{
    AddFilm(L"Harbour", 320);
    StartDefaultSkin();
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"main.page"; }, std::chrono::seconds(60)));
    std::wstring clock;
    EXPECT_TRUE(TickUntil(
        [&] {
            clock = ChromeText(L"clock");
            return !clock.empty() && clock == ClockNow();
        },
        std::chrono::seconds(60)))
        << WideToUtf8(clock);

    ComPtr<ISearchResultItem> film = Film();
    ASSERT_TRUE(film);
    CallScript(L"play", {Variant(static_cast<IDispatch*>(film.Get()))});

    // The played time and the film's length, each as the player writes its times, in the
    // string table's format, while the film plays.
    const std::wregex expected(LR"(0:\d\d / 5:20)");
    std::wstring time;
    EXPECT_TRUE(TickUntil(
        [&] {
            time = ChromeText(L"timetext");
            return std::regex_match(time, expected);
        },
        std::chrono::seconds(60)))
        << WideToUtf8(time);
    CallScript(L"stop");
}

} // namespace
