// Which items the store shows and where: class prefixes, the text filter, group header
// rows, sorted insertion, the rebuild after a filter change, type-ahead by letters and
// multi-tap digits, and a long random run against a simple model of the visible rows.
#include "LumaroControls/KeyboardLayouts.h"
#include "LumaroControls/items/ItemsTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

using namespace items_test;

namespace {

class ItemFiltersTest : public testing::Test {
protected:
    void SetUp() override { setenv("LC_ALL", "en_US.UTF-8", 1); }
    // A bound collection holds the store's sink: unbinding ends the cycle.
    void TearDown() override { items->UnbindData(); }

    LONG Add(const wchar_t* text, const wchar_t* group = L"", const wchar_t* itemClass = L"object.item",
             bool sort = false)
    {
        LONG index = -1;
        EXPECT_EQ(S_OK, items->AddItem(text, group, itemClass, liiNil, sort, none, &index));
        return index;
    }

    std::vector<std::wstring> Texts() const { return items->RowTexts(); }
    void Check() { EXPECT_EQ("", CheckItemInvariants(*items)); }

    ComPtr<HookRecordingItems> items = MakeComObject<HookRecordingItems>();
    Variant none;
};

TEST_F(ItemFiltersTest, ClassPrefixesMatchWholeClassSteps)
{
    struct Case {
        std::vector<const wchar_t*> include;
        std::vector<const wchar_t*> exclude;
        std::vector<std::wstring> shown;
    };
    const std::vector<Case> cases = {
        {{L"object.container"}, {}, {L"album"}},
        {{L"object.item"}, {L"object.item.videoItem"}, {L"song", L"item"}},
        {{}, {L"object.item"}, {L"album", L"other"}},
        {{}, {}, {L"album", L"other", L"song", L"movie", L"item"}},
    };
    for (const Case& c : cases) {
        items->ResetItems();
        items->ClearClassFilter();
        for (const wchar_t* prefix : c.include)
            items->AddClassFilter(prefix);
        for (const wchar_t* prefix : c.exclude)
            items->RemoveClassFilter(prefix);
        Add(L"album", L"", L"object.container.album");
        Add(L"other", L"", L"object.containerX");
        Add(L"song", L"", L"object.item.audioItem");
        Add(L"movie", L"", L"object.item.videoItem.movie");
        Add(L"item", L"", L"object.item");
        EXPECT_EQ(c.shown, Texts());
        Check();
    }
}

TEST_F(ItemFiltersTest, TheTextFilterMatchesFromTheStartOrAnywhereWithoutRegardToCase)
{
    struct Case {
        const wchar_t* filter;
        bool fromStart;
        std::vector<std::wstring> shown;
    };
    Add(L"Abc");
    Add(L"cab");
    Add(L"xyz");
    Add(L"aab");
    for (const Case& c :
         {Case{L"ab", true, {L"Abc"}}, Case{L"ab", false, {L"Abc", L"cab", L"aab"}},
          Case{L"", true, {L"Abc", L"cab", L"xyz", L"aab"}}, Case{L"AAB", false, {L"aab"}}, Case{L"abd", false, {}}}) {
        items->SetFilter(c.filter, c.fromStart);
        EXPECT_EQ(c.shown, Texts()) << testing::PrintToString(std::wstring(c.filter));
        EXPECT_EQ(static_cast<LONG>(c.shown.size()), items->VisibleCount());
        Check();
    }
}

TEST_F(ItemFiltersTest, TheSearchFindsFiltersThatRepeatTheirOwnStart)
{
    // Texts where a naive restart after a partial match would miss the filter.
    TextFilter filter;
    ASSERT_TRUE(filter.Set(L"abab", false));
    EXPECT_FALSE(filter.Set(L"abab", false));
    EXPECT_TRUE(filter.Matches(L"aababab"));
    EXPECT_TRUE(filter.Matches(L"abaabab"));
    EXPECT_FALSE(filter.Matches(L"abaab"));
    ASSERT_TRUE(filter.Set(L"aab", false));
    EXPECT_TRUE(filter.Matches(L"aaab"));
    EXPECT_FALSE(filter.Matches(L"aa"));
}

TEST_F(ItemFiltersTest, AFilterOnGroupsMatchesGroupTitlesAndTypeAheadLandsOnHeaders)
{
    items->SetGrouping(true);
    Add(L"alpha", L"Rock");
    Add(L"beta", L"Rock");
    Add(L"rho", L"Jazz");
    items->SetFilterGroup(true);
    items->SetFilter(L"ja", false);
    EXPECT_EQ((std::vector<std::wstring>{L"[Jazz]", L"rho"}), Texts());
    items->SetFilter(L"", false);
    EXPECT_EQ((std::vector<std::wstring>{L"[Rock]", L"alpha", L"beta", L"[Jazz]", L"rho"}), Texts());
    Check();
    // "r" is the start of an item text too, but only headers are tried.
    items->SetFocusRow(1);
    ASSERT_TRUE(items->FindByPrefix(L"r", true));
    EXPECT_EQ(0, items->FocusRow());
    ASSERT_TRUE(items->FindNextWithSameStart(L'j', false));
    EXPECT_EQ(3, items->FocusRow());
}

TEST_F(ItemFiltersTest, ItemTextsCompareNumbersByValueAndBeforeOtherTexts)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int order;
    };
    for (const Case& c : {Case{L"2", L"10", -1}, Case{L"007", L"7", 0}, Case{L"9", L"a", -1}, Case{L"a", L"9", 1},
                          Case{L"", L"", 0}, Case{L"", L"a", -1}, Case{L"a", L"", 1}, Case{L"abc", L"ABC", 0},
                          Case{L"apple", L"Banana", -1}, Case{L"0", L"000", 0}, Case{L"12", L"13", -1}}) {
        EXPECT_EQ(c.order, CompareItemText(LOCALE_USER_DEFAULT, c.a, c.b))
            << testing::PrintToString(std::wstring(c.a)) << " " << testing::PrintToString(std::wstring(c.b));
    }
}

