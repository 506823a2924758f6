// The item store: binding and the collection's reports, script items, rows and their
// bookkeeping, the hooks each step raises, and where discarded records are released.
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "LumaroControls/items/KeyRepeatAccelerator.h"
#include "LumaroControls/items/MarginRect.h"

#include "platform/com/Bstr.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace items_test;

namespace {

// Drives one item store through both ways it is fed, script edits made on it directly and a bound
// test collection that reports its own edits, and compares rows, focus, index mappings and
// recorded events with exact values. A test sets column bindings, formats and class filters first,
// because BindData reads the items through them. The store logs its hook calls until TakeEvents
// hands the log over and empties it, so tests drop the setup's events before the step they check.
// Time is moved with Tick instead of waiting. The two suites at the end check the key repeat and
// margin helpers without this fixture.
class ItemDataTest : public testing::Test {
protected:
    // The members below are built before this runs, so the locale is in place for the test body
    // but not for the store's construction.
    void SetUp() override { setenv("LC_ALL", "en_US.UTF-8", 1); }
    // A bound collection holds the store's sink: unbinding ends the cycle.
    void TearDown() override { items->UnbindData(); }

    // Appends one unsorted script item without data. A failed assertion here returns from this
    // helper and not from the calling test, which then runs on without the item.
    void Add(const wchar_t* text, const wchar_t* group = L"", const wchar_t* itemClass = L"object.item")
    {
        LONG index = -1;
        ASSERT_EQ(S_OK, items->AddItem(text, group, itemClass, liiNil, false, none, &index));
    }

    // The invariant check answers with a description of the first trouble or an empty string, so
    // comparing with "" shows the reason on failure, next to the rows as they were.
    void Check() { EXPECT_EQ("", CheckItemInvariants(*items)) << testing::PrintToString(Texts()); }

    // Narrows each wide character to one char, which keeps the ASCII texts of these tests readable
    // in failure output but would garble others.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const std::wstring& text : items->RowTexts())
            texts.emplace_back(text.begin(), text.end());
        return texts;
    }

    ComPtr<HookRecordingItems> items = MakeComObject<HookRecordingItems>();
    ComPtr<TestItemCollection> collection = MakeComObject<TestItemCollection>();
    // An empty value, passed wherever a test has no script data to attach to an item.
    Variant none;
};

TestRow Track(const wchar_t* title, const wchar_t* album = L"")
{
    return {{L"dc:title", title},
            {L"upnp:class", L"object.item.audioItem.musicTrack"},
            {L"sort", album},
            {L"upnp:album", album},
            {L"res", std::wstring(L"file:///") + title}};
}

TEST_F(ItemDataTest, BindingANullObjectLeavesTheStoreEmptyAndStillStartsTheJustBoundPeriod)
{
    // Gives the null binding something to discard: the row count of 0 below would prove nothing on
    // a store that was empty already.
    Add(L"a");
    EXPECT_EQ(S_OK, items->BindData(nullptr, true));
    EXPECT_FALSE(items->IsBound());
    EXPECT_TRUE(items->IsGrouping());
    EXPECT_EQ(0, items->RowCount());
    EXPECT_EQ(-1, items->FocusRow());
    EXPECT_TRUE(items->IsJustBound());
    // The period lasts 1000 ms: it still holds after 999 and has ended after one more.
    items->Tick(999);
    EXPECT_TRUE(items->IsJustBound());
    items->Tick(1);
    EXPECT_FALSE(items->IsJustBound());
    Check();
}

