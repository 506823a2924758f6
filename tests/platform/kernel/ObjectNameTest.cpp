/*
 * Checks how a kernel object name becomes a POSIX one: a slash in front, backslashes turned into
 * underscores and the text in UTF-8. A result of up to 255 bytes stays whole; a longer one keeps
 * at most 200 bytes, followed by '~' and 16 hexadecimal digits.
 */
#include "platform/kernel/ObjectName.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjectNameTest, ShortNamesMapDirectly)
{
    const struct {
        std::wstring kernelName;
        std::string posixName;
    } cases[] = {
        {L"Global\\LumaroLog", "/Global_LumaroLog"},
        {L"Global\\LumaroSharedMutex_var_lib_lumaro_ImportQueue.dat",
         "/Global_LumaroSharedMutex_var_lib_lumaro_ImportQueue.dat"},
        {L"Local\\a\\b", "/Local_a_b"},
        {L"Global\\Ärger", "/Global_\xC3\x84rger"},
        {L"Global\\" + std::wstring(247, L'a'), "/Global_" + std::string(247, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosixObjectName(c.kernelName), c.posixName);
}

TEST(ObjectNameTest, LongNamesKeepTheirStartAndAHashOfTheWhole)
{
    const std::wstring base = L"Global\\" + std::wstring(300, L'x');
    const std::string first = PosixObjectName(base + L"1");
    const std::string second = PosixObjectName(base + L"2");
    // 200 bytes of the name, one '~' and 16 digits make 217.
    ASSERT_EQ(first.size(), 217u);
    EXPECT_EQ(first.substr(0, 200), "/Global_" + std::string(192, 'x'));
    EXPECT_EQ(first[200], '~');
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 201), std::string::npos);
    EXPECT_EQ(first.substr(0, 201), second.substr(0, 201));
    // The two agree up to and including the '~', so only the digits can keep them apart.
    EXPECT_NE(first, second);
    // 8 + 248 = 256 bytes is the first length to be shortened; 247 characters give 255 and stay
    // whole above.
    EXPECT_EQ(PosixObjectName(L"Global\\" + std::wstring(248, L'a')).size(), 217u);
}

TEST(ObjectNameTest, LongNamesAreCutOnACharacterBoundary)
{
    // "/Global_" is 8 bytes, then two-byte characters: byte 200 starts a character
    // only after an even count, so one of these cuts must step back.
    for (const std::wstring lead : {L"", L"a"}) {
        const std::string name = PosixObjectName(L"Global\\" + lead + std::wstring(200, L'é'));
        const std::size_t cut = name.find('~');
        ASSERT_NE(cut, std::string::npos);
        EXPECT_LE(cut, 200u);
        EXPECT_GE(cut, 199u);
        // 0xC3 is the first of the two bytes of 'é', so it must not be the last one kept.
        EXPECT_NE(static_cast<unsigned char>(name[cut - 1]), 0xC3) << "cut inside a character";
    }
}

}