TEST_F(ItemFiltersTest, SortedInsertionGoesAfterTheEqualTextTheSearchHits)
{
    Add(L"a");
    Add(L"b");
    Add(L"c");
    EXPECT_EQ(2, Add(L"b", L"", L"object.item", true));
    EXPECT_EQ(0, Add(L"0", L"", L"object.item", true));
    EXPECT_EQ(5, Add(L"z", L"", L"object.item", true));
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"a", L"b", L"b", L"c", L"z"}), Texts());
    Check();
}

TEST_F(ItemFiltersTest, GroupsInDataOrderEachGetAHeaderWhereTheyStart)
{
    items->SetGrouping(true);
    Add(L"1", L"X");
    Add(L"2", L"X");
    Add(L"3", L"Y");
    Add(L"4", L"X");
    EXPECT_EQ((std::vector<std::wstring>{L"[X]", L"1", L"2", L"[Y]", L"3", L"[X]", L"4"}), Texts());
    Check();

    // An item inserted at the start of a group's rows goes under that group's header, one
    // of the group before goes before the header of the next.
    ASSERT_EQ(S_OK, items->InsertItemAt(L"y0", L"Y", L"object.item", liiNil, none, 2));
    ASSERT_EQ(S_OK, items->InsertItemAt(L"x9", L"X", L"object.item", liiNil, none, 2));
    EXPECT_EQ((std::vector<std::wstring>{L"[X]", L"1", L"2", L"x9", L"[Y]", L"y0", L"3", L"[X]", L"4"}), Texts());
    Check();

    // Removing a group's last item takes its header along.
    ASSERT_EQ(S_OK, items->RemoveItemAt(5));
    EXPECT_EQ((std::vector<std::wstring>{L"[X]", L"1", L"2", L"x9", L"[Y]", L"y0", L"3"}), Texts());
    Check();
}

