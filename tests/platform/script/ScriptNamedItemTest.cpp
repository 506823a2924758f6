/*
 * Checks how names supplied by the host become globals of a script. Each test builds its own
 * ScriptFixture, adds a named item or a type library to the engine before it parses and starts the
 * script, then calls a script function through CallGlobal. The named item tests also read the
 * request counts that the site keeps.
 */
#include "ScriptTestHelpers.h"

#include "platform/script/TypeLibraries.h"

#include <gtest/gtest.h>

namespace {
constexpr GUID kTestLibrary = MakeGuid("3F1D2C3B-4A59-4E6F-8071-92A3B4C5D6E7");

TEST(ScriptNamedItemTest, ItemsAreAskedLazilyOnceAndKept)
{
    ScriptFixture script;
    ComPtr<TestComObject> object = MakeComObject<TestComObject>();
    script.site->items[L"host"] = ComPtr<IUnknown>(object->Identity());
    ASSERT_EQ(script.engine->AddNamedItem(L"host", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE), S_OK);
    ASSERT_EQ(script.Parse(L"function Use() { host.Value = host.Value + 1; return host.Value; }"), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    EXPECT_EQ(script.site->itemRequests[L"host"], 0) << "not asked before its first use";
    Variant result;
    ASSERT_EQ(script.CallGlobal(L"Use", {}, &result), S_OK);
    ASSERT_EQ(script.CallGlobal(L"Use", {}, &result), S_OK);
    // Value starts at 0 and each of the two calls adds 1. Together they use host six times, yet
    // the site is asked once.
    EXPECT_EQ(result.lVal, 2);
    EXPECT_EQ(script.site->itemRequests[L"host"], 1);
}

TEST(ScriptNamedItemTest, AFailedAnswerIsACatchableErrorAndAskedAgain)
{
    ScriptFixture script;
    script.site->itemFailures[L"control"] = TYPE_E_ELEMENTNOTFOUND;
    ASSERT_EQ(script.engine->AddNamedItem(L"control", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(script.Parse(L"function Use() { try { return control.Value; } catch (e) { return e.number; } }"), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    Variant result;
    ASSERT_EQ(script.CallGlobal(L"Use", {}, &result), S_OK);
    // The HRESULT from GetItemInfo reaches the script unchanged as e.number.
    EXPECT_EQ(result.lVal, TYPE_E_ELEMENTNOTFOUND);
    ASSERT_EQ(script.CallGlobal(L"Use", {}, &result), S_OK);
    EXPECT_EQ(script.site->itemRequests[L"control"], 2);

    ComPtr<TestComObject> object = MakeComObject<TestComObject>();
    object->value = 9;
    // GetItemInfo looks at the failures before the items, so the failure has to go or the new
    // object would not be returned.
    script.site->itemFailures.clear();
    script.site->items[L"control"] = ComPtr<IUnknown>(object->Identity());
    ASSERT_EQ(script.CallGlobal(L"Use", {}, &result), S_OK);
    EXPECT_EQ(result.lVal, 9);
    EXPECT_TRUE(script.site->errors.empty());
}

TEST(ScriptNamedItemTest, TypeLibraryConstantsBecomeReadOnlyGlobals)
{
    RegisterTypeLibrary(kTestLibrary, 1, 0, {{L"tstFirst", 1}, {L"tstSecond", -1}});
    ScriptFixture script;
    ASSERT_EQ(script.engine->AddTypeLib(kTestLibrary, 1, 0, 0), S_OK);
    EXPECT_EQ(script.engine->AddTypeLib(MakeGuid("00000000-0000-0000-0000-0000000000AA"), 1, 0, 0),
              TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(script.engine->AddTypeLib(kTestLibrary, 2, 0, 0), TYPE_E_LIBNOTREGISTERED);
    ASSERT_EQ(script.Parse(L"function Read() { tstFirst = 5; return tstFirst * 10 + tstSecond; }"), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    Variant result;
    ASSERT_EQ(script.CallGlobal(L"Read", {}, &result), S_OK);
    // The assignment has no effect and raises no error: 1 * 10 + (-1) is 9, where a changed
    // tstFirst would give 49.
    EXPECT_EQ(result.lVal, 9);
}
}
