#pragma once
// The automation object the test server registers: table-driven dispatch over a dual
// interface, as the program's own objects are built, with the argument and result types
// they use and an event receiver advised by argument.
#include "platform/com/ClassFactory.h"
#include "platform/com/DispatchTable.h"

inline constexpr CLSID kBusTestClass = MakeGuid("5B0E8F52-3C1D-4F0A-9E61-2A7D44C0B001");
inline constexpr CLSID kBusTestRunningClass = MakeGuid("5B0E8F52-3C1D-4F0A-9E61-2A7D44C0B002");
inline constexpr CLSID kBusTestUnregisteredClass = MakeGuid("5B0E8F52-3C1D-4F0A-9E61-2A7D44C0B003");
inline constexpr DISPID kAddDispId = 1;

struct IBusTestObject : IDispatch {
    static constexpr GUID Iid = MakeGuid("5B0E8F52-3C1D-4F0A-9E61-2A7D44C0B010");

    virtual HRESULT Add(LONG first, LONG second, LONG* sum) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Scale(double value, VARIANT_BOOL negate, double* scaled) = 0;
    virtual HRESULT get_Child(IDispatch** child) = 0;
    virtual HRESULT get_OnOwnerThread(VARIANT_BOOL* owner) = 0;
    virtual HRESULT AdviseEvent(IDispatch* receiver) = 0;
    virtual HRESULT Fire(BSTR name) = 0;
    virtual HRESULT Echo(const VARIANT* value, VARIANT* echoed) = 0;
};

inline constexpr DispatchEntry BusTestObjectDispatch[] = {
    DispatchMethod<&IBusTestObject::Add>(L"Add", kAddDispId),
    DispatchPropertyGet<&IBusTestObject::get_Name>(L"Name", 2),
    DispatchPropertyPut<&IBusTestObject::put_Name>(L"Name", 2),
    DispatchMethod<&IBusTestObject::Scale>(L"Scale", 3),
    DispatchPropertyGet<&IBusTestObject::get_Child>(L"Child", 4),
    DispatchPropertyGet<&IBusTestObject::get_OnOwnerThread>(L"OnOwnerThread", 5),
    DispatchMethod<&IBusTestObject::AdviseEvent>(L"AdviseEvent", 6),
    DispatchMethod<&IBusTestObject::Fire>(L"Fire", 7),
    DispatchMethod<&IBusTestObject::Echo>(L"Echo", 8),
};