TEST_F(ItemFiltersTest, AChangedItemsNewHeaderLeavesTheItemsAfterItUnderIt)
{
    items->SetGrouping(true);
    Add(L"1", L"X");
    Add(L"2", L"X");
    Add(L"3", L"X");
    ASSERT_EQ(S_OK, items->SetItemAt(L"2", L"Y", L"object.item", liiNil, none, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"[X]", L"1", L"[Y]", L"2", L"3"}), Texts());
    Check();

    // The first item of a group that changes group swaps with its old header; the only
    // item of a group takes its header's place.
    ASSERT_EQ(S_OK, items->SetItemAt(L"1", L"Z", L"object.item", liiNil, none, 0));
    EXPECT_EQ((std::vector<std::wstring>{L"[Z]", L"1", L"[Y]", L"2", L"3"}), Texts());
    ASSERT_EQ(S_OK, items->SetItemAt(L"2", L"W", L"object.item", liiNil, none, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"[Z]", L"1", L"[W]", L"2", L"[Y]", L"3"}), Texts());
    Check();
}

TEST_F(ItemFiltersTest, AFilterThatHidesTheFocusedItemMovesTheFocusToTheNextVisibleOne)
{
    Add(L"apple");
    Add(L"berry");
    Add(L"cherry");
    Add(L"banana");
    items->SetFocusRow(2);
    items->SetTopRow(1);
    items->SetUserMoved();
    items->TakeEvents();
    items->SetFilter(L"b", true);
    EXPECT_EQ((std::vector<std::wstring>{L"berry", L"banana"}), Texts());
    EXPECT_EQ(1, items->FocusRow());
    EXPECT_EQ(L"banana", items->Rows()[1].item->text);
    EXPECT_EQ(0, items->TopRow());
    // The rebuild raises the focus change once, at its end.
    const auto events = items->TakeEvents();
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "focus"));
    EXPECT_EQ("total", events.back());
    Check();

    // With nothing visible after it, the focus goes to the last row.
    items->SetFilter(L"", false);
    items->SetFocusRow(3);
    items->SetFilter(L"e", true);
    EXPECT_EQ(-1, items->FocusRow());
    items->SetFilter(L"a", true);
    EXPECT_EQ(0, items->FocusRow());
    Check();
}

TEST_F(ItemFiltersTest, TypedLettersFindTheNextRowThatStartsWithThem)
{
    for (const wchar_t* text : {L"Anna", L"Bert", L"bob", L"Carl"})
        Add(text);
    EXPECT_EQ(L"b", items->TypeCharacter(L'b'));
    ASSERT_TRUE(items->FindByPrefix(items->TypedText(), true));
    EXPECT_EQ(1, items->FocusRow());
    EXPECT_EQ(L"bo", items->TypeCharacter(L'o'));
    ASSERT_TRUE(items->FindByPrefix(items->TypedText(), false));
    EXPECT_EQ(2, items->FocusRow());
    EXPECT_FALSE(items->FindByPrefix(L"zz", true));
    EXPECT_EQ(2, items->FocusRow());
    // The typed text is dropped 500 ms after the last key.
    items->Tick(500);
    EXPECT_EQ(L"bo", items->TypedText());
    items->Tick(1);
    EXPECT_EQ(L"", items->TypedText());
    // The first-letter search wraps unless told not to.
    ASSERT_TRUE(items->FindNextWithSameStart(L'a', false));
    EXPECT_EQ(0, items->FocusRow());
    EXPECT_FALSE(items->FindNextWithSameStart(L'a', false));
    items->SetFocusRow(3);
    EXPECT_FALSE(items->FindNextWithSameStart(L'b', true));
}

class MultiTapTest : public ItemFiltersTest {
protected:
    void SetUp() override
    {
        ItemFiltersTest::SetUp();
        KeyboardLayouts::Shared().LoadFrom(LUMARO_CONTROLS_LAYOUT_DIR "/");
    }
};

TEST_F(MultiTapTest, QuickPressesOfOneDigitWalkItsFirstLetterThenItsNext)
{
    for (const wchar_t* text : {L"Zed", L"A1", L"A2", L"B1", L"C1"})
        Add(text);
    ASSERT_TRUE(items->JumpByDigit(2));
    EXPECT_EQ(1, items->FocusRow());
    items->Tick(100);
    ASSERT_TRUE(items->JumpByDigit(2));
    EXPECT_EQ(2, items->FocusRow());
    items->Tick(100);
    ASSERT_TRUE(items->JumpByDigit(2));
    EXPECT_EQ(3, items->FocusRow());

    // Later, the same digit moves on to its next letter.
    items->Tick(501);
    ASSERT_TRUE(items->JumpByDigit(2));
    EXPECT_EQ(4, items->FocusRow());
}