TEST_F(ItemDataTest, BindingReadsEveryItemAndFollowsTheCollectionsReports)
{
    // No column is bound here, so the texts, res and class checked below come from the store's
    // default properties.
    collection->rows = {Track(L"one"), Track(L"two"), Track(L"three")};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), false));
    EXPECT_EQ(1u, collection->SinkCount());
    EXPECT_EQ((std::vector<std::wstring>{L"one", L"two", L"three"}), items->RowTexts());
    EXPECT_EQ(L"file:///two", items->Entries()[1].item->res);
    EXPECT_EQ(L"object.item.audioItem.musicTrack", items->Entries()[1].item->itemClass);
    Check();

    // ItemInserted(count) appends; past the count, and removing at the count, are refused.
    collection->Insert(3, Track(L"four"));
    EXPECT_EQ(L"four", items->RowTexts().back());
    // The store now holds four items, so 4 would still be a legal place to insert and 5 is the
    // first that is not. For removing and moving, 4 is already outside.
    EXPECT_EQ(E_INVALIDARG, items->ItemInserted(5));
    EXPECT_EQ(E_INVALIDARG, items->ItemRemoved(4));
    EXPECT_EQ(E_INVALIDARG, items->ItemChanged(-1));
    EXPECT_EQ(E_INVALIDARG, items->ItemMovedUp(4));

    // From one, two, three, four: the change gives uno, two, three, four, the move gives two, uno,
    // three, four, and removing index 2 takes out three.
    collection->Change(0, Track(L"uno"));
    collection->MoveDown(0);
    collection->Remove(2);
    EXPECT_EQ((std::vector<std::wstring>{L"two", L"uno", L"four"}), items->RowTexts());
    Check();

    // Script edits are refused while bound.
    LONG index = 0;
    // Index 0 exists in the edits below, so the refusals come from the binding and not from a
    // range check, which would answer E_INVALIDARG.
    EXPECT_EQ(E_UNEXPECTED, items->AddItem(L"x", L"", L"", liiNil, false, none, &index));
    EXPECT_EQ(E_UNEXPECTED, items->InsertItemAt(L"x", L"", L"", liiNil, none, 0));
    EXPECT_EQ(E_UNEXPECTED, items->SetItemAt(L"x", L"", L"", liiNil, none, 0));
    EXPECT_EQ(E_UNEXPECTED, items->RemoveItemAt(0));
    EXPECT_EQ(E_UNEXPECTED, items->MoveItem(0, true));
    EXPECT_EQ(E_UNEXPECTED, items->SetItemRes(L"x", 0));
    EXPECT_EQ(E_UNEXPECTED, items->SetItemImage(L"x", 0));
    EXPECT_EQ(E_UNEXPECTED, items->SetColumnText(0, 0, L"x"));

    ASSERT_EQ(S_OK, items->UnbindData());
    // The collection must have let go of the store's sink, otherwise the two would keep each other
    // alive.
    EXPECT_EQ(0u, collection->SinkCount());
    EXPECT_EQ(0, items->RowCount());
}

TEST_F(ItemDataTest, AnInsertAboveTheFocusKeepsTheFocusRowSoTheFocusPassesToTheItemThatMovedIn)
{
    Add(L"a");
    Add(L"b");
    Add(L"c");
    items->SetFocusRow(1);
    items->SetUserMoved();
    items->TakeEvents();
    // The rows go from a, b*, c to x, a*, b, c. The focus row number stays 1 while its item
    // changes from b to a, which is why a focus event is due although the number did not move.
    ASSERT_EQ(S_OK, items->InsertItemAt(L"x", L"", L"", liiNil, none, 0));
    EXPECT_EQ(1, items->FocusRow());
    EXPECT_EQ(L"a", items->Rows()[1].item->text);
    EXPECT_EQ((std::vector<std::string>{"layout", "refresh", "focus", "total"}), items->TakeEvents());
    Check();

    // Below the focus: the focused item stays, only the total changes.
    ASSERT_EQ(S_OK, items->InsertItemAt(L"y", L"", L"", liiNil, none, 4));
    EXPECT_EQ((std::vector<std::string>{"layout", "total"}), items->TakeEvents());
    Check();
}

TEST_F(ItemDataTest, TheCollectionsInsertsTellOfAFocusChangeOnlyWhenTheFocusRowShowsAnotherItem)
{
    // The first row takes the focus: a new focus row and a new focused item.
    collection->rows = {Track(L"a1", L"A")};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), true));
    // The whole log is compared, so the order of the hooks is part of what is checked, not just
    // their presence.
    EXPECT_EQ((std::vector<std::string>{"info 0", "layout", "focus", "moved -1", "refresh", "focus", "total"}),
              items->TakeEvents());
    // Insert takes data indexes while SetFocusRow takes display rows, which count headers. Row 2
    // is therefore a2, data index 1, as [A] is row 0.
    collection->Insert(1, Track(L"a2", L"A"));
    collection->Insert(2, Track(L"b1", L"B"));
    items->SetFocusRow(2);
    items->SetUserMoved();
    items->TakeEvents();

    // [A] a1 a2* [B] b1: below the focus, in a group that has its header and in a new
    // group with a header of its own, only the total changes.
    collection->Insert(3, Track(L"b2", L"B"));
    EXPECT_EQ((std::vector<std::string>{"info 3", "layout", "total"}), items->TakeEvents());
    collection->Insert(4, Track(L"c1", L"C"));
    EXPECT_EQ((std::vector<std::string>{"info 4", "layout", "total"}), items->TakeEvents());
    EXPECT_EQ(L"a2", items->Rows()[2].item->text);
    Check();

    // Above it the focus row keeps its number and shows the item that moved into it.
    collection->Insert(0, Track(L"a0", L"A"));
    EXPECT_EQ(2, items->FocusRow());
    EXPECT_EQ(L"a1", items->Rows()[2].item->text);
    EXPECT_EQ((std::vector<std::string>{"info 0", "layout", "refresh", "focus", "total"}), items->TakeEvents());
    Check();
}

