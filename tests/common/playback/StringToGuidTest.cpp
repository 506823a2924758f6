#include <gtest/gtest.h>

#include "common/playback/StringToGuid.h"
#include "platform/com/Guid.h"

namespace {

TEST(StringToGuidTest, ReadsFieldsOfWidthEightFourFourAndEightTimesTwo)
{
    const struct {
        const wchar_t* text;
        GUID expected;
    } cases[] = {
        {L"00000000000000000000000000000000", GUID{}},
        {L"0123456789abcdef0123456789abcdef", MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF")},
        {L"0123456789ABCDEF0123456789ABCDEF", MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF")},
        {L"12345678ABCDzz0123456789abcdef01", MakeGuid("12345678-ABCD-0000-0000-000000000000")},
        {L"{01234567-89AB-CDEF-0123-456789ABCDEF}", GUID{}},
        {L"1234", MakeGuid("00001234-0000-0000-0000-000000000000")},
        {L"1234567812", MakeGuid("12345678-0012-0000-0000-000000000000")},
        {L"", GUID{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToGuid(c.text), c.expected) << c.text;
}

} // namespace