TEST_F(MultiTapTest, ADigitWithoutAMatchEndsHandledAndLeavesTheFocus)
{
    for (const wchar_t* text : {L"Anna", L"Quentin", L"Sam"})
        Add(text);
    // "7" (pqrs) ends on its last letter, then "2" (abc) has fewer letters than that.
    ASSERT_TRUE(items->JumpByDigit(7));
    items->Tick(100);
    ASSERT_TRUE(items->JumpByDigit(7));
    EXPECT_EQ(2, items->FocusRow());
    items->Tick(600);
    ASSERT_TRUE(items->JumpByDigit(9));
    EXPECT_EQ(2, items->FocusRow());
    ASSERT_TRUE(items->JumpByDigit(2));
    EXPECT_EQ(0, items->FocusRow());
    EXPECT_FALSE(items->JumpByDigit(0));
}

// The visible rows the rules must give: the texts that start with the shown letter (all
// without one), in data order.
std::vector<std::wstring> ModelRows(const std::vector<std::wstring>& data, wchar_t shownStart)
{
    std::vector<std::wstring> rows;
    for (const std::wstring& text : data) {
        if (!shownStart || text.front() == shownStart)
            rows.push_back(text);
    }
    return rows;
}

TEST_F(ItemFiltersTest, ARandomRunKeepsTheRulesAndShowsTheFilteredDataInOrder)
{
    std::mt19937 random(73);
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    std::vector<std::wstring> data;
    wchar_t shownStart = 0;
    int serial = 0;
    items->SetGrouping(true);
    for (int step = 0; step < 10000; ++step) {
        const LONG count = static_cast<LONG>(data.size());
        // Some fifty items at most, so that each step stays cheap.
        int kind = count < 5 ? pick(3) : pick(10);
        if (count >= 50 && kind <= 2)
            kind = 3;
        const std::wstring group(1, static_cast<wchar_t>(L'P' + pick(3)));
        // Unique texts that start with one of three letters the filter chooses among.
        const std::wstring text = std::wstring(1, static_cast<wchar_t>(L'a' + pick(3))) + std::to_wstring(++serial);
        if (kind <= 2) {
            const LONG at = pick(static_cast<int>(count) + 1);
            ASSERT_EQ(S_OK, items->InsertItemAt(text.c_str(), group.c_str(), L"object.item", liiNil, none, at));
            data.insert(data.begin() + at, text);
        } else if (kind <= 4) {
            const LONG at = pick(static_cast<int>(count));
            ASSERT_EQ(S_OK, items->RemoveItemAt(at));
            data.erase(data.begin() + at);
        } else if (kind <= 6) {
            const LONG at = pick(static_cast<int>(count));
            const bool up = pick(2) == 0;
            ASSERT_EQ(S_OK, items->MoveItem(at, up));
            const LONG other = up ? at - 1 : at + 1;
            if (other >= 0 && other < count)
                std::swap(data[static_cast<std::size_t>(at)], data[static_cast<std::size_t>(other)]);
        } else if (kind <= 8) {
            const LONG at = pick(static_cast<int>(count));
            ASSERT_EQ(S_OK, items->SetItemAt(text.c_str(), group.c_str(), L"object.item", liiNil, none, at));
            data[static_cast<std::size_t>(at)] = text;
        } else {
            shownStart = pick(4) == 0 ? 0 : static_cast<wchar_t>(L'a' + pick(3));
            const wchar_t filter[2] = {shownStart, 0};
            items->SetFilter(filter, true);
        }
        items->events.clear();
        ASSERT_EQ("", CheckItemInvariants(*items, false)) << "step " << step;
        std::vector<std::wstring> shown;
        for (const DisplayRow& row : items->Rows()) {
            if (!row.IsHeader())
                shown.push_back(row.item->text);
        }
        ASSERT_EQ(ModelRows(data, shownStart), shown) << "step " << step;
    }
}

}