TEST_F(ItemDataTest, RemovingTheOnlyItemLeavesNoRowsAndNoFocus)
{
    Add(L"only");
    EXPECT_EQ(0, items->FocusRow());
    items->TakeEvents();
    ASSERT_EQ(S_OK, items->RemoveItemAt(0));
    EXPECT_EQ(0, items->RowCount());
    EXPECT_EQ(-1, items->FocusRow());
    // "removed 0" comes before the layout and "delete 0" after it, so a listener hears of the
    // removal both before and after the rows are laid out again.
    EXPECT_EQ((std::vector<std::string>{"removed 0", "layout", "focus", "delete 0", "refresh", "focus", "total"}),
              items->TakeEvents());
    // On an empty store index 0 equals the count and is out of range.
    EXPECT_EQ(E_INVALIDARG, items->RemoveItemAt(0));
    Check();
}

TEST_F(ItemDataTest, MovingTheFirstItemUpPlaysTheMoveAndChangesNothing)
{
    Add(L"a");
    Add(L"b");
    items->TakeEvents();
    EXPECT_EQ(S_OK, items->MoveItem(0, true));
    // The second number is the direction, 1 for up and 0 for down. No layout or focus event
    // follows, since no row changed place, yet the call still answers S_OK.
    EXPECT_EQ((std::vector<std::string>{"move 0 1"}), items->TakeEvents());
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), items->RowTexts());

    // A real move carries the focus with the moved item.
    EXPECT_EQ(S_OK, items->MoveItem(0, false));
    EXPECT_EQ((std::vector<std::wstring>{L"b", L"a"}), items->RowTexts());
    EXPECT_EQ(1, items->FocusRow());
    EXPECT_EQ((std::vector<std::string>{"move 0 0", "layout", "focus"}), items->TakeEvents());
    Check();
}

TEST_F(ItemDataTest, AnEmptyMainTextFallsBackToTheAlternateBinding)
{
    // Column 0 is the main text. Its alternate is consulted per item, so the titled row keeps its
    // title and the untitled one shows the artist.
    ASSERT_EQ(S_OK, items->BindColumnAlt(0, L"upnp:artist", L"", lsfString));
    TestRow untitled = Track(L"");
    untitled[L"upnp:artist"] = L"Artist";
    collection->rows = {Track(L"Titled"), untitled};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), false));
    EXPECT_EQ((std::vector<std::wstring>{L"Titled", L"Artist"}), items->RowTexts());

    // A bound property with an attribute, formatted by its kind.
    ASSERT_EQ(S_OK, items->BindColumn(0, L"res@duration", L"", lsfDurationShort));
    // The row is edited in place without a report, so the store learns of it from the new
    // BindData. The format drops the zero hours and the fraction, making 03:07 of 0:03:07.200. The
    // second row has no duration and falls back to the artist.
    collection->rows[0][L"res@duration"] = L"0:03:07.200";
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), false));
    EXPECT_EQ((std::vector<std::wstring>{L"03:07", L"Artist"}), items->RowTexts());
}

