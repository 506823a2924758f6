/*
 * Implements the recording site, the test objects and the fixture that runs an engine against
 * them. The fixture registers and creates the engine, initialises its parser and sets the site;
 * tests then go through Parse, Start and CallGlobal. On the way the engine calls back into the
 * site, which counts and stores what it is told and answers from fields that the test has set. The
 * collection hands out enumerators that keep it alive and read it live.
 */
#include "ScriptTestHelpers.h"

#include "platform/com/ClassFactory.h"
#include "platform/script/ScriptEngine.h"

#include <gtest/gtest.h>

HRESULT TestScriptSite::QueryInterface(REFIID riid, void** object)
{
    // ComObject lists this interface among its bases, so it has to be held back here for the site
    // to look like one without debugging support.
    if (riid == IActiveScriptSiteDebug32::Iid && !offerDebug) {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, object);
}

HRESULT TestScriptSite::GetLCID(LCID* lcid)
{
    *lcid = 1033;
    return S_OK;
}

HRESULT TestScriptSite::GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo)
{
    if (typeInfo)
        *typeInfo = nullptr;
    if (item)
        *item = nullptr;
    if (returnMask & SCRIPTINFO_ITYPEINFO)
        return TYPE_E_ELEMENTNOTFOUND;
    // Counted after the type information check and before the failure lookup, so refused type
    // information is left out while failed requests for the object are included.
    ++itemRequests[name];
    // A failure set for a name wins over an item of the same name.
    if (auto failure = itemFailures.find(name); failure != itemFailures.end())
        return failure->second;
    auto found = items.find(name);
    // A name found in neither map is answered with S_OK and a null item.
    if (found == items.end() || !item)
        return S_OK;
    *item = found->second.Get();
    (*item)->AddRef();
    return S_OK;
}

HRESULT TestScriptSite::GetDocVersionString(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT TestScriptSite::OnStateChange(SCRIPTSTATE state)
{
    states.push_back(state);
    return S_OK;
}

HRESULT TestScriptSite::OnScriptError(IActiveScriptError* error)
{
    RecordedScriptError recorded;
    EXCEPINFO exception{};
    EXPECT_EQ(error->GetExceptionInfo(&exception), S_OK);
    recorded.description = BstrView(exception.bstrDescription);
    recorded.number = exception.scode;
    // The strings filled in by GetExceptionInfo belong to the caller. The description has been
    // copied into the record by now.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    EXPECT_EQ(error->GetSourcePosition(&recorded.cookie, &recorded.line, &recorded.position), S_OK);
    errors.push_back(recorded);
    return S_OK;
}

HRESULT TestScriptSite::OnEnterScript()
{
    ++enterCount;
    ++depth;
    return S_OK;
}

HRESULT TestScriptSite::OnLeaveScript()
{
    ++leaveCount;
    --depth;
    return S_OK;
}

HRESULT TestScriptSite::QueryContinue()
{
    ++continueQuestions;
    return continueAnswer;
}

HRESULT TestScriptSite::OnScriptErrorDebug(IActiveScriptErrorDebug*, BOOL* enterDebugger,
                                           BOOL* callOnScriptErrorWhenContinuing)
{
    ++debugErrors;
    *enterDebugger = FALSE;
    *callOnScriptErrorWhenContinuing = debugCallsOnScriptError;
    return S_OK;
}

HRESULT TestComObject::Record(VARIANT a, VARIANT b, VARIANT c, VARIANT d, VARIANT e, VARIANT f, LONG* count)
{
    recorded.clear();
    for (const VARIANT* argument : {&a, &b, &c, &d, &e, &f})
        recorded.emplace_back(*argument);
    *count = static_cast<LONG>(recorded.size());
    return S_OK;
}

HRESULT TestComObject::Echo(VARIANT value, VARIANT* result)
{
    return VariantCopy(result, &value);
}

HRESULT TestComObject::get_Value(LONG* result)
{
    *result = value;
    return S_OK;
}

HRESULT TestComObject::put_Value(LONG newValue)
{
    value = newValue;
    return S_OK;
}

HRESULT TestComObject::get_Item(LONG index, LONG* item)
{
    *item = index * 10;
    return S_OK;
}

HRESULT TestComObject::get_Self(IDispatch** self)
{
    *self = this;
    // The returned pointer carries its own reference, which the caller releases.
    AddRef();
    return S_OK;
}

HRESULT TestComObject::Fail(VARIANT, VARIANT)
{
    return E_INVALIDARG;
}

HRESULT TestComObject::Call(VARIANT function, VARIANT argument, VARIANT* result)
{
    if (function.vt != VT_DISPATCH || !function.pdispVal)
        return DISP_E_TYPEMISMATCH;
    // One positional argument and no named ones. The argument is lent for the length of the call.
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    return function.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &parameters, result, nullptr, nullptr);
}

