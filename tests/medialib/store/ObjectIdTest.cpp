// Object id texts: the id, the suffix after "-", and non-numeric ids.
#include "medialib/store/ObjectId.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a table of id texts through ParseObjectId and checks the result of each, and the three
// outputs where the call succeeds. Digits at the start give the id, and text after the first "-"
// gives the suffix, so "12-34-5" yields 12 and "34-5". Zero is accepted as the lone text "0" and
// refused as "00" or "0-12". A number above the 64-bit maximum is refused even where non-numeric
// ids are allowed.
TEST(ObjectIdTest, ParsesIdsSuffixesAndRefusals)
{
    struct Case {
        const wchar_t* text;
        bool allowNonNumeric;
        HRESULT result;
        std::int64_t id;
        bool nonNumeric;
        const wchar_t* suffix;
    };
    const Case cases[] = {
        {L"0", false, S_OK, 0, false, L""},
        {L"12", false, S_OK, 12, false, L""},
        {L"12-34", false, S_OK, 12, false, L"34"},
        {L"12-34-5", true, S_OK, 12, false, L"34-5"},
        {L"12abc", false, S_OK, 12, false, L""},
        {L"abc", false, E_INVALIDARG, 0, false, L""},
        {L"abc", true, S_OK, 0, true, L""},
        {L"/music/a.mp3", true, S_OK, 0, true, L""},
        {L"00", false, E_INVALIDARG, 0, false, L""},
        {L"0-12", false, E_INVALIDARG, 0, false, L""},
        {L"", false, E_INVALIDARG, 0, false, L""},
        {L"9223372036854775807", false, S_OK, 9223372036854775807LL, false, L""},
        {L"9223372036854775808", false, E_INVALIDARG, 0, false, L""},
        {L"123456789012345678901234567890", false, E_INVALIDARG, 0, false, L""},
        {L"123456789012345678901234567890", true, E_INVALIDARG, 0, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text) << " allow " << c.allowNonNumeric);
        // The outputs start with leftovers, so a success that fails to write the id or clear the
        // suffix is caught.
        std::int64_t id = -7;
        bool nonNumeric = true;
        std::wstring suffix = L"old";
        EXPECT_EQ(ParseObjectId(c.text, c.allowNonNumeric, &id, &nonNumeric, &suffix), c.result);
        if (SUCCEEDED(c.result)) {
            EXPECT_EQ(id, c.id);
            EXPECT_EQ(nonNumeric, c.nonNumeric);
            EXPECT_EQ(suffix, c.suffix);
        }
    }
}

}
