/*
 * Exercises a property bag as an ordered list of name and value pairs that can be reached by index
 * or by name. The fixture gives each test a new empty bag; the tests change it through the
 * interface and compare the whole of it with Contents, so a wrong order or a stray entry shows up
 * as well as a wrong value. ByName checks the lookup by name separately, since it has to stay in
 * step with the list after entries are replaced or removed.
 */
#include "common/PropertyBag.h"

#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::wstring, LONG>>;

class PropertyBagTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PropertyBag::CreateInstance(bag.GetAddressOf()), S_OK); }

    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void Add(const wchar_t* name, LONG value) { ASSERT_EQ(bag->AddProperty(Bstr(name).Get(), Variant(value)), S_OK); }

    // Every entry as (name, value), an empty value as -1.
    Entries Contents()
    {
        LONG count = 0;
        EXPECT_EQ(bag->Count(&count), S_OK);
        Entries entries;
        for (LONG index = 0; index < count; ++index) {
            Bstr name;
            Variant value;
            EXPECT_EQ(bag->GetPropertyName(index, &name), S_OK);
            EXPECT_EQ(bag->GetProperty(index, &value), S_OK);
            // lVal is read without checking for VT_I4, so the tests store LONG values, and none of
            // them stores -1.
            entries.emplace_back(std::wstring(name.view()), value.vt == VT_EMPTY ? -1 : value.lVal);
        }
        return entries;
    }

    LONG ByName(const wchar_t* name)
    {
        // A lookup that finds nothing still returns S_OK, so the untouched -99 is the sign of a
        // missing name.
        Variant value(LONG{-99});
        EXPECT_EQ(bag->GetPropertyByName(Bstr(name).Get(), &value), S_OK);
        return value.lVal;
    }

    ComPtr<ILumaroPropertyBag> bag;
};

TEST_F(PropertyBagTest, KeepsEntryOrderWithRepeatedNames)
{
    Add(L"b", 1);
    Add(L"a", 2);
    Add(L"b", 3);
    EXPECT_EQ(Contents(), (Entries{{L"b", 1}, {L"a", 2}, {L"b", 3}}));
    EXPECT_EQ(ByName(L"a"), 2);
    // Which of two equal names a lookup finds is left open, so either value passes.
    const LONG repeated = ByName(L"b");
    EXPECT_TRUE(repeated == 1 || repeated == 3) << repeated;
    // No such entry: the out value is left alone.
    EXPECT_EQ(ByName(L"B"), -99);

    // By name replaces one of the repeated entries' values, or adds at the end.
    ASSERT_EQ(bag->SetPropertyByName(Bstr(L"a").Get(), Variant(LONG{20})), S_OK);
    ASSERT_EQ(bag->SetPropertyByName(Bstr(L"c").Get(), Variant(LONG{4})), S_OK);
    EXPECT_EQ(Contents(), (Entries{{L"b", 1}, {L"a", 20}, {L"b", 3}, {L"c", 4}}));

    // Removing by name takes the first in entry order; the index follows.
    ASSERT_EQ(bag->RemovePropertyByName(Bstr(L"b").Get()), S_OK);
    // Removing a name that is not there succeeds and changes nothing.
    ASSERT_EQ(bag->RemovePropertyByName(Bstr(L"missing").Get()), S_OK);
    EXPECT_EQ(Contents(), (Entries{{L"a", 20}, {L"b", 3}, {L"c", 4}}));
    EXPECT_EQ(ByName(L"b"), 3);
    // Index 0 is "a" by now; the later entries move down by one and the name can no longer be
    // found.
    ASSERT_EQ(bag->RemoveProperty(0), S_OK);
    EXPECT_EQ(Contents(), (Entries{{L"b", 3}, {L"c", 4}}));
    EXPECT_EQ(ByName(L"a"), -99);
    ASSERT_EQ(bag->RemoveAll(), S_OK);
    EXPECT_EQ(Contents(), Entries{});
}

TEST_F(PropertyBagTest, SetPastTheEndFillsTheGapWithEmptyEntries)
{
    // Index 3 in an empty bag creates entries 0 to 2 with empty names and values. Index 1 then
    // replaces such a filler, name included, and index 4, equal to the count, appends without a
    // gap.
    ASSERT_EQ(bag->SetProperty(3, Bstr(L"d").Get(), Variant(LONG{4})), S_OK);
    EXPECT_EQ(Contents(), (Entries{{L"", -1}, {L"", -1}, {L"", -1}, {L"d", 4}}));
    ASSERT_EQ(bag->SetProperty(1, Bstr(L"b").Get(), Variant(LONG{2})), S_OK);
    ASSERT_EQ(bag->SetProperty(4, Bstr(L"e").Get(), Variant(LONG{5})), S_OK);
    EXPECT_EQ(Contents(), (Entries{{L"", -1}, {L"b", 2}, {L"", -1}, {L"d", 4}, {L"e", 5}}));
    EXPECT_EQ(ByName(L"b"), 2);
}

TEST_F(PropertyBagTest, RejectsBadIndexesAndNullNames)
{
    Add(L"a", 1);
    Bstr name;
    Variant value;
    EXPECT_EQ(bag->SetProperty(-1, Bstr(L"x").Get(), Variant(LONG{1})), E_INVALIDARG);
    // With one entry, -1 and 1 are the nearest indexes on either side of the valid 0. SetProperty
    // is tested with -1 alone, because an index past the end makes the bag grow.
    for (LONG index : {-1, 1}) {
        EXPECT_EQ(bag->GetPropertyName(index, &name), E_INVALIDARG);
        EXPECT_EQ(bag->GetProperty(index, &value), E_INVALIDARG);
        EXPECT_EQ(bag->RemoveProperty(index), E_INVALIDARG);
    }
    EXPECT_EQ(bag->GetPropertyByName(nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(bag->SetPropertyByName(nullptr, Variant(LONG{1})), E_INVALIDARG);
    EXPECT_EQ(bag->RemovePropertyByName(nullptr), E_INVALIDARG);
    EXPECT_EQ(Contents(), (Entries{{L"a", 1}}));
}

} // namespace
