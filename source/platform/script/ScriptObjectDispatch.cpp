/*
 * Lets C++ callers use a script object by name lookup, call, property access and member
 * description. Each of these first checks that the core is usable, then pushes the held object
 * inside a body run by the core, so that a script exception ends there instead of passing through
 * the COM caller. Names become DISPIDs in GetIDsOfNames, and Invoke and GetMemberInfo turn them
 * back into names through the same core. A wrapper shares ownership of the core and keeps its
 * script object alive through the key until it is destroyed.
 */
#include "platform/script/ScriptObjectDispatch.h"

#include "platform/script/CesuText.h"

ScriptObjectDispatch::ScriptObjectDispatch(std::shared_ptr<ScriptCore> core, uint32_t key, void* object)
        : core_(std::move(core)),
          key_(key),
          object_(object)
{}

ScriptObjectDispatch::~ScriptObjectDispatch()
{
    // The map entry goes first, while the key still holds the object: once dropped, the object may
    // be collected and its address reused for another.
    core_->ForgetWrapper(object_, this);
    core_->Drop(key_);
}

// Counting down under the lock keeps FindWrapper from adding a reference to a wrapper whose count
// has just reached zero. The destructor's ForgetWrapper runs under this same lock.
ULONG ScriptObjectDispatch::Release()
{
    // The core may go with this wrapper: keep it until the lock is let go.
    std::shared_ptr<ScriptCore> core = core_;
    std::lock_guard hold(core->WrappersLock());
    return ComObject::Release();
}

