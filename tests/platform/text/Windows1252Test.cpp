/*
 * Checks that Windows-1252 decoding gives one wide character per byte, for all 256 values and for
 * empty text.
 */
#include "platform/text/Windows1252.h"

#include <gtest/gtest.h>

#include <string>

TEST(Windows1252, MapsEveryByte)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const std::wstring wide = Windows1252ToWide(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0x00], L'\0');
    EXPECT_EQ(wide[0x41], L'A');
    EXPECT_EQ(wide[0x7F], 0x7F);
    EXPECT_EQ(wide[0x80], 0x20AC);
    EXPECT_EQ(wide[0x92], 0x2019);
    EXPECT_EQ(wide[0x9F], 0x0178);
    // These five bytes have no character in the code page and keep their value, as 0x81 gives
    // U+0081. The bytes from 0xA0 up match Latin-1.
    for (int unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(wide[unassigned], static_cast<wchar_t>(unassigned));
    for (int latin1 = 0xA0; latin1 < 256; ++latin1)
        EXPECT_EQ(wide[latin1], static_cast<wchar_t>(latin1));
}

TEST(Windows1252, EmptyText)
{
    EXPECT_EQ(Windows1252ToWide(""), L"");
}
