/*
 * Walks a host collection with the script's Enumerator object. Each case is a function body that
 * Run defines as Walk, calls and turns into text for comparison, all on one shared collection that
 * starts as 1, 2, 3.
 */
#include "ScriptTestHelpers.h"

#include <gtest/gtest.h>

namespace {
class ScriptEnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (LONG value : {1, 2, 3})
            collection->items.emplace_back(value);
        script.site->items[L"list"] = ComPtr<IUnknown>(collection->Identity());
        ASSERT_EQ(script.engine->AddNamedItem(L"list", SCRIPTITEM_ISVISIBLE), S_OK);
        ASSERT_EQ(script.Start(), S_OK);
    }

    std::wstring Run(const std::wstring& body)
    {
        EXPECT_EQ(script.Parse(L"function Walk() { " + body + L" }"), S_OK);
        Variant result;
        EXPECT_EQ(script.CallGlobal(L"Walk", {}, &result), S_OK);
        EXPECT_EQ(result.ChangeType(VT_BSTR), S_OK);
        return std::wstring(BstrView(result.bstrVal));
    }

    ComPtr<TestCollection> collection = MakeComObject<TestCollection>();
    ScriptFixture script;
};

TEST_F(ScriptEnumeratorTest, WalksMovesFirstAndSeesItemsAddedOnTheWay)
{
    // The order of the cases matters, as the third one leaves five items in the list. There 1 adds
    // 4 and 2 adds 5, and the walk must reach both; the check for less than 3 stops later items
    // from adding more, which would keep the loop going.
    struct Case {
        const wchar_t* body;
        const wchar_t* expected;
    } cases[] = {
        {L"var s = ''; for (var e = new Enumerator(list); !e.atEnd(); e.moveNext()) s += e.item(); return s;", L"123"},
        {L"var e = new Enumerator(list); e.moveNext(); e.moveNext(); var a = e.item(); e.moveFirst(); "
         L"return a + ',' + e.item();",
         L"3,1"},
        {L"var s = ''; for (var e = new Enumerator(list); !e.atEnd(); e.moveNext()) { s += e.item(); "
         L"if (e.item() < 3) list.Add(e.item() + 3); } return s;",
         L"12345"},
        {L"var e = new Enumerator(); return e.atEnd() + ',' + e.item();", L"true,undefined"},
        {L"try { new Enumerator({}); return 'accepted'; } catch (x) { return 'refused'; }", L"refused"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Run(test.body), test.expected) << test.body;
}
}
