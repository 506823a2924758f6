/*
 * Checks how single argument values are read from text into typed members and written back. Most
 * checks go through RoundTrip, which parses into a member and returns what the formatter makes of
 * it, so one expected string covers both directions. The member lives on between calls, and
 * several expectations depend on what an earlier line left in it, so the order of the lines
 * matters. The remaining checks call the parser or formatter directly to test refusals.
 */
#include "upnp/UpnpValueTyped.h"

#include <gtest/gtest.h>

namespace {
// Formats even when the parse was expected to fail, so the returned text then shows what the
// member still holds. That is how the tests below tell a value that was kept from one that was
// overwritten.
template <class T>
std::wstring RoundTrip(std::wstring_view text, UpnpArgType type, T& member, HRESULT expected = S_OK)
{
    EXPECT_EQ(expected, UpnpValue::ParseTyped(text, type, &member)) << testing::PrintToString(std::wstring(text));
    std::wstring formatted;
    EXPECT_EQ(S_OK, UpnpValue::FormatTyped(type, &member, formatted));
    return formatted;
}
}

TEST(UpnpValueTypedTest, Strings)
{
    std::wstring value = L"old";
    for (UpnpArgType type : {uatObjectId, uatString}) {
        // Blanks and markup characters pass through untouched, and an empty text replaces the old
        // value, unlike the numeric types, where it changes nothing.
        EXPECT_EQ(L" 12 & <x> ", RoundTrip(L" 12 & <x> ", type, value));
        EXPECT_EQ(L"", RoundTrip(L"", type, value));
    }
}

TEST(UpnpValueTypedTest, ThirtyTwoBitValues)
{
    ULONG unsignedValue = 7;
    // Blank text succeeds and leaves the 7 in place, whereas text without digits, such as "x"
    // below, stores 0. Trailing letters after a number are ignored.
    EXPECT_EQ(L"7", RoundTrip(L" \t\n", uatUnsigned32, unsignedValue));
    EXPECT_EQ(L"42", RoundTrip(L"42abc", uatUnsigned32, unsignedValue));
    // Too large a number stops at the signed limit even for the unsigned type, while -1 wraps
    // round to 4294967295.
    EXPECT_EQ(L"2147483647", RoundTrip(L"4294967296", uatUnsigned32, unsignedValue));
    EXPECT_EQ(L"4294967295", RoundTrip(L"-1", uatUnsigned32, unsignedValue));
    EXPECT_EQ(L"0", RoundTrip(L"x", uatUnsigned32, unsignedValue));

    LONG signedValue = -3;
    EXPECT_EQ(L"-3", RoundTrip(L"", uatSigned32, signedValue));
    EXPECT_EQ(L"2147483647", RoundTrip(L"4294967296", uatSigned32, signedValue));
    EXPECT_EQ(L"-2147483648", RoundTrip(L"-4294967296", uatSigned32, signedValue));
    EXPECT_EQ(L"-1", RoundTrip(L"-1", uatSigned32, signedValue));
}

TEST(UpnpValueTypedTest, SixtyFourBitValues)
{
    LONGLONG value = 5;
    EXPECT_EQ(L"5", RoundTrip(L"  ", uatInt64, value));
    EXPECT_EQ(L"0", RoundTrip(L"0", uatInt64, value));
    // The line above stored 0, so the member is set again to show that refused text leaves it
    // alone. A plain "0" is accepted, but "00" and "abc" are errors, unlike in the 32-bit types.
    value = 5;
    EXPECT_EQ(L"5", RoundTrip(L"00", uatInt64, value, E_INVALIDARG));
    EXPECT_EQ(L"5", RoundTrip(L"abc", uatInt64, value, E_INVALIDARG));
    EXPECT_EQ(L"-9000000000", RoundTrip(L"-9000000000", uatInt64, value));
    // Numbers beyond 64 bits stop at the largest or smallest value instead of failing.
    EXPECT_EQ(L"9223372036854775807", RoundTrip(L"99999999999999999999", uatInt64, value));
    EXPECT_EQ(L"-9223372036854775808", RoundTrip(L"-99999999999999999999", uatInt64, value));
}

