/*
 * Writes four values into one INI file and compares the whole text afterwards, so that comments,
 * blank lines and order are covered too.
 */
#include "platform/fs/ProfileString.h"

#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ProfileStringTest, KeysAreReplacedInPlaceAndNewOnesJoinTheirSection)
{
    test_support::TemporaryFolder folder;
    const std::string path = folder.File("remote.ini");
    std::ofstream(path) << "; kept\n[Apps]\nOther=1\n\n[Keys]\nplay=old\nstop=x\n";
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } writes[] = {
        {L"keys", L"PLAY", L"{play}"}, // another case finds the same key
        {L"Apps", L"Lumaro", L""}, // after the section's last key, before the blank line
        {L"New", L"a", L"b=c"}, // a new section goes to the end
        {L"Keys", L"STOP", L""},
    };
    // The writes build on each other in the same file, so their order decides the expected text.
    for (const auto& write : writes)
        ASSERT_TRUE(WritePrivateProfileStringW(write.section, write.key, write.value, Utf8ToWide(path).c_str()));
    // The section header keeps its old spelling "[Keys]", while a replaced key takes the new one:
    // "play=old" becomes "PLAY={play}".
    EXPECT_EQ(ReadText(path), "; kept\n[Apps]\nOther=1\nLumaro=\n\n[Keys]\nPLAY={play}\nSTOP=\n[New]\na=b=c\n");
}

}
