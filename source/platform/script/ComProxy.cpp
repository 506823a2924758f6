/*
 * Shows COM objects to scripts as Duktape proxies and turns property access into IDispatch calls.
 * PushComObject makes a plain target object, a ComProxy record and a proxy over the target; the
 * traps find the record by the target's address, and InvokeCom converts the arguments, makes the
 * call and converts the result. Three tables lead to a record: the one by identity owns it, those
 * by target and by proxy only point to it. The target's finalizer takes the record out of all
 * three. DefineProxyHandler has to run before the first object is pushed.
 */
#include "platform/script/CesuText.h"
#include "platform/script/ScriptCore.h"
#include "platform/script/ScriptObjectDispatch.h"

namespace {
constexpr const char* kProxyHandler = DUK_HIDDEN_SYMBOL("proxyHandler");
constexpr const char* kMethods = DUK_HIDDEN_SYMBOL("methods");
constexpr const char* kMethodTarget = DUK_HIDDEN_SYMBOL("target");
constexpr const char* kMethodDispId = DUK_HIDDEN_SYMBOL("dispId");

// Frees what a callee put into an EXCEPINFO.
struct ExceptionRecord {
    EXCEPINFO info{};
    ~ExceptionRecord()
    {
        // SysFreeString accepts null, so fields the callee left alone need no test.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
};

// The record behind a trap's target (argument 0), and the DISPID its key (argument 1)
// names: DISPID_UNKNOWN for symbols and names the object does not know. A closed
// engine's proxy gives a script error.
DISPID TrapMember(duk_context* ctx, ScriptCore* core, ComProxy** record)
{
    *record = core->FindProxyTarget(duk_get_heapptr(ctx, 0));
    if (!*record)
        core->ThrowHresult(E_UNEXPECTED);
    if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1))
        return DISPID_UNKNOWN;
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, 1, &length);
    return (*record)->Lookup(Cesu8ToWide({key, length}));
}

duk_ret_t CallComMethod(duk_context* ctx)
{
    return HostFunction(ctx, [ctx]() -> duk_ret_t {
        ScriptCore* core = ScriptCore::From(ctx);
        // Taken before anything is pushed: the script's arguments are the indices 0 to count - 1.
        duk_idx_t count = duk_get_top(ctx);
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, kMethodTarget);
        ComProxy* record = core->FindProxyTarget(duk_get_heapptr(ctx, -1));
        duk_get_prop_string(ctx, -2, kMethodDispId);
        auto dispId = static_cast<DISPID>(duk_get_int(ctx, -1));
        duk_pop_3(ctx);
        if (!record)
            core->ThrowHresult(E_UNEXPECTED);
        // Both flags go out because a member called with parentheses may be a method or a property
        // that takes parameters.
        core->InvokeCom(record->Dispatch(), dispId, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 0, count);
        return 1;
    });
}

// Pushes the callable of a member, made once per proxy and name so that reading it
// twice gives the same function.
void PushMethod(duk_context* ctx, DISPID dispId)
{
    if (!duk_get_prop_string(ctx, 0, kMethods)) {
        duk_pop(ctx);
        duk_push_object(ctx);
        duk_dup(ctx, -1);
        duk_put_prop_string(ctx, 0, kMethods);
    }
    duk_dup(ctx, 1);
    if (duk_get_prop(ctx, -2)) {
        duk_remove(ctx, -2);
        return;
    }
    duk_pop(ctx);
    duk_push_c_function(ctx, CallComMethod, DUK_VARARGS);
    // A script that keeps only the function still keeps the target, and so the record, from being
    // finalized.
    duk_dup(ctx, 0);
    duk_put_prop_string(ctx, -2, kMethodTarget);
    duk_push_int(ctx, dispId);
    duk_put_prop_string(ctx, -2, kMethodDispId);
    duk_dup(ctx, 1);
    duk_dup(ctx, -2);
    // The stack ends in cache, function, key, function, so -4 is the cache; the key and the upper
    // function are consumed.
    duk_put_prop(ctx, -4);
    duk_remove(ctx, -2);
}

duk_ret_t TrapGet(duk_context* ctx)
{
    return HostFunction(ctx, [ctx]() -> duk_ret_t {
        ScriptCore* core = ScriptCore::From(ctx);
        ComProxy* record = nullptr;
        DISPID dispId = TrapMember(ctx, core, &record);
        // Returning 0 gives the script undefined: reading an unknown name does not throw, while
        // TrapSet does throw for one.
        if (dispId == DISPID_UNKNOWN)
            return 0;
        bool callable = false;
        bool readable = false;
        record->Describe(dispId, &callable, &readable);
        // Callable is tested first because Describe calls a method readable as well: reading it
        // must give a function, not run it.
        if (callable)
            PushMethod(ctx, dispId);
        else if (readable)
            core->InvokeCom(record->Dispatch(), dispId, DISPATCH_PROPERTYGET, 0, 0);
        else
            return 0;
        return 1;
    });
}

