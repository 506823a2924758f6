/*
 * Checks that the engine follows the answers of its site: whether an error goes on to
 * OnScriptError after the debug site has seen it, and whether a running script may continue. Each
 * case uses a new ScriptFixture, so the counts start at zero.
 */
#include "ScriptTestHelpers.h"

#include <gtest/gtest.h>

namespace {
TEST(ScriptSiteTest, DebugSiteDecidesWhetherOnScriptErrorIsCalled)
{
    struct Case {
        bool offerDebug;
        BOOL callOnScriptError;
        int debugErrors;
        // Without the debug interface the error goes straight to OnScriptError; with it, the debug
        // site is told first and its answer decides.
        size_t errors;
    } cases[] = {{false, TRUE, 0, 1}, {true, TRUE, 1, 1}, {true, FALSE, 1, 0}};
    for (const Case& test : cases) {
        ScriptFixture script;
        script.site->offerDebug = test.offerDebug;
        script.site->debugCallsOnScriptError = test.callOnScriptError;
        ASSERT_EQ(script.Parse(L"throw 'broken';"), S_OK);
        ASSERT_EQ(script.Start(), S_OK);
        EXPECT_EQ(script.site->debugErrors, test.debugErrors);
        EXPECT_EQ(script.site->errors.size(), test.errors);
    }
}

TEST(ScriptSiteTest, QueryContinueFalseStopsAnEndlessLoop)
{
    ScriptFixture script;
    script.site->continueAnswer = S_FALSE;
    ASSERT_EQ(script.Parse(L"function Spin() { while (true) {} }\nfunction After() { return 'alive'; }"), S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    Variant result;
    EXPECT_EQ(script.CallGlobal(L"Spin", {}, &result), SCRIPT_E_REPORTED);
    EXPECT_GE(script.site->continueQuestions, 1);
    // The interruption itself is reported to the site as one error.
    EXPECT_EQ(script.site->errors.size(), 1u);
    ASSERT_EQ(script.CallGlobal(L"After", {}, &result), S_OK) << "the engine runs on afterwards";
    EXPECT_EQ(BstrView(result.bstrVal), L"alive");
}
}
