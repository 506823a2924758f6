/*
 * Drives a script engine against a COM object published under the name obj and checks what crosses
 * between the two: argument types, properties, errors, callbacks and object identity. The fixture
 * publishes the object and starts the engine. Evaluate then wraps a snippet in a function and
 * calls it, and a test reads the outcome from the returned variant, from what the object recorded
 * or from the errors gathered by the site. Tests that expect a call to fail, or that need several
 * functions, parse their own script, because Evaluate expects S_OK throughout.
 */
#include "ScriptTestHelpers.h"

#include <gtest/gtest.h>

namespace {
class ScriptBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The entry must be there before the script first uses the name, since an engine asks its
        // site for the object behind a named item.
        script.site->items[L"obj"] = ComPtr<IUnknown>(object->Identity());
        ASSERT_EQ(script.engine->AddNamedItem(L"obj", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE), S_OK);
        ASSERT_EQ(script.Start(), S_OK);
    }

    // Runs `expression` in a function and gives its value.
    Variant Evaluate(const std::wstring& body)
    {
        // The engine is already started, so the declaration runs at once and replaces the Probe of
        // an earlier call. EXPECT is used because ASSERT would need a function returning void.
        EXPECT_EQ(script.Parse(L"function Probe() { " + body + L" }"), S_OK);
        Variant result;
        EXPECT_EQ(script.CallGlobal(L"Probe", {}, &result), S_OK);
        return result;
    }

    // Declared before the fixture, hence destroyed after it: the object outlives the engine that
    // refers to it.
    ComPtr<TestComObject> object = MakeComObject<TestComObject>();
    ScriptFixture script;
};

TEST_F(ScriptBridgeTest, MethodReceivesEveryConvertedType)
{
    // Script months count from 0, so this date is 2 January 2020, 03:04:05.
    Variant count = Evaluate(L"return obj.Record(7, 2.5, 'text', true, null, new Date(2020, 0, 2, 3, 4, 5));");
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, 6);
    // The list is in script order, 7 first, although DISPPARAMS carries arguments last to first.
    ASSERT_EQ(object->recorded.size(), 6u);
    EXPECT_EQ(object->recorded[0].vt, VT_I4);
    EXPECT_EQ(object->recorded[0].lVal, 7);
    EXPECT_EQ(object->recorded[1].vt, VT_R8);
    EXPECT_EQ(object->recorded[1].dblVal, 2.5);
    EXPECT_EQ(object->recorded[2].vt, VT_BSTR);
    EXPECT_EQ(BstrView(object->recorded[2].bstrVal), L"text");
    EXPECT_EQ(object->recorded[3].vt, VT_BOOL);
    EXPECT_EQ(object->recorded[3].boolVal, VARIANT_TRUE);
    EXPECT_EQ(object->recorded[4].vt, VT_NULL);
    ASSERT_EQ(object->recorded[5].vt, VT_DATE);
    SYSTEMTIME time{};
    ASSERT_TRUE(VariantTimeToSystemTime(object->recorded[5].date, &time));
    EXPECT_EQ(time.wYear, 2020);
    EXPECT_EQ(time.wDay, 2);
    EXPECT_EQ(time.wHour, 3);
    EXPECT_EQ(time.wSecond, 5);

    // A second call leaves six entries, not twelve, so each call starts a fresh list. The
    // arguments left out still take up their places, marked VT_ERROR.
    Evaluate(L"obj.Record(1);");
    ASSERT_EQ(object->recorded.size(), 6u);
    EXPECT_EQ(object->recorded[1].vt, VT_ERROR) << "missing optional arguments";
}

TEST_F(ScriptBridgeTest, PropertiesItemAndResults)
{
    // The assignment has to reach the C++ field, and the read has to fetch it back: 41 + 1 gives
    // 42.
    Variant value = Evaluate(L"obj.Value = 41; return obj.Value + 1;");
    EXPECT_EQ(object->value, 41);
    EXPECT_EQ(value.lVal, 42);
    Variant item = Evaluate(L"return obj.Item(3);");
    EXPECT_EQ(item.vt, VT_I4);
    EXPECT_EQ(item.lVal, 30);
    // A method can be named without being called, a property gives its value, and reading an
    // unknown member gives undefined instead of throwing.
    Variant kinds = Evaluate(L"return typeof obj + ' ' + typeof obj.Record + ' ' + typeof obj.Value + ' ' + "
                             L"typeof obj.Missing;");
    EXPECT_EQ(BstrView(kinds.bstrVal), L"object function number undefined");
    Variant same = Evaluate(L"return obj.Self == obj && obj.Self === obj.Self && obj.Record === obj.Record;");
    EXPECT_EQ(same.boolVal, VARIANT_TRUE) << "one proxy per COM identity";
}