duk_ret_t TrapSet(duk_context* ctx)
{
    return HostFunction(ctx, [ctx]() -> duk_ret_t {
        ScriptCore* core = ScriptCore::From(ctx);
        ComProxy* record = nullptr;
        DISPID dispId = TrapMember(ctx, core, &record);
        if (dispId == DISPID_UNKNOWN)
            core->ThrowHresult(DISP_E_UNKNOWNNAME, L"Object doesn't support this property or method");
        WORD kind = duk_is_object(ctx, 2) ? record->ObjectPutKind(dispId) : DISPATCH_PROPERTYPUT;
        // Index 2 is the trap's value argument, the only one the put needs; the receiver at index
        // 3 is not passed on.
        core->InvokeCom(record->Dispatch(), dispId, kind, 2, 1);
        duk_push_true(ctx);
        return 1;
    });
}

// Only resolves the name, so a script's "in" test does not invoke the member.
duk_ret_t TrapHas(duk_context* ctx)
{
    return HostFunction(ctx, [ctx]() -> duk_ret_t {
        ScriptCore* core = ScriptCore::From(ctx);
        ComProxy* record = nullptr;
        duk_push_boolean(ctx, TrapMember(ctx, core, &record) != DISPID_UNKNOWN);
        return 1;
    });
}

// Refuses without looking at the member, so a script's delete leaves the COM object as it is.
duk_ret_t TrapDelete(duk_context* ctx)
{
    duk_push_false(ctx);
    return 1;
}

duk_ret_t FinalizeTarget(duk_context* ctx)
{
    ScriptCore::From(ctx)->ForgetProxyTarget(duk_get_heapptr(ctx, 0));
    return 0;
}
}

ComProxy::ComProxy(ComPtr<IDispatch> dispatch, ComPtr<IUnknown> identity)
        : dispatch_(std::move(dispatch)),
          identity_(std::move(identity))
{
    // memberInfo_ stays null for an object without this interface; Describe and ObjectPutKind both
    // allow for that.
    dispatch_->QueryInterface(IDispatchMemberInfo::Iid, reinterpret_cast<void**>(&memberInfo_));
}

// Asks the object once for a name and keeps the answer, a failure included: a name found unknown
// stays unknown for the life of this record.
DISPID ComProxy::Lookup(const std::wstring& name)
{
    auto found = dispIds_.find(name);
    if (found != dispIds_.end())
        return found->second;
    // GetIDsOfNames takes a pointer to non-const text, so it gets a copy.
    std::wstring copy = name;
    LPOLESTR names[] = {copy.data()};
    DISPID dispId = DISPID_UNKNOWN;
    if (FAILED(dispatch_->GetIDsOfNames(IID_NULL, names, 1, 0, &dispId)))
        dispId = DISPID_UNKNOWN;
    dispIds_.emplace(name, dispId);
    return dispId;
}

// A property get with parameters counts as callable, since only a call can supply them: with one
// parameter it is callable and readable, with none only readable.
void ComProxy::Describe(DISPID dispId, bool* callable, bool* readable)
{
    WORD kinds = 0;
    UINT parameters = 0;
    UINT optional = 0;
    if (!memberInfo_ || FAILED(memberInfo_->GetMemberInfo(dispId, &kinds, &parameters, &optional))) {
        // Nothing tells a method from a property: the member is called.
        *callable = true;
        *readable = true;
        return;
    }
    *callable = (kinds & DISPATCH_METHOD) || ((kinds & DISPATCH_PROPERTYGET) && parameters > 0);
    *readable = (kinds & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
}

// Chooses the put by reference only for a member known to take nothing else. With both kinds on
// offer, or no member information, it stays a plain put.
WORD ComProxy::ObjectPutKind(DISPID dispId)
{
    WORD kinds = 0;
    UINT parameters = 0;
    UINT optional = 0;
    if (memberInfo_ && SUCCEEDED(memberInfo_->GetMemberInfo(dispId, &kinds, &parameters, &optional))
        && (kinds & DISPATCH_PROPERTYPUTREF) && !(kinds & DISPATCH_PROPERTYPUT))
        return DISPATCH_PROPERTYPUTREF;
    return DISPATCH_PROPERTYPUT;
}

void ScriptCore::DefineProxyHandler()
{
    // One handler in the stash serves all proxies of the heap. The numbers are the traps' argument
    // counts: get receives target, key and receiver, set has the value as well.
    duk_push_global_stash(ctx_);
    duk_push_object(ctx_);
    duk_push_c_function(ctx_, TrapGet, 3);
    duk_put_prop_string(ctx_, -2, "get");
    duk_push_c_function(ctx_, TrapSet, 4);
    duk_put_prop_string(ctx_, -2, "set");
    duk_push_c_function(ctx_, TrapHas, 2);
    duk_put_prop_string(ctx_, -2, "has");
    duk_push_c_function(ctx_, TrapDelete, 2);
    duk_put_prop_string(ctx_, -2, "deleteProperty");
    duk_put_prop_string(ctx_, -2, kProxyHandler);
    duk_pop(ctx_);
}

// Unless it throws, leaves exactly one value on the stack: null, one of this engine's own objects,
// the object's existing proxy or a new one.
void ScriptCore::PushComObject(IDispatch* object)
{
    if (!object) {
        duk_push_null(ctx_);
        return;
    }
    ComPtr<IScriptObjectWrapper> own;
    if (SUCCEEDED(object->QueryInterface(IScriptObjectWrapper::Iid, reinterpret_cast<void**>(&own))) && own
        && own->Core() == this) {
        // One of our own script objects coming back: the object itself, not a proxy.
        PushHeld(own->Key());
        return;
    }
    // COM promises the same IUnknown pointer through whichever interface an object arrives, so an
    // object met twice gets the same proxy and equals itself in script.
    ComPtr<IUnknown> identity;
    HRESULT hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (FAILED(hr))
        ThrowHresult(hr);
    auto found = proxiesByIdentity_.find(identity.Get());
    if (found != proxiesByIdentity_.end()) {
        duk_push_heapptr(ctx_, found->second->target);
        duk_get_prop_string(ctx_, -1, kHiddenProxy);
        duk_remove(ctx_, -2);
        return;
    }

    duk_push_object(ctx_);
    duk_push_c_function(ctx_, FinalizeTarget, 2);
    duk_set_finalizer(ctx_, -2);
    auto record = std::make_unique<ComProxy>(ComPtr<IDispatch>(object), identity);
    ComProxy* raw = record.get();
    raw->target = duk_get_heapptr(ctx_, -1);
    // From here the target's finalizer forgets the record, whatever happens next.
    proxiesByTarget_.emplace(raw->target, raw);
    proxiesByIdentity_.emplace(identity.Get(), std::move(record));
    duk_dup(ctx_, -1);
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kProxyHandler);
    duk_remove(ctx_, -2);
    // Consumes the duplicated target and the handler; the first target stays below to receive the
    // hidden link.
    duk_push_proxy(ctx_, 0);
    raw->proxy = duk_get_heapptr(ctx_, -1);
    proxiesByProxy_.emplace(raw->proxy, raw);
    duk_dup(ctx_, -1);
    // Target and proxy now refer to each other, so a proxy found again through its target is still
    // there.
    duk_put_prop_string(ctx_, -3, kHiddenProxy);
    duk_remove(ctx_, -2);
}