TEST_F(ItemDataTest, ColumnsAreReadByTheirBindingsAndScriptsSetThemByIndex)
{
    // With two extra columns the valid numbers are 0 for the main text and 1 and 2 for the others,
    // so 3 and -1 are refused.
    items->columnCount = 2;
    EXPECT_EQ(E_INVALIDARG, items->BindColumn(3, L"upnp:album", L"", lsfString));
    EXPECT_EQ(E_INVALIDARG, items->BindColumn(-1, L"upnp:album", L"", lsfString));
    ASSERT_EQ(S_OK, items->BindColumn(1, L"upnp:album", L"[%1]", lsfString));
    ASSERT_EQ(S_OK, items->BindColumn(2, L"res@duration", L"", lsfDuration));
    ASSERT_EQ(S_OK, items->BindColumnAlt(2, L"upnp:genre", L"", lsfString));
    TestRow row = Track(L"t", L"Album");
    row[L"upnp:genre"] = L"Jazz";
    collection->rows = {row};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), false));
    // The stored values start at column 1, so element 0 is the album put through "[%1]". The row
    // has no res@duration, so column 2 takes its text from the alternate genre.
    EXPECT_EQ((std::vector<std::wstring>{L"[Album]", L"Jazz"}), items->Entries()[0].item->columns);
    ASSERT_EQ(S_OK, items->UnbindData());

    // A script's column text: the values grow with empty ones up to the column.
    Add(L"a");
    // Unlike BindColumn, this takes a zero-based position in the stored values and is not held to
    // columnCount: position 3 is accepted with a count of 2 and makes four values.
    ASSERT_EQ(S_OK, items->SetColumnText(0, 3, L"x"));
    EXPECT_EQ((std::vector<std::wstring>{L"", L"", L"", L"x"}), items->Entries()[0].item->columns);
    EXPECT_EQ(E_INVALIDARG, items->SetColumnText(0, -1, L"x"));
    EXPECT_EQ(E_INVALIDARG, items->SetColumnText(1, 0, L"x"));
}

TEST_F(ItemDataTest, AddItemFormatsTheGroupButSetItemAtStoresItAsGiven)
{
    ASSERT_EQ(S_OK, items->SetGroupTitleFormat(L"Album: %1", lsfString));
    Add(L"a", L"X");
    EXPECT_EQ(L"Album: X", items->Entries()[0].item->groupTitle);
    ASSERT_EQ(S_OK, items->SetItemAt(L"a", L"Y", L"object.item", liiShowOverlay2, none, 0));
    EXPECT_EQ(L"Y", items->Entries()[0].item->groupTitle);
    EXPECT_EQ(liiShowOverlay2, items->Entries()[0].item->info);
    // The store holds one item, so index 1 is the first outside it: setting replaces an item and
    // never appends.
    EXPECT_EQ(E_INVALIDARG, items->SetItemAt(L"a", L"Y", L"", liiNil, none, 1));
}

TEST_F(ItemDataTest, HeaderRowsHaveNoDataIndexAndTheSinkCountsThemAndAsksForMinusOne)
{
    collection->rows = {Track(L"a", L"X"), Track(L"b", L"X"), Track(L"c", L"Y")};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), true));
    EXPECT_EQ((std::vector<std::wstring>{L"[X]", L"a", L"b", L"[Y]", L"c"}), items->RowTexts());
    Check();
    // The sink's count covers three items and two headers, while the visible count leaves the
    // headers out.
    EXPECT_EQ(5, items->SinkCount());
    EXPECT_EQ(3, items->VisibleCount());
    struct Case {
        LONG row;
        LONG dataIndex;
        LONG filteredIndex;
    };
    // Headers and rows outside the list, 5 and -1 here, all answer -1. With no item filtered out,
    // the filtered index equals the data index.
    for (const Case& c : {Case{0, -1, -1}, Case{1, 0, 0}, Case{2, 1, 1}, Case{3, -1, -1}, Case{4, 2, 2},
                          Case{5, -1, -1}, Case{-1, -1, -1}}) {
        EXPECT_EQ(c.dataIndex, items->DataIndex(c.row)) << c.row;
        EXPECT_EQ(c.filteredIndex, items->FilteredIndex(c.row)) << c.row;
    }
    // The way back from data to display: two headers stand above data index 2, so it is shown in
    // row 4.
    EXPECT_EQ(4, items->DataDisplayIndex(2));
    EXPECT_EQ(-1, items->DataDisplayIndex(3));
    ISearchResultItem* item = nullptr;
    // Asking for a header row still succeeds, but the index passed on to the collection is -1. Row
    // 4 is translated to data index 2.
    EXPECT_EQ(S_OK, items->SinkGetItem(3, &item));
    EXPECT_EQ(S_OK, items->SinkGetItem(4, &item));
    EXPECT_EQ((std::vector<LONG>{-1, 2}), collection->itemsAsked);
}

