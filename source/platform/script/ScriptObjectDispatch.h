#pragma once
// A script object or function as C++ sees it: an IDispatch whose GetIDsOfNames finds
// the object's properties through its prototype chain (DISPIDs are positive and stable
// for the engine's life), and whose Invoke calls a method with `this` bound, reads or
// writes a property, or with DISPID_VALUE and DISPATCH_METHOD calls the function
// itself. An exception that leaves the script is reported to the site and gives
// SCRIPT_E_REPORTED. After the engine closed, and on another thread, every call gives
// E_UNEXPECTED.
#include "platform/com/ComObject.h"
#include "platform/script/ScriptCore.h"

#include <memory>

// Lets the engine recognise its own wrappers coming back.
struct IScriptObjectWrapper : IUnknown {
    static constexpr GUID Iid = MakeGuid("42E19240-C6BD-4040-92BB-DA0604FD3279");

    virtual ScriptCore* Core() = 0;
    virtual uint32_t Key() = 0;
};

class ScriptObjectDispatch : public ComObject<IDispatch, IDispatchMemberInfo, IScriptObjectWrapper> {
public:
    // key is the object's entry in the core's stash (ScriptCore::Hold); it is dropped
    // with the wrapper. object is the script object's heap pointer, under which the
    // core knows its wrapper.
    ScriptObjectDispatch(std::shared_ptr<ScriptCore> core, uint32_t key, void* object);
    ~ScriptObjectDispatch() override;

    // Drops the count under the core's wrapper lock (see ScriptCore::FindWrapper).
    ULONG Release() override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale, DISPID* dispIds) override;
    HRESULT Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;
    // A function-valued property is a method (its declared parameters all optional);
    // any other property is read and written.
    HRESULT GetMemberInfo(DISPID dispId, WORD* kinds, UINT* parameterCount, UINT* optionalCount) override;

    ScriptCore* Core() override { return core_.get(); }
    uint32_t Key() override { return key_; }

private:
    std::shared_ptr<ScriptCore> core_;
    uint32_t key_;
    void* object_;
};
