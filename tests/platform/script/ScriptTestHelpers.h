#pragma once
// A script site that records what the engine tells it, a test COM object and a test
// collection built on the table-driven dispatch helper, and a running engine.
#include "platform/com/ComObject.h"
#include "platform/com/DispatchTable.h"
#include "platform/script/ActiveScript.h"

#include <map>
#include <string>
#include <vector>

struct RecordedScriptError {
    std::wstring description;
    HRESULT number = S_OK;
    DWORD_PTR cookie = 0;
    ULONG line = 0;
    LONG position = -1;
};

class TestScriptSite : public ComObject<IActiveScriptSite, IActiveScriptSiteInterruptPoll, IActiveScriptSiteDebug32> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT GetLCID(LCID* lcid) override;
    HRESULT GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo) override;
    HRESULT GetDocVersionString(BSTR* version) override;
    HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE state) override;
    HRESULT OnScriptError(IActiveScriptError* error) override;
    HRESULT OnEnterScript() override;
    HRESULT OnLeaveScript() override;
    HRESULT QueryContinue() override;
    HRESULT GetDocumentContextFromPosition(DWORD, ULONG, ULONG, IDebugDocumentContext**) override { return E_NOTIMPL; }
    HRESULT GetApplication(IDebugApplication32**) override { return E_NOTIMPL; }
    HRESULT GetRootApplicationNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
    HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* error, BOOL* enterDebugger,
                               BOOL* callOnScriptErrorWhenContinuing) override;

    // Named items: the object given for a name, or the failure answered for it.
    std::map<std::wstring, ComPtr<IUnknown>> items;
    std::map<std::wstring, HRESULT> itemFailures;
    std::map<std::wstring, int> itemRequests;

    std::vector<RecordedScriptError> errors;
    std::vector<SCRIPTSTATE> states;
    int enterCount = 0;
    int leaveCount = 0;
    int depth = 0;
    HRESULT continueAnswer = S_OK;
    int continueQuestions = 0;
    // Whether IActiveScriptSiteDebug32 is offered, and its answer.
    bool offerDebug = false;
    BOOL debugCallsOnScriptError = TRUE;
    int debugErrors = 0;
};

struct ITestObject : IDispatch {
    static constexpr GUID Iid = MakeGuid("CED6F74C-6FF2-4842-83F5-D3B46FAACE4E");

    virtual HRESULT Record(VARIANT a, VARIANT b, VARIANT c, VARIANT d, VARIANT e, VARIANT f, LONG* count) = 0;
    virtual HRESULT Echo(VARIANT value, VARIANT* result) = 0;
    virtual HRESULT get_Value(LONG* value) = 0;
    virtual HRESULT put_Value(LONG value) = 0;
    virtual HRESULT get_Item(LONG index, LONG* item) = 0;
    virtual HRESULT get_Self(IDispatch** self) = 0;
    virtual HRESULT Fail(VARIANT text, VARIANT object) = 0;
    virtual HRESULT Call(VARIANT function, VARIANT argument, VARIANT* result) = 0;
    virtual HRESULT Keep(VARIANT value) = 0;
};

inline constexpr DispatchEntry TestObjectDispatch[] = {
    DispatchMethod<&ITestObject::Record>(L"Record", 1, 6),
    DispatchMethod<&ITestObject::Echo>(L"Echo", 2, 1),
    DispatchPropertyGet<&ITestObject::get_Value>(L"Value", 3),
    DispatchPropertyPut<&ITestObject::put_Value>(L"Value", 3),
    DispatchPropertyGet<&ITestObject::get_Item>(L"Item", DISPID_VALUE),
    DispatchPropertyGet<&ITestObject::get_Self>(L"Self", 4),
    DispatchMethod<&ITestObject::Fail>(L"Fail", 5, 2),
    DispatchMethod<&ITestObject::Call>(L"Call", 6),
    DispatchMethod<&ITestObject::Keep>(L"Keep", 7),
};

// Record keeps copies of its arguments (missing ones as VT_ERROR), Echo gives back its
// argument, Value is a property, Item(i) answers i * 10, Self is the object itself,
// Fail answers E_INVALIDARG, Call invokes a script object by DISPID_VALUE with one
// argument, Keep holds a value until the object goes.
class TestComObject : public ComObject<DispatchImpl<ITestObject, TestObjectDispatch>> {
public:
    HRESULT Record(VARIANT a, VARIANT b, VARIANT c, VARIANT d, VARIANT e, VARIANT f, LONG* count) override;
    HRESULT Echo(VARIANT value, VARIANT* result) override;
    HRESULT get_Value(LONG* value) override;
    HRESULT put_Value(LONG value) override;
    HRESULT get_Item(LONG index, LONG* item) override;
    HRESULT get_Self(IDispatch** self) override;
    HRESULT Fail(VARIANT text, VARIANT object) override;
    HRESULT Call(VARIANT function, VARIANT argument, VARIANT* result) override;
    HRESULT Keep(VARIANT value) override;

    std::vector<Variant> recorded;
    LONG value = 0;
    Variant kept;
};

struct ITestCollection : IDispatch {
    static constexpr GUID Iid = MakeGuid("5C0F3E55-7A0B-4C6B-9E3A-0D9A6A3B2C11");

    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Item(LONG index, VARIANT* item) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT Add(VARIANT item) = 0;
};

inline constexpr DispatchEntry TestCollectionDispatch[] = {
    DispatchPropertyGet<&ITestCollection::get_Count>(L"Count", 1),
    DispatchPropertyGet<&ITestCollection::get_Item>(L"Item", DISPID_VALUE),
    DispatchPropertyGet<&ITestCollection::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchMethod<&ITestCollection::Add>(L"Add", 2),
};

// A list of values whose enumerator reads the count at every step, so that items
// added during a walk are reached.
class TestCollection : public ComObject<DispatchImpl<ITestCollection, TestCollectionDispatch>> {
public:
    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(LONG index, VARIANT* item) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;
    HRESULT Add(VARIANT item) override;

    std::vector<Variant> items;
};

// GetIDsOfNames of one name.
HRESULT LookupName(IDispatch* object, const std::wstring& name, DISPID* dispId);

// The current reference count of an object.
ULONG ReferenceCount(IUnknown* object);

// An engine created by its ProgID, initialised, with the test site set.
struct ScriptFixture {
    ScriptFixture();
    ~ScriptFixture();
    // ParseScriptText with the cookie and starting line given.
    HRESULT Parse(const std::wstring& code, DWORD_PTR cookie = 0, ULONG startLine = 0);
    HRESULT Start();
    // Invokes a global function of the script with VARIANT arguments (first first).
    HRESULT CallGlobal(const std::wstring& name, std::vector<Variant> arguments, VARIANT* result);

    ComPtr<TestScriptSite> site;
    ComPtr<IActiveScript> engine;
    ComPtr<IActiveScriptParse> parser;
};