TEST(UpnpValueTypedTest, FilterAndSortCriteria)
{
    // Starts as an empty list, so that "*" visibly resets it to no value. The two states differ:
    // no value is written as "*", an empty list as empty text.
    UpnpFilterList filter = std::vector<UpnpFilterEntry>{};
    EXPECT_EQ(L"*", RoundTrip(L"*", uatFilter, filter));
    EXPECT_FALSE(filter.has_value());
    EXPECT_EQ(L"", RoundTrip(L"", uatFilter, filter));
    ASSERT_TRUE(filter.has_value());
    EXPECT_TRUE(filter->empty());
    EXPECT_EQ(L"dc:title,res@size", RoundTrip(L"dc:title,res@size", uatFilter, filter));
    EXPECT_EQ(2u, filter->size());

    std::vector<SortCriterion> sort;
    // A criterion without a sign counts as ascending, and the formatter always writes the sign.
    EXPECT_EQ(L"+dc:title,-upnp:album@id", RoundTrip(L"dc:title,-upnp:album@id", uatSortCriteria, sort));
    EXPECT_EQ(L"+*", RoundTrip(L"*", uatSortCriteria, sort));
    EXPECT_EQ(L"", RoundTrip(L"", uatSortCriteria, sort));
    EXPECT_TRUE(sort.empty());
}

TEST(UpnpValueTypedTest, SearchCriteria)
{
    std::vector<SearchCriterion> criteria;
    // The formatter puts parentheses around the combined expression, so the text is not the same
    // as the input although its meaning is.
    EXPECT_EQ(L"(upnp:class derivedfrom \"object.item\" and dc:title contains \"a\\\"b\")",
              RoundTrip(L"upnp:class derivedfrom \"object.item\" and dc:title contains \"a\\\"b\"", uatSearchCriteria,
                        criteria));
    EXPECT_EQ(L"*", RoundTrip(L"*", uatSearchCriteria, criteria));
    // Parsing "*" left the list empty, so this is its only entry. The count of 1 after the failed
    // parse shows that nothing was added or lost.
    criteria.push_back(SearchCriterion{L"a", L"", L"1", usoEqual, -1});
    EXPECT_EQ(E_FAIL, UpnpValue::ParseTyped(L"a = ", uatSearchCriteria, &criteria));
    EXPECT_EQ(1u, criteria.size());
    EXPECT_EQ(E_FAIL, UpnpValue::ParseTyped(L"", uatSearchCriteria, &criteria));
    // With no more than one comparison in the list, uloAnd cannot have two operands, so formatting
    // must be refused.
    criteria.push_back(SearchCriterion{L"", L"", L"", usoNone, uloAnd});
    std::wstring text;
    EXPECT_EQ(E_INVALIDARG, UpnpValue::FormatTyped(uatSearchCriteria, &criteria, text));
}

TEST(UpnpValueTypedTest, Keywords)
{
    // Starts as input to show that an unknown word is not ignored: it selects Output. Known words
    // match in any case and are written back in their standard spelling.
    UpnpDirection direction = udInput;
    EXPECT_EQ(L"Output", RoundTrip(L"sideways", uatDirection, direction));
    EXPECT_EQ(L"Input", RoundTrip(L"INPUT", uatDirection, direction));
    UpnpBrowseFlag flag = ubfBrowseMetadata;
    EXPECT_EQ(L"BrowseDirectChildren", RoundTrip(L"browsedirectchildren", uatBrowseFlag, flag));
    UpnpConnectionStatus status = ucsOK;
    EXPECT_EQ(L"Unknown", RoundTrip(L"?", uatConnectionStatus, status));
    UpnpTransferStatus transfer = utsError;
    EXPECT_EQ(L"STOPPED", RoundTrip(L"Stopped", uatTransferStatus, transfer));
    // A value outside the enumeration still formats successfully, and the old "x" is replaced by
    // empty text.
    status = static_cast<UpnpConnectionStatus>(9);
    std::wstring text = L"x";
    EXPECT_EQ(S_OK, UpnpValue::FormatTyped(uatConnectionStatus, &status, text));
    EXPECT_EQ(L"", text);
}

