// English language names of LCIDs, as the DVD engines show their streams.
#include "platform/text/LanguageName.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageNameTest, NamesTheLanguageOfAnLcid)
{
    const struct {
        LCID lcid;
        const wchar_t* name;
    } cases[] = {
        {0x0407, L"German"}, {0x0C07, L"German"},   {0x0409, L"English"},
        {0x040C, L"French"}, {0x0411, L"Japanese"}, {0, L""},
        {0x00FF, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageDisplayName(c.lcid), c.name) << std::hex << c.lcid;
}

} // namespace
