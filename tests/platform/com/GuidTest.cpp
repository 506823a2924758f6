/*
 * Checks GUID values in their three forms: the literal parsed by MakeGuid at compile time, the 16
 * bytes in memory and the braced text. One sample with sixteen different bytes serves the layout
 * and text tests, so any swapped pair shows up.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
constexpr GUID Sample = MakeGuid("00112233-4455-6677-8899-AABBCCDDEEFF");

TEST(Guid, LiteralHasTheWindowsMemoryOrder)
{
    static_assert(sizeof(GUID) == 16);
    // The first three fields are little-endian numbers, so 00112233 is stored as 33 22 11 00,
    // while the last eight bytes keep their written order.
    const unsigned char expected[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(0, std::memcmp(&Sample, expected, sizeof expected));
}

TEST(Guid, TextRoundTrip)
{
    wchar_t buffer[39];
    // The count covers 32 digits, 4 dashes, 2 braces and the terminator. With room for only 38,
    // the call below must return 0.
    ASSERT_EQ(39, StringFromGUID2(Sample, buffer, 39));
    EXPECT_EQ(std::wstring(L"{00112233-4455-6677-8899-AABBCCDDEEFF}"), buffer);

    GUID parsed{};
    ASSERT_EQ(S_OK, GuidFromString(buffer, &parsed));
    EXPECT_EQ(Sample, parsed);
    ASSERT_EQ(S_OK, GuidFromString(L"{00112233-4455-6677-8899-aabbccddeeff}", &parsed));
    EXPECT_EQ(Sample, parsed);

    EXPECT_EQ(0, StringFromGUID2(Sample, buffer, 38));
}

TEST(Guid, BadTextIsRefused)
{
    const wchar_t* bad[] = {
        L"",
        L"{00112233-4455-6677-8899-AABBCCDDEEFF",
        L"{00112233-4455-6677-8899-AABBCCDDEEF}",
        L"{0011223G-4455-6677-8899-AABBCCDDEEFF}",
        L"{00112233-4455-6677-8899-AABBCCDDEEFF}x",
        L"{00112233+4455-6677-8899-AABBCCDDEEFF}",
        L"(00112233-4455-6677-8899-AABBCCDDEEFF)",
        L"{ 0112233-4455-6677-8899-AABBCCDDEEFF}",
    };
    for (const wchar_t* text : bad) {
        GUID parsed = Sample;
        EXPECT_EQ(CO_E_CLASSSTRING, GuidFromString(text, &parsed)) << "text index " << (&text - bad);
        // A refused text must leave the output as it was.
        EXPECT_EQ(Sample, parsed);
    }
}

TEST(Guid, CreatedGuidsDifferAndCarryVersion4)
{
    GUID first{};
    GUID second{};
    ASSERT_EQ(S_OK, CoCreateGuid(&first));
    ASSERT_EQ(S_OK, CoCreateGuid(&second));
    EXPECT_NE(first, second);
    for (const GUID& guid : {first, second}) {
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] hold the
        // variant, binary 10.
        EXPECT_EQ(0x4000, guid.Data3 & 0xF000);
        EXPECT_EQ(0x80, guid.Data4[0] & 0xC0);
        wchar_t text[39];
        ASSERT_EQ(39, StringFromGUID2(guid, text, 39));
        // Index 15 is the first digit of the third group: one brace, eight digits, a dash, four
        // digits and a dash come before it.
        EXPECT_EQ(L'4', text[15]);
    }
}
}