TEST(UpnpValueTypedTest, Lists)
{
    std::vector<ULONG> ids{9};
    EXPECT_EQ(L"", RoundTrip(L"", uatConnectionIds, ids));
    EXPECT_TRUE(ids.empty());
    // Each item follows the rules for unsigned 32-bit values: "x" becomes 0, 4294967296 stops at
    // 2147483647 and -1 wraps round.
    EXPECT_EQ(L"1,0,2147483647,4294967295", RoundTrip(L"1,x,4294967296,-1", uatConnectionIds, ids));

    UpnpCapabilityList caps;
    EXPECT_EQ(L"dc:title,upnp:class", RoundTrip(L"dc:title,upnp:class", uatCapabilities, caps));
    EXPECT_EQ(L"*", RoundTrip(L"*", uatCapabilities, caps));
    EXPECT_FALSE(caps.has_value());
    EXPECT_EQ(L"", RoundTrip(L"", uatCapabilities, caps));
    ASSERT_TRUE(caps.has_value());
    // Empty text gives a list of one entry here and for the protocol list below, but an empty list
    // for filters and connection ids.
    EXPECT_EQ(1u, caps->size());

    std::vector<std::wstring> protocols;
    EXPECT_EQ(L"http-get:*:audio/mpeg:*,a\\,b",
              RoundTrip(L"http-get:*:audio/mpeg:*,a\\,b", uatProtocolInfoList, protocols));
    EXPECT_EQ(L"a,b", protocols[1]);
    EXPECT_EQ(L"", RoundTrip(L"", uatProtocolInfoList, protocols));
    EXPECT_EQ(1u, protocols.size());
}

TEST(UpnpValueTypedTest, Flags)
{
    bool flag = false;
    EXPECT_EQ(L"1", RoundTrip(L"1", uatBoolean, flag));
    // The flag is true at this point, so the word "true" really does set it to false; of the texts
    // tried, only "1" gives true.
    EXPECT_EQ(L"0", RoundTrip(L"true", uatBoolean, flag));
    EXPECT_EQ(L"0", RoundTrip(L"", uatBoolean, flag));
}

TEST(UpnpValueTypedTest, CodesWithoutATextForm)
{
    std::wstring value;
    std::wstring text;
    // These codes are refused in both directions, whatever the text.
    for (int code : {12, 19, 20, 99, -1}) {
        auto type = static_cast<UpnpArgType>(code);
        EXPECT_EQ(E_INVALIDARG, UpnpValue::ParseTyped(L"x", type, &value)) << code;
        EXPECT_EQ(E_INVALIDARG, UpnpValue::FormatTyped(type, &value, text)) << code;
    }
    EXPECT_EQ(E_INVALIDARG, UpnpValue::FormatTyped(uatCreateResult, &value, text));
}

TEST(UpnpValueTypedTest, AMemberOfTheWrongTypeIsRefused)
{
    ULONG number = 3;
    std::wstring text;
    EXPECT_EQ(E_INVALIDARG, UpnpValue::ParseTyped(L"x", uatString, &number));
    // The member type must match exactly: a ULONG is refused for a signed value although both have
    // 32 bits. An empty reference is refused too, and number keeps its 3 throughout.
    EXPECT_EQ(E_INVALIDARG, UpnpValue::FormatTyped(uatSigned32, &number, text));
    EXPECT_EQ(E_INVALIDARG, UpnpValue::ParseTyped(L"1", uatUnsigned32, UpnpArgRef{}));
    EXPECT_EQ(3u, number);
}