TEST_F(ItemDataTest, GroupingPropertiesMakeTheGroupTitleThroughTheTitleFormat)
{
    // The list is split at commas, blanks, tabs and line breaks around names are trimmed, and
    // empty entries are skipped. That leaves two names, which fill %1 and %2 in this order.
    items->SetGroupingProperties(L" upnp:artist ,\tupnp:album@id\n,, ");
    ASSERT_EQ(S_OK, items->SetGroupTitleFormat(L"%1 - %2", lsfString));
    TestRow row = Track(L"t", L"ignored");
    row[L"upnp:artist"] = L"Artist";
    row[L"upnp:album@id"] = L"Album";
    TestRow noArtist = Track(L"u");
    noArtist[L"upnp:album@id"] = L"Album";
    collection->rows = {row, noArtist};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), true));
    // The second row has an album but no artist. A missing part empties the whole title instead of
    // giving " - Album", so its header is [].
    EXPECT_EQ((std::vector<std::wstring>{L"[Artist - Album]", L"t", L"[]", L"u"}), items->RowTexts());

    // Without grouping properties the group is the collection's sort value.
    items->SetGroupingProperties(L"");
    ASSERT_EQ(S_OK, items->SetGroupTitleFormat(L"", lsfString));
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), true));
    EXPECT_EQ((std::vector<std::wstring>{L"[ignored]", L"t", L"[]", L"u"}), items->RowTexts());
}

TEST_F(ItemDataTest, TheInsertEffectPlaysOnlyAfterTwoQuietSecondsWithRows)
{
    // Time that passes while there are no rows does not count, so the 5000 ms here do not help the
    // item added next.
    items->Tick(5000);
    EXPECT_FALSE(items->InsertEffectEnabled());
    Add(L"a");
    // Exactly 2000 ms is not yet enough; the effect is allowed from the next millisecond on.
    items->Tick(2000);
    EXPECT_FALSE(items->InsertEffectEnabled());
    items->Tick(1);
    EXPECT_TRUE(items->InsertEffectEnabled());
    items->TakeEvents();
    Add(L"b");
    EXPECT_EQ((std::vector<std::string>{"layout", "insert 1", "total"}), items->TakeEvents());
}

TEST_F(ItemDataTest, AChangedItemIsShownOrHiddenAgainByTheClassFilters)
{
    // Adds the class to the excluded prefixes. Items of other classes stay visible.
    items->RemoveClassFilter(L"object.item.videoItem");
    collection->rows = {Track(L"a"), Track(L"b"), Track(L"c")};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), false));
    TestRow video = Track(L"b");
    video[L"upnp:class"] = L"object.item.videoItem";
    // The item is hidden but keeps its place in the data, so c stays data index 2 while it moves
    // up to row 1 and filtered index 1. That place lets the next change bring the item back
    // between a and c.
    collection->Change(1, video);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"c"}), items->RowTexts());
    EXPECT_EQ(1, items->FilteredIndex(1));
    EXPECT_EQ(-1, items->DataDisplayIndex(1));
    Check();
    collection->Change(1, Track(L"B"));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"B", L"c"}), items->RowTexts());
    EXPECT_EQ(2, items->FilteredIndex(2));
    Check();
}

TEST_F(ItemDataTest, ThePageAnswersEachBoundItemsInfo)
{
    items->answersInfo = true;
    // The hook's answer replaces the item's info flags, and the hook is raised before any layout
    // event.
    items->infoAnswer = liiShowOverlay3;
    collection->rows = {Track(L"a")};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), false));
    EXPECT_EQ(liiShowOverlay3, items->Entries()[0].item->info);
    EXPECT_EQ("info 0", items->TakeEvents().front());
}

TEST_F(ItemDataTest, ScriptDataIsCopiedAndACopyThatFailsIsKeptAsAnError)
{
    Variant text(L"payload");
    LONG index = -1;
    ASSERT_EQ(S_OK, items->AddItem(L"a", L"", L"", liiNil, false, text, &index));
    // A plain VARIANT with a type that cannot be copied. It owns nothing, so it needs no clearing.
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x0FFF;
    ASSERT_EQ(S_OK, items->AddItem(L"b", L"", L"", liiNil, false, bad, &index));
    Variant copied;
    ASSERT_EQ(S_OK, items->GetItemData(0, &copied));
    // The content is compared, since a copied BSTR has a buffer of its own.
    ASSERT_EQ(VT_BSTR, copied.vt);
    EXPECT_STREQ(L"payload", copied.bstrVal);
    Variant failed;
    ASSERT_EQ(S_OK, items->GetItemData(1, &failed));
    // The failed copy does not fail AddItem. The error code takes the data's place, and
    // GetItemData hands it out as an ordinary value.
    EXPECT_EQ(VT_ERROR, failed.vt);
    EXPECT_EQ(DISP_E_BADVARTYPE, failed.scode);
    Variant outside;
    EXPECT_EQ(E_INVALIDARG, items->GetItemData(2, &outside));
}

