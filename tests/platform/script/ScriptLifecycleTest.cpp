/*
 * Follows an engine from parsing to running: when blocks execute, how errors are traced to their
 * source, how functions are found by name, and which threads may call. Blocks parsed before Start
 * are compiled but wait, and later ones run at once. The cookie and starting line given to Parse
 * come back in the error reports, which is how a host finds the failing block.
 */
#include "ScriptTestHelpers.h"
#include "platform/com/ClassFactory.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
TEST(ScriptLifecycleTest, BlocksParsedBeforeStartRunInOrderAtStart)
{
    ScriptFixture script;
    ASSERT_EQ(script.Parse(L"var order = 'a';"), S_OK);
    ASSERT_EQ(script.Parse(L"order += 'b'; function Order() { return order; }"), S_OK);
    Variant result;
    // The function comes from a waiting block, so even its name is unknown at this point.
    EXPECT_EQ(script.CallGlobal(L"Order", {}, &result), DISP_E_UNKNOWNNAME) << "nothing runs before the start";
    ASSERT_EQ(script.Start(), S_OK);
    ASSERT_EQ(script.CallGlobal(L"Order", {}, &result), S_OK);
    EXPECT_EQ(BstrView(result.bstrVal), L"ab");
    ASSERT_EQ(script.Parse(L"order += 'c';"), S_OK) << "a block parsed after the start runs at once";
    ASSERT_EQ(script.CallGlobal(L"Order", {}, &result), S_OK);
    EXPECT_EQ(BstrView(result.bstrVal), L"abc");
    // The extra parentheses keep the macro from splitting its arguments at a comma in the template
    // or braces.
    EXPECT_EQ(script.site->states, (std::vector<SCRIPTSTATE>{SCRIPTSTATE_STARTED}));
    EXPECT_EQ(script.site->enterCount, script.site->leaveCount);
    EXPECT_TRUE(script.site->errors.empty());
}

TEST(ScriptLifecycleTest, SyntaxErrorIsReportedWithItsCookieAndLine)
{
    ScriptFixture script;
    // The syntax error appears during Parse, with no Start needed, because compiling isn't put
    // off.
    EXPECT_EQ(script.Parse(L"var a = 1;\nvar b = 2;\nvar c = ;\n", 77, 10), SCRIPT_E_REPORTED);
    ASSERT_EQ(script.site->errors.size(), 1u);
    EXPECT_EQ(script.site->errors[0].cookie, 77u);
    EXPECT_EQ(script.site->errors[0].line, 12u) << "zero-based line 2 after the starting line 10";
    EXPECT_EQ(script.site->errors[0].position, 0);
}