ComProxy* ScriptCore::FindProxy(void* proxy) const
{
    auto found = proxiesByProxy_.find(proxy);
    return found == proxiesByProxy_.end() ? nullptr : found->second;
}

ComProxy* ScriptCore::FindProxyTarget(void* target) const
{
    auto found = proxiesByTarget_.find(target);
    return found == proxiesByTarget_.end() ? nullptr : found->second;
}

void ScriptCore::ForgetProxyTarget(void* target)
{
    auto found = proxiesByTarget_.find(target);
    if (found == proxiesByTarget_.end())
        return;
    // Stays valid after the two erasures below, because the identity table owns the record.
    ComProxy* record = found->second;
    proxiesByTarget_.erase(found);
    proxiesByProxy_.erase(record->proxy);
    auto owner = proxiesByIdentity_.find(record->Identity());
    if (owner == proxiesByIdentity_.end())
        return;
    // Released after the tables are consistent: the release may call back into us.
    std::unique_ptr<ComProxy> released = std::move(owner->second);
    proxiesByIdentity_.erase(owner);
}

// Calls a member with count script values starting at stack index first and pushes the converted
// result; a failed call is thrown as a script error.
void ScriptCore::InvokeCom(IDispatch* object, DISPID dispId, WORD flags, duk_idx_t first, duk_idx_t count)
{
    std::vector<Variant> arguments(static_cast<size_t>(count));
    // DISPPARAMS holds the arguments last first: with count 3, the first script value lands in
    // arguments[2].
    for (duk_idx_t i = 0; i < count; ++i)
        ToVariant(first + i, &arguments[static_cast<size_t>(count - 1 - i)]);
    // IDispatch wants the new value of a put passed as an argument named DISPID_PROPERTYPUT.
    DISPID putName = DISPID_PROPERTYPUT;
    bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    DISPPARAMS parameters{arguments.data(), put ? &putName : nullptr, static_cast<UINT>(count), put ? 1u : 0u};
    Variant result;
    ExceptionRecord exception;
    UINT argumentError = 0;
    HRESULT hr = object->Invoke(dispId, IID_NULL, 0, flags, &parameters, &result, &exception.info, &argumentError);
    if (FAILED(hr)) {
        // A callee may put off filling the record; this has to run before scode and description
        // are read.
        if (hr == DISP_E_EXCEPTION && exception.info.pfnDeferredFillIn)
            exception.info.pfnDeferredFillIn(&exception.info);
        HRESULT number = hr;
        // The callee's own code says more than DISP_E_EXCEPTION: a failing scode of 0x800A0005
        // becomes the error's number, while a zero scode leaves DISP_E_EXCEPTION.
        if (hr == DISP_E_EXCEPTION && FAILED(exception.info.scode))
            number = exception.info.scode;
        ThrowHresult(number, BstrView(exception.info.bstrDescription));
    }
    PushVariant(result);
}
