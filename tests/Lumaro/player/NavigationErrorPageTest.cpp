// The default skin's page for a page that cannot be shown: a page the skin does not have
// opens it, naming the page and the error code people look up, in the texts of the
// interface's language.
#include "PlayerPageHelpers.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace player_test;

namespace {

using NavigationErrorPageTest = PageTest;

TEST_F(NavigationErrorPageTest, AMissingPageIsNamedWithItsErrorCodeInTheInterfacesLanguage)
{
    StartDefaultSkin();
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"main.page"; }, std::chrono::seconds(60)));
    const struct {
        const wchar_t* language;
        const wchar_t* message;
    } languages[] = {
        {L"English", L"The page \"nowhere.page\" could not be opened (error 0x80004005)."},
        {L"German", L"Die Seite „nowhere.page“ konnte nicht geöffnet werden (Fehler 0x80004005)."},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(WideToUtf8(language.language));
        host->Run([&] {
            EXPECT_EQ(engine->Resources().SetLanguage(language.language), S_OK);
            engine->Pages().Navigate(Bstr(L"nowhere.page").Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, VARIANT_TRUE);
        });
        ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"naverr.page"; }, std::chrono::seconds(60)));
        host->Run([&] {
            EXPECT_EQ(TextOf(L"message"), language.message);
            // The explanation of a page the skin does not have, by its string id (the text
            // control shows the string of the language).
            EXPECT_EQ(TextOf(L"hint"), L"$naverr.missing$");
        });
        // Back returns to the page before.
        ASSERT_TRUE(Remote(vmsgBack));
        ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"main.page"; }, std::chrono::seconds(60)));
    }
}

} // namespace