HRESULT TestComObject::Keep(VARIANT held)
{
    return VariantCopy(&kept, &held);
}

namespace {
// Walks a TestCollection by index. It holds a reference to the collection, so the walk can outlast
// the caller's own pointer.
class TestEnumerator : public ComObject<IEnumVARIANT> {
public:
    TestEnumerator(ComPtr<TestCollection> collection, LONG index) : collection_(std::move(collection)), index_(index) {}

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        ULONG taken = 0;
        LONG total = 0;
        // The count is read again for each item. With 3 items left and 5 asked for, the loop ends
        // with taken at 3 and the answer is S_FALSE.
        while (taken < count && SUCCEEDED(collection_->get_Count(&total)) && index_ < total) {
            HRESULT hr = collection_->get_Item(index_, &items[taken]);
            if (FAILED(hr))
                return hr;
            ++index_;
            ++taken;
        }
        if (fetched)
            *fetched = taken;
        return taken == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        index_ += static_cast<LONG>(count);
        return S_OK;
    }
    HRESULT Reset() override
    {
        index_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** clone) override
    {
        *clone = MakeComObject<TestEnumerator>(collection_, index_).Detach();
        return S_OK;
    }

private:
    ComPtr<TestCollection> collection_;
    LONG index_;
};
}

HRESULT TestCollection::get_Count(LONG* count)
{
    *count = static_cast<LONG>(items.size());
    return S_OK;
}

HRESULT TestCollection::get_Item(LONG index, VARIANT* item)
{
    // The negative check comes first because the cast would turn -1 into a huge unsigned number.
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return E_INVALIDARG;
    return VariantCopy(item, &items[static_cast<size_t>(index)]);
}

HRESULT TestCollection::get__NewEnum(IUnknown** enumerator)
{
    *enumerator = MakeComObject<TestEnumerator>(ComPtr<TestCollection>(this), 0).Detach();
    return S_OK;
}

HRESULT TestCollection::Add(VARIANT item)
{
    items.emplace_back(item);
    return S_OK;
}

HRESULT LookupName(IDispatch* object, const std::wstring& name, DISPID* dispId)
{
    // GetIDsOfNames takes pointers to non-const text, so it gets a writable copy.
    std::wstring copy = name;
    LPOLESTR names[] = {copy.data()};
    return object->GetIDsOfNames(IID_NULL, names, 1, 0, dispId);
}

ULONG ReferenceCount(IUnknown* object)
{
    // Release returns the count that remains, which after this AddRef is the count before the
    // call. The object must be held by someone already.
    object->AddRef();
    return object->Release();
}

ScriptFixture::ScriptFixture() : site(MakeComObject<TestScriptSite>())
{
    // The order matters: the ProgID can be looked up only once the engine is registered, and the
    // parser is initialised before the site is set.
    EXPECT_EQ(RegisterScriptEngine(), S_OK);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"javascript", &clsid), S_OK);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IActiveScript, reinterpret_cast<void**>(&engine)), S_OK);
    EXPECT_EQ(engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&parser)), S_OK);
    EXPECT_EQ(parser->InitNew(), S_OK);
    EXPECT_EQ(engine->SetScriptSite(site.Get()), S_OK);
}

ScriptFixture::~ScriptFixture()
{
    // The engine is null if its creation failed, as the EXPECT checks in the constructor do not
    // stop it.
    if (engine)
        engine->Close();
}

HRESULT ScriptFixture::Parse(const std::wstring& code, DWORD_PTR cookie, ULONG startLine)
{
    return parser->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, cookie, startLine, SCRIPTTEXT_ISVISIBLE,
                                   nullptr, nullptr);
}

HRESULT ScriptFixture::Start()
{
    return engine->SetScriptState(SCRIPTSTATE_STARTED);
}

HRESULT ScriptFixture::CallGlobal(const std::wstring& name, std::vector<Variant> arguments, VARIANT* result)
{
    ComPtr<IDispatch> global;
    HRESULT hr = engine->GetScriptDispatch(nullptr, &global);
    if (FAILED(hr))
        return hr;
    DISPID dispId = 0;
    hr = LookupName(global.Get(), name, &dispId);
    if (FAILED(hr))
        return hr;
    // Lets a test reuse one result for several calls. It must hold a valid VARIANT on entry, since
    // its old content is freed.
    VariantClear(result);
    // DISPPARAMS holds arguments last first, so (1, 2, 3) is passed as 3, 2, 1.
    std::vector<Variant> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return global->Invoke(dispId, IID_NULL, 0, DISPATCH_METHOD, &parameters, result, nullptr, nullptr);
}