// A script object that notes the thread of its last release.
class ThreadNotingObject final : public ComObject<IUnknown> {
public:
    explicit ThreadNotingObject(DWORD* releasedOn) : releasedOn_(releasedOn) {}
    // Runs inside the final Release, so the thread noted is the one that dropped the last
    // reference.
    ~ThreadNotingObject() override { *releasedOn_ = GetCurrentThreadId(); }

private:
    // Not owned: the variable must outlive the object, which writes to it as it dies.
    DWORD* releasedOn_;
};

TEST_F(ItemDataTest, ScriptObjectsInDiscardedRecordsAreReleasedOnTheInterfaceThread)
{
    // 0 is never a valid thread id, so it stands for "not released yet" in these three variables.
    DWORD removedOn = 0;
    DWORD resetOn = 0;
    DWORD replacedOn = 0;
    {
        // The inner block ends the test's own references. After it the store's records hold the
        // last ones, and discarding a record destroys its object.
        Variant removed(static_cast<IUnknown*>(MakeComObject<ThreadNotingObject>(&removedOn).Get()));
        Variant reset(static_cast<IUnknown*>(MakeComObject<ThreadNotingObject>(&resetOn).Get()));
        Variant replaced(static_cast<IUnknown*>(MakeComObject<ThreadNotingObject>(&replacedOn).Get()));
        LONG index = 0;
        ASSERT_EQ(S_OK, items->AddItem(L"a", L"", L"", liiNil, false, removed, &index));
        ASSERT_EQ(S_OK, items->AddItem(L"b", L"", L"", liiNil, false, reset, &index));
        ASSERT_EQ(S_OK, items->AddItem(L"c", L"", L"", liiNil, false, replaced, &index));
    }
    ASSERT_EQ(S_OK, items->RemoveItemAt(0));
    EXPECT_EQ(GetCurrentThreadId(), removedOn);
    // Removing a moved c from index 2 to 1, so this replaces c and leaves b for ResetItems. Each
    // check follows its call directly, so a release put off until later would fail it too.
    ASSERT_EQ(S_OK, items->SetItemAt(L"c", L"", L"", liiNil, none, 1));
    EXPECT_EQ(GetCurrentThreadId(), replacedOn);
    items->ResetItems();
    EXPECT_EQ(GetCurrentThreadId(), resetOn);
}

// The interface thread's window that runs a collection's edits handed over by a worker.
constexpr UINT kRunEdit = WM_APP + 1;