HRESULT ScriptObjectDispatch::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ScriptObjectDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT ScriptObjectDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT nameCount, LCID, DISPID* dispIds)
{
    if (!core_->IsUsable())
        return E_UNEXPECTED;
    if (!names || !dispIds)
        return E_INVALIDARG;
    // Every id is set to unknown first, so the early returns below leave no entry unset.
    for (UINT i = 0; i < nameCount; ++i)
        dispIds[i] = DISPID_UNKNOWN;
    if (nameCount == 0)
        return S_OK;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    std::wstring name = names[0];
    std::string name8 = WideToCesu8(name);
    duk_context* ctx = core_->Context();
    // Stays false when the lookup itself throws, so a failing lookup is answered as an unknown
    // name.
    bool found = false;
    auto body = [&]() -> duk_ret_t {
        core_->PushHeld(key_);
        found = duk_is_object_coercible(ctx, -1) && duk_has_prop_lstring(ctx, -1, name8.data(), name8.size());
        return 0;
    };
    core_->Protected(body);
    duk_pop(ctx);
    if (!found)
        return DISP_E_UNKNOWNNAME;
    dispIds[0] = core_->DispIdForName(name);
    // Only the first name is looked up. Further names would be parameter names, which stay
    // DISPID_UNKNOWN and make the whole call report that, though the first id is filled in.
    return nameCount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT ScriptObjectDispatch::Invoke(DISPID dispId, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO* exception, UINT*)
{
    if (!core_->IsUsable())
        return E_UNEXPECTED;
    DISPPARAMS none{};
    if (!parameters)
        parameters = &none;
    if (parameters->cArgs > 0 && !parameters->rgvarg)
        return E_INVALIDARG;
    const std::wstring* name = nullptr;
    if (dispId != DISPID_VALUE) {
        name = core_->NameForDispId(dispId);
        if (!name)
            return DISP_E_MEMBERNOTFOUND;
    }
    std::string name8 = name ? WideToCesu8(*name) : std::string();
    bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    // A write needs a property name and a value, so DISPID_VALUE can't be assigned to.
    if (put && (!name || parameters->cArgs == 0))
        return !name ? DISP_E_MEMBERNOTFOUND : DISP_E_PARAMNOTFOUND;
    // Named arguments come first in rgvarg, so the positional ones are the last entries.
    UINT positional = parameters->cArgs - parameters->cNamedArgs;

    duk_context* ctx = core_->Context();
    // A refusal is carried out in this variable rather than thrown, because an exception leaving
    // the body would be reported to the site as a script error.
    HRESULT refusal = S_OK;
    Variant value;
    auto body = [&]() -> duk_ret_t {
        core_->PushHeld(key_);
        if (put) {
            duk_push_lstring(ctx, name8.data(), name8.size());
            core_->PushVariant(parameters->rgvarg[0]);
            duk_put_prop(ctx, -3);
            return 0;
        }
        if (name)
            duk_get_prop_lstring(ctx, -1, name8.data(), name8.size());
        else
            duk_dup(ctx, -1);
        if ((flags & DISPATCH_METHOD) && duk_is_callable(ctx, -1)) {
            // duk_call_method expects the function, then its this value, then the arguments. A
            // named method gets the held object as this, and a direct call gets undefined.
            if (name)
                duk_dup(ctx, -2);
            else
                duk_push_undefined(ctx);
            // COM passes arguments last to first, so they are pushed from the end. With cArgs 3
            // and one named argument, positional is 2, and rgvarg[2] then rgvarg[1] are pushed.
            for (UINT i = parameters->cArgs; i > parameters->cArgs - positional; --i)
                core_->PushVariant(parameters->rgvarg[i - 1]);
            // With both the method and get flags, a property that isn't callable falls through to
            // a plain read. With the method flag alone it is refused, as is DISPID_VALUE on an
            // object that can't be called.
            duk_call_method(ctx, static_cast<duk_idx_t>(positional));
        } else if (!name || !(flags & DISPATCH_PROPERTYGET)) {
            refusal = DISP_E_MEMBERNOTFOUND;
            return 0;
        }
        // Converted inside the body, since ToVariant may throw and a property's value lives on the
        // script stack only until the body ends.
        core_->ToVariant(-1, &value);
        return 0;
    };
    HRESULT hr = core_->EnterScript(body, exception);
    if (FAILED(hr))
        return hr;
    duk_pop(ctx);
    if (FAILED(refusal))
        return refusal;
    if (result)
        value.Detach(result);
    return S_OK;
}

HRESULT ScriptObjectDispatch::GetMemberInfo(DISPID dispId, WORD* kinds, UINT* parameterCount, UINT* optionalCount)
{
    if (!kinds || !parameterCount || !optionalCount)
        return E_POINTER;
    *kinds = 0;
    *parameterCount = 0;
    *optionalCount = 0;
    if (!core_->IsUsable())
        return E_UNEXPECTED;
    // DISPID_VALUE has no name and describes the held object itself.
    const std::wstring* name = dispId == DISPID_VALUE ? nullptr : core_->NameForDispId(dispId);
    if (dispId != DISPID_VALUE && !name)
        return DISP_E_MEMBERNOTFOUND;
    std::string name8 = name ? WideToCesu8(*name) : std::string();
    duk_context* ctx = core_->Context();
    bool callable = false;
    UINT declared = 0;
    auto body = [&]() -> duk_ret_t {
        core_->PushHeld(key_);
        if (name)
            duk_get_prop_lstring(ctx, -1, name8.data(), name8.size());
        callable = duk_is_callable(ctx, -1);
        if (callable) {
            // A function's length is its number of declared parameters: function (a, b) gives 2,
            // reported below as two parameters, both optional. A length that isn't a number counts
            // as 0.
            duk_get_prop_string(ctx, -1, "length");
            declared = duk_is_number(ctx, -1) ? duk_to_uint32(ctx, -1) : 0;
        }
        return 0;
    };
    // Reading the property can run a getter. If that throws, the member is reported as not found.
    bool read = core_->Protected(body) == DUK_EXEC_SUCCESS;
    duk_pop(ctx);
    if (!read)
        return DISP_E_MEMBERNOTFOUND;
    if (callable) {
        *kinds = DISPATCH_METHOD;
        *parameterCount = declared;
        *optionalCount = declared;
    } else {
        *kinds = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
    }
    return S_OK;
}
