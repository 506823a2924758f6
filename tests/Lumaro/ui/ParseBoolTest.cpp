// The boolean of skin attributes and the case-blind orders of name tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "Lumaro/ui/NameOrder.h"
#include "Lumaro/ui/ParseBool.h"

namespace {

// Checks that ParseBool accepts three exact words and gives false for other letter case, a
// trailing blank, extra digits, empty text and null. It also checks that one case-blind order
// serves both sorting and searching a name table.
TEST(ParseBoolTest, OnlyTheThreeExactWordsAreTrue)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"yes", true}, {L"true", true}, {L"1", true},     {L"Yes", false}, {L"TRUE", false},
        {L"0", false},  {L"", false},    {L"yes ", false}, {L"11", false},  {nullptr, false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseBool(text), expected) << (text ? text : L"(null)");
}

// qsort hands the comparison bare entry addresses without a member offset, so the name stays
// first.
struct NamedEntry {
    const wchar_t* name;
    int value;
};

TEST(ParseBoolTest, NameTablesSortAndBisectWithoutRegardToCase)
{
    NamedEntry table[] = {{L"text", 1}, {L"Image", 2}, {L"BUTTON", 3}, {L"group", 4}, {L"imageList", 5}};
    std::qsort(table, std::size(table), sizeof(NamedEntry), CompareNameNoCase);
    const wchar_t* sorted[] = {L"BUTTON", L"group", L"Image", L"imageList", L"text"};
    for (size_t i = 0; i < std::size(table); ++i)
        EXPECT_STREQ(table[i].name, sorted[i]);
    for (const auto& [key, value] : {std::pair{L"IMAGE", 2}, std::pair{L"button", 3}, std::pair{L"ImageLIST", 5}}) {
        // bsearch passes the key itself as the first argument, so FindNameNoCase gets a text
        // there, not an entry.
        const auto* found = static_cast<const NamedEntry*>(
            std::bsearch(key, table, std::size(table), sizeof(NamedEntry), FindNameNoCase));
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->value, value);
    }
    // A mere prefix of "Image" and "imageList" is no match.
    EXPECT_EQ(std::bsearch(L"imag", table, std::size(table), sizeof(NamedEntry), FindNameNoCase), nullptr);
}

} // namespace
