/*
 * Checks what closing an engine does to the pointers and references that outlive it, and that
 * failing host calls give back what they were passed. Entry points and dispatch pointers obtained
 * earlier must answer E_UNEXPECTED, and host objects must drop to the test's own reference. The
 * last test never closes the engine; it compares reference counts around repeated failures.
 */
#include "ScriptTestHelpers.h"

#include <gtest/gtest.h>

namespace {
TEST(ScriptCloseTest, LaterCallsAndKeptWrappersAnswerUnexpected)
{
    ScriptFixture script;
    ASSERT_EQ(script.Parse(L"function F() { return 1; }"), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    // Fetched before Close, because a closed engine no longer hands one out.
    ComPtr<IDispatch> global;
    ASSERT_EQ(script.engine->GetScriptDispatch(nullptr, &global), S_OK);
    ASSERT_EQ(script.engine->Close(), S_OK);

    SCRIPTSTATE state{};
    ComPtr<IDispatch> again;
    EXPECT_EQ(script.engine->GetScriptState(&state), E_UNEXPECTED);
    EXPECT_EQ(script.engine->GetScriptDispatch(nullptr, &again), E_UNEXPECTED);
    EXPECT_EQ(script.engine->AddNamedItem(L"x", SCRIPTITEM_ISVISIBLE), E_UNEXPECTED);
    EXPECT_EQ(script.Parse(L"var y;"), E_UNEXPECTED);
    EXPECT_EQ(script.engine->Close(), E_UNEXPECTED);

    DISPID dispId = 0;
    // F did exist, so the answer must come from the closed state and not from a failed name
    // lookup.
    EXPECT_EQ(LookupName(global.Get(), L"F", &dispId), E_UNEXPECTED);
    DISPPARAMS none{};
    EXPECT_EQ(global->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_UNEXPECTED);
}

TEST(ScriptCloseTest, ObjectsHeldOnlyByScriptAreReleased)
{
    // Both objects live outside the inner block, so they can still be examined after the fixture
    // is destroyed.
    ComPtr<TestComObject> object = MakeComObject<TestComObject>();
    ComPtr<TestComObject> keeper = MakeComObject<TestComObject>();
    {
        ScriptFixture script;
        script.site->items[L"obj"] = ComPtr<IUnknown>(object->Identity());
        script.site->items[L"keeper"] = ComPtr<IUnknown>(keeper->Identity());
        ASSERT_EQ(script.engine->AddNamedItem(L"obj", SCRIPTITEM_ISVISIBLE), S_OK);
        ASSERT_EQ(script.engine->AddNamedItem(L"keeper", SCRIPTITEM_ISVISIBLE), S_OK);
        // A cycle through both worlds: the script holds the object, the object holds a
        // script function that holds the object again.
        ASSERT_EQ(script.Parse(L"var held = obj.Self; keeper.Keep(function () { return held; });"), S_OK);
        // The block runs only now, so this is where the cycle comes into being.
        ASSERT_EQ(script.Start(), S_OK);
        // Drops the site's references, leaving those of the test and the script to be counted.
        script.site->items.clear();
        // Shows that the script really holds the object; otherwise the count of 1 after Close
        // would prove nothing.
        EXPECT_GT(ReferenceCount(object.Get()), 1u);
        ASSERT_EQ(script.engine->Close(), S_OK);
        EXPECT_EQ(ReferenceCount(object.Get()), 1u) << "only the test's reference is left";
        EXPECT_EQ(ReferenceCount(keeper.Get()), 1u);
        EXPECT_TRUE(script.site->errors.empty());
    }
    EXPECT_EQ(keeper->kept.vt, VT_DISPATCH) << "the kept wrapper outlives its engine";
    DISPPARAMS none{};
    EXPECT_EQ(
        keeper->kept.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
        E_UNEXPECTED);
}

TEST(ScriptCloseTest, AFailingHostCallHoldingTextAndObjectsLeaksNothing)
{
    ComPtr<TestComObject> object = MakeComObject<TestComObject>();
    ScriptFixture script;
    script.site->items[L"obj"] = ComPtr<IUnknown>(object->Identity());
    ASSERT_EQ(script.engine->AddNamedItem(L"obj", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(script.Parse(L"function Fail() { for (var i = 0; i < 100; ++i) "
                           L"try { obj.Fail('a text that is copied into a BSTR', obj); } catch (e) {} }"),
              S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    Variant result;
    ASSERT_EQ(script.CallGlobal(L"Fail", {}, &result), S_OK);
    // The baseline is taken after a first run, so references that last, such as one held by a
    // proxy for obj, are already included. The second run fails 100 times, and one reference lost
    // per call would raise the count by 100.
    ULONG before = ReferenceCount(object.Get());
    ASSERT_EQ(script.CallGlobal(L"Fail", {}, &result), S_OK);
    EXPECT_EQ(ReferenceCount(object.Get()), before) << "every argument's reference was released";
}
}