TEST(ScriptLifecycleTest, ABlockThrowingAtStartIsReportedAndTheNextBlockStillRuns)
{
    ScriptFixture script;
    ASSERT_EQ(script.Parse(L"var x = 1;\nthrow new Error('first');", 5), S_OK);
    ASSERT_EQ(script.Parse(L"function Init() { return 42; }\nvar ran = true;", 6), S_OK);
    // Start succeeds although a block threw; the failure is seen only through the site.
    ASSERT_EQ(script.Start(), S_OK);
    ASSERT_EQ(script.site->errors.size(), 1u);
    EXPECT_EQ(script.site->errors[0].description, L"first");
    EXPECT_EQ(script.site->errors[0].cookie, 5u);
    EXPECT_EQ(script.site->errors[0].line, 1u);
    Variant result;
    // Init is defined by the second block, so finding it proves that this block ran.
    ASSERT_EQ(script.CallGlobal(L"Init", {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
}

TEST(ScriptLifecycleTest, ErrorsInsideFunctionsCalledLaterNameTheirBlock)
{
    ScriptFixture script;
    // A block ahead of the one under test, so that reporting the first block's cookie by mistake
    // would be noticed.
    ASSERT_EQ(script.Parse(L"var unused = 0;", 1), S_OK);
    // The undeclared name fails only when Later is called. It stands on the second line, giving
    // 100 + 1 = 101.
    ASSERT_EQ(script.Parse(L"function Later() {\n  return missing.value;\n}", 2, 100), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    Variant result;
    EXPECT_EQ(script.CallGlobal(L"Later", {}, &result), SCRIPT_E_REPORTED);
    ASSERT_EQ(script.site->errors.size(), 1u);
    EXPECT_EQ(script.site->errors[0].cookie, 2u);
    EXPECT_EQ(script.site->errors[0].line, 101u);
}

TEST(ScriptLifecycleTest, ScriptDispatchFindsFunctionsWithStablePositiveDispIds)
{
    ScriptFixture script;
    ASSERT_EQ(script.Parse(L"function Init() {}\nfunction Import() {}"), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(script.engine->GetScriptDispatch(nullptr, &global), S_OK);
    auto lookup = [&](const wchar_t* name, DISPID* dispId) { return LookupName(global.Get(), name, dispId); };
    DISPID init = 0;
    DISPID import = 0;
    DISPID missing = 0;
    ASSERT_EQ(lookup(L"Init", &init), S_OK);
    ASSERT_EQ(lookup(L"Import", &import), S_OK);
    // Positive ids stay clear of DISPID_VALUE, which is 0, and of the negative ids COM reserves,
    // such as DISPID_UNKNOWN.
    EXPECT_GT(init, 0);
    EXPECT_GT(import, 0);
    EXPECT_NE(init, import);
    EXPECT_EQ(lookup(L"Missing", &missing), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(missing, DISPID_UNKNOWN);

    // A dispatch fetched again must give the same id, so that a caller can keep the ids it has
    // looked up.
    ComPtr<IDispatch> again;
    ASSERT_EQ(script.engine->GetScriptDispatch(nullptr, &again), S_OK);
    DISPID second = 0;
    ASSERT_EQ(LookupName(again.Get(), L"Init", &second), S_OK);
    EXPECT_EQ(second, init);
}

TEST(ScriptLifecycleTest, EngineVersionCheckScriptGivesFiveAndEight)
{
    ScriptFixture script;
    // The script falls back to 1 and 0 when ScriptEngine is undefined, so 5 and 8 also show that
    // the global exists.
    ASSERT_EQ(script.Parse(L"function GetMajorVersion() { if (typeof ScriptEngine != 'undefined') "
                           L"return ScriptEngineMajorVersion(); return 1; }\n"
                           L"function GetMinorVersion() { if (typeof ScriptEngine != 'undefined') "
                           L"return ScriptEngineMinorVersion(); return 0; }"),
              S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    Variant major;
    Variant minor;
    ASSERT_EQ(script.CallGlobal(L"GetMajorVersion", {}, &major), S_OK);
    ASSERT_EQ(script.CallGlobal(L"GetMinorVersion", {}, &minor), S_OK);
    EXPECT_EQ(major.vt, VT_I4);
    EXPECT_EQ(major.lVal, 5);
    EXPECT_EQ(minor.vt, VT_I4);
    EXPECT_EQ(minor.lVal, 8);
}

TEST(ScriptLifecycleTest, CallsFromAnotherThreadAreRefused)
{
    ScriptFixture script;
    ASSERT_EQ(script.Parse(L"function F() { return 1; }"), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(script.engine->GetScriptDispatch(nullptr, &global), S_OK);
    // Both start as S_OK, so a result the thread failed to set would not pass for a refusal.
    HRESULT parsed = S_OK;
    HRESULT looked = S_OK;
    std::thread other([&] {
        parsed = script.Parse(L"var y = 2;");
        DISPID dispId = 0;
        looked = LookupName(global.Get(), L"F", &dispId);
    });
    // The results are read only after the join, which orders the thread's writes before the
    // checks.
    other.join();
    EXPECT_EQ(parsed, E_UNEXPECTED);
    EXPECT_EQ(looked, E_UNEXPECTED);
}

TEST(ScriptLifecycleTest, UnknownProgIdHasNoClass)
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"vbscript", &clsid), CO_E_CLASSSTRING);
}
}