// Windows runs this on the thread that created the window, whichever thread sent the message.
// wParam carries the insert index and lParam a collection pointer, which works because both
// threads share one process.
LRESULT RelayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunEdit) {
        auto* collection = reinterpret_cast<TestItemCollection*>(lParam);
        collection->Insert(static_cast<LONG>(wParam), Track(L"from worker"));
        // Differs from the 0 that WorkerEdit starts with, so the test can tell that the edit
        // really ran.
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Shared by two threads without a lock: the worker writes the answer, and the test reads it after
// its wait for the worker.
struct WorkerEdit {
    HWND relay;
    TestItemCollection* collection;
    LRESULT answer = 0;
};

DWORD SendEditFromWorker(void* parameter)
{
    auto* edit = static_cast<WorkerEdit*>(parameter);
    // Blocks the worker until the relay has run the edit, so the collection and the store are
    // touched on the interface thread. The 1 is the index at which the row is inserted.
    edit->answer = SendMessageW(edit->relay, kRunEdit, 1, reinterpret_cast<LPARAM>(edit->collection));
    return 0;
}

TEST_F(ItemDataTest, ACollectionThatChangesOnAWorkerReportsOnTheInterfaceThreadThroughASentMessage)
{
    WNDCLASSW relayClass{};
    relayClass.lpfnWndProc = RelayProcedure;
    relayClass.lpszClassName = L"ItemDataTestRelay";
    RegisterClassW(&relayClass);
    // A message-only window: it is never shown and receives no broadcasts, but takes messages sent
    // to it. It must be created on this thread, because that decides where its procedure runs.
    HWND relay = CreateWindowExW(0, L"ItemDataTestRelay", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, relay);
    collection->rows = {Track(L"a"), Track(L"b")};
    ASSERT_EQ(S_OK, items->BindData(collection.Get(), false));

    WorkerEdit edit{relay, collection.Get()};
    UniqueHandle worker(CreateThread(nullptr, 0, SendEditFromWorker, &edit, 0, nullptr));
    ASSERT_TRUE(worker);
    // The interface thread delivers the sent message while it waits for the worker.
    const HANDLE workerHandle = worker.Get();
    // With one handle, WAIT_OBJECT_0 means the worker has ended and the next value that a sent
    // message is pending. A plain wait on the handle would deadlock, as the worker cannot end
    // before its message is answered. Any other result, such as 30 seconds without either, also
    // ends the loop.
    while (MsgWaitForMultipleObjects(1, &workerHandle, FALSE, 30000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        // PeekMessageW runs the relay's procedure itself for a sent message and does not return
        // it, so the call matters even when the loop body never runs.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    EXPECT_EQ(1, edit.answer);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"from worker", L"b"}), items->RowTexts());
    // Counts hook calls made on another thread, which the correct rows alone would not reveal.
    EXPECT_EQ(0, items->callsOffThread);
    Check();
    DestroyWindow(relay);
}

TEST(KeyRepeatAcceleratorTest, HeldMovesGrowPastTheThresholdAndStartOverAfterAPause)
{
    KeyRepeatAccelerator accelerator;
    std::vector<int> steps;
    for (int move = 0; move < 12; ++move)
        steps.push_back(accelerator.NextStep(3, 2));
    // With a threshold of 3, moves 1 to 3 step by 1, moves 4 and 5 by 2, moves 6 to 8 by 5, and
    // from move 9 on the step stays at 10.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 2, 2, 5, 5, 5, 10, 10, 10, 10}), steps);
    // Another direction starts over; so does a pause of more than 300 ms.
    EXPECT_EQ(1, accelerator.NextStep(3, 1));
    EXPECT_EQ(1, accelerator.RepeatCount());
    // A pause of exactly 300 ms keeps the run alive; one more millisecond clears both direction
    // and count.
    accelerator.Tick(300);
    EXPECT_EQ(1, accelerator.Direction());
    accelerator.Tick(1);
    EXPECT_EQ(0, accelerator.Direction());
    EXPECT_EQ(0, accelerator.RepeatCount());
    // Without a threshold the first move of a new run already steps by 2.
    EXPECT_EQ(2, accelerator.NextStep(0, 1));
}

TEST(MarginRectTest, EachSideIsMeasuredFromItsOwnOrTheOppositeEdge)
{
    struct Case {
        SkinMargin margin;
        ControlRect inner;
    };
    // The rectangle spans 10 to 110 across and 20 to 70 down; the expected values below follow
    // from these edges.
    const ControlRect outer{10, 20, 100, 50};
    // The margins are in the order left, right, top, bottom, so the first case gives x 10 + 5 =
    // 15, y 20 + 7 = 27, width 100 - 5 - 6 = 89 and height 50 - 7 - 8 = 35. A relative flag
    // measures that side from the opposite edge: left 30 puts x at 110 - 30 = 80, and bottom 20
    // puts the lower edge at 20 + 20 = 40, which with top 5 leaves a height of 15.
    for (const Case& c :
         {Case{{5, 6, 7, 8, 0}, {15, 27, 89, 35}}, Case{{30, 0, 0, 0, kMarginLeftRelative}, {80, 20, 30, 50}},
          Case{{0, 40, 0, 0, kMarginRightRelative}, {10, 20, 40, 50}},
          Case{{0, 0, 10, 0, kMarginTopRelative}, {10, 60, 100, 10}},
          Case{{0, 0, 5, 20, kMarginBottomRelative}, {10, 25, 100, 15}}}) {
        const ControlRect inner = InsideMargin(outer, c.margin);
        EXPECT_EQ(c.inner.x, inner.x);
        EXPECT_EQ(c.inner.y, inner.y);
        EXPECT_EQ(c.inner.width, inner.width);
        EXPECT_EQ(c.inner.height, inner.height);
    }
}

}