TEST_F(ScriptBridgeTest, FailingCallsAreCatchableScriptErrors)
{
    // The script literal is the unsigned 2147942487; taking away 2 to the 32nd gives -2147024809,
    // the signed form in which the HRESULT must appear in e.number.
    Variant caught = Evaluate(L"try { obj.Fail('held text', obj); return 'no error'; } catch (e) { "
                              L"return (e.number == 0x80070057 - 0x100000000) + ' ' + (e.description.length > 0) + "
                              L"' ' + (e.message == e.description); }");
    EXPECT_EQ(BstrView(caught.bstrVal), L"true true true");
    // Unlike a plain read, calling or assigning an unknown member throws. Each has its own try, so
    // one failure can't hide the other.
    Variant missing = Evaluate(L"var r = ''; try { obj.Missing(); } catch (e) { r += 'call '; }"
                               L"try { obj.Missing = 1; } catch (e) { r += 'assign'; } return r;");
    EXPECT_EQ(BstrView(missing.bstrVal), L"call assign");
    // An error the script catches itself must not reach the site.
    EXPECT_TRUE(script.site->errors.empty());
}

TEST_F(ScriptBridgeTest, PageStubObjectIsCalledWithInheritedHandlers)
{
    // The blocks are chained through the global baseClass: each one builds on the current value
    // and then replaces it. The final object is a MyPage with its own OnMessage and the OnExit
    // inherited from PageBase.
    ASSERT_EQ(script.Parse(L"function PageBase(){}\n"
                           L"PageBase.prototype.OnExit=function(propbag, forward){ lastForward = forward; }\n"
                           L"PageBase.prototype.OnMessage=function(vmsg){return false;}\n"
                           L"baseClass = PageBase;\n"),
              S_OK);
    ASSERT_EQ(script.Parse(L"function MyPage(){}\nMyPage.prototype = new baseClass();\n"
                           L"MyPage.prototype.OnMessage=function(vmsg){ return vmsg == 7 ? 1 : 0; }\n"
                           L"baseClass = MyPage;\n"),
              S_OK);
    ASSERT_EQ(script.Parse(L"var thispage = new baseClass();\nvar page = null;\nfunction SetPage(p){page=p;}\n"
                           L"function GetObject(){return thispage}\n"),
              S_OK);
    Variant pageObject;
    ASSERT_EQ(script.CallGlobal(L"GetObject", {}, &pageObject), S_OK);
    ASSERT_EQ(pageObject.vt, VT_DISPATCH);
    IDispatch* page = pageObject.pdispVal;
    auto lookup = [&](const wchar_t* name) {
        DISPID dispId = 0;
        EXPECT_EQ(LookupName(page, name, &dispId), S_OK) << name;
        return dispId;
    };
    Variant message(LONG{7});
    DISPPARAMS parameters{&message, nullptr, 1, 0};
    Variant handled;
    ASSERT_EQ(page->Invoke(lookup(L"OnMessage"), IID_NULL, 0, DISPATCH_METHOD, &parameters, &handled, nullptr, nullptr),
              S_OK);
    // The handler returns the number 1, not a boolean, so it is converted before the comparison; 1
    // becomes VARIANT_TRUE, which is -1.
    ASSERT_EQ(handled.ChangeType(VT_BOOL), S_OK);
    EXPECT_EQ(handled.boolVal, VARIANT_TRUE);

    // Arguments are stored in reverse: index 1 is propbag, left empty, and index 0 is forward.
    VARIANT exitArguments[2];
    VariantInit(&exitArguments[0]);
    exitArguments[0].vt = VT_I2;
    exitArguments[0].iVal = 1;
    VariantInit(&exitArguments[1]);
    DISPPARAMS exitParameters{exitArguments, nullptr, 2, 0};
    ASSERT_EQ(page->Invoke(lookup(L"OnExit"), IID_NULL, 0, DISPATCH_METHOD, &exitParameters, nullptr, nullptr, nullptr),
              S_OK);
    // The VT_I2 must have arrived as an ordinary script number.
    Variant forward = Evaluate(L"return typeof lastForward + ' ' + lastForward;");
    EXPECT_EQ(BstrView(forward.bstrVal), L"number 1");
    DISPID unloadId = 0;
    EXPECT_EQ(LookupName(page, L"Unload", &unloadId), DISP_E_UNKNOWNNAME);
}

TEST_F(ScriptBridgeTest, ScriptFunctionPassedToCppIsCalledByDispIdValue)
{
    Variant result = Evaluate(L"return obj.Call(function (x) { return x * 2; }, 21);");
    EXPECT_EQ(result.lVal, 42);
    // Strict equality holds only if the object is unwrapped on its way back instead of being
    // wrapped a second time.
    Variant self = Evaluate(L"var o = {}; return obj.Echo(o) === o;");
    EXPECT_EQ(self.boolVal, VARIANT_TRUE) << "our own wrapper comes back as the object itself";
}

TEST_F(ScriptBridgeTest, AThrowIsReportedOnceEvenThroughANestedHostCall)
{
    // The error leaves Inner, passes through the host's Call and then leaves Outer, so it crosses
    // the engine's border twice but may be reported only once.
    ASSERT_EQ(script.Parse(L"function Inner(x) { throw new Error('inner ' + x); }\n"
                           L"function Outer() { return obj.Call(Inner, 5); }"),
              S_OK);
    Variant result;
    EXPECT_EQ(script.CallGlobal(L"Outer", {}, &result), SCRIPT_E_REPORTED);
    ASSERT_EQ(script.site->errors.size(), 1u);
    EXPECT_EQ(script.site->errors[0].description, L"inner 5");

    // A new throw must add a second report: the suppression applies to one error and doesn't last
    // into later calls.
    ASSERT_EQ(script.CallGlobal(L"Inner", {Variant(LONG{1})}, &result), SCRIPT_E_REPORTED);
    EXPECT_EQ(script.site->errors.size(), 2u);
    EXPECT_EQ(script.site->depth, 0);
}

TEST_F(ScriptBridgeTest, InvokeFillsTheCallersExceptionInfo)
{
    ASSERT_EQ(script.Parse(L"function Throw() { throw new Error('described'); }"), S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(script.engine->GetScriptDispatch(nullptr, &global), S_OK);
    DISPID dispId = 0;
    ASSERT_EQ(LookupName(global.Get(), L"Throw", &dispId), S_OK);
    DISPPARAMS none{};
    // Zeroed so that a string Invoke leaves unset can still be passed to SysFreeString, which
    // accepts null.
    EXCEPINFO exception{};
    EXPECT_EQ(global->Invoke(dispId, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &exception, nullptr),
              SCRIPT_E_REPORTED);
    EXPECT_EQ(BstrView(exception.bstrDescription), L"described");
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
}

TEST_F(ScriptBridgeTest, EndlessRecursionThroughTheHostEndsInAnError)
{
    // Deep uses up native stack through the host at each level, while Plain recurses in script
    // alone. Adding 1 after the call keeps Plain from being a tail call.
    ASSERT_EQ(script.Parse(L"function Deep(x) { return obj.Call(Deep, x + 1); }\n"
                           L"function Plain(x) { return 1 + Plain(x + 1); }"),
              S_OK);
    Variant result;
    EXPECT_EQ(script.CallGlobal(L"Deep", {Variant(LONG{0})}, &result), SCRIPT_E_REPORTED);
    EXPECT_EQ(script.CallGlobal(L"Plain", {Variant(LONG{0})}, &result), SCRIPT_E_REPORTED);
    EXPECT_EQ(script.site->errors.size(), 2u) << "each reported once";
    EXPECT_EQ(script.site->depth, 0);
}

// A script object keeps one COM identity while C++ holds it, however often it crosses;
// once let go it gets a new wrapper.
TEST_F(ScriptBridgeTest, AScriptObjectCrossesAsOneWrapperWhileItIsHeld)
{
    ASSERT_EQ(script.Parse(L"function f() {}\n"
                           L"function twice() { obj.Record(f, f); obj.Keep(f); }\n"
                           L"function other() { obj.Keep(function () {}); }"),
              S_OK);
    Variant result;
    ASSERT_EQ(script.CallGlobal(L"twice", {}, &result), S_OK);
    ASSERT_EQ(object->recorded.size(), 6u);
    ASSERT_EQ(object->recorded[0].vt, VT_DISPATCH);
    EXPECT_EQ(object->recorded[0].pdispVal, object->recorded[1].pdispVal);
    ASSERT_EQ(object->kept.vt, VT_DISPATCH);
    EXPECT_EQ(object->kept.pdispVal, object->recorded[0].pdispVal);

    // Lets go of the references from the first call, so that only the kept variant matters from
    // here on.
    object->recorded.clear();
    ASSERT_EQ(script.CallGlobal(L"other", {}, &result), S_OK);
    ASSERT_EQ(object->kept.vt, VT_DISPATCH);
    // Holding the first wrapper keeps its address from being reused, without which the comparison
    // of pointers below would prove nothing.
    ComPtr<IDispatch> first(object->kept.pdispVal);
    ASSERT_EQ(script.CallGlobal(L"other", {}, &result), S_OK);
    EXPECT_NE(object->kept.pdispVal, first.Get()) << "a different function object";
}
}
