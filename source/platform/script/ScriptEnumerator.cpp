// The dialect's Enumerator: walks a COM collection through its _NewEnum.
#include "platform/script/ScriptCore.h"

namespace {
// Finds the state by the heap address of `this`. A method borrowed for another object finds none
// and throws, so callers never see null.
EnumeratorState* ThisState(duk_context* ctx)
{
    ScriptCore* core = ScriptCore::From(ctx);
    duk_push_this(ctx);
    EnumeratorState* state = core->FindEnumerator(duk_get_heapptr(ctx, -1));
    duk_pop(ctx);
    if (!state)
        core->ThrowHresult(E_UNEXPECTED, L"Enumerator object expected");
    return state;
}

// The collection's enumerator from its DISPID_NEWENUM member.
ComPtr<IEnumVARIANT> NewEnum(ScriptCore* core, duk_context* ctx)
{
    ComProxy* collection = core->FindProxy(duk_get_heapptr(ctx, 0));
    if (!collection)
        core->ThrowHresult(DISP_E_TYPEMISMATCH, L"Object is not a collection");
    DISPPARAMS none{};
    Variant items;
    // Both flags are passed because a collection may expose _NewEnum as a method or as a property.
    HRESULT hr = collection->Dispatch()->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                                &none, &items, nullptr, nullptr);
    ComPtr<IEnumVARIANT> enumerator;
    // Brings a VT_DISPATCH result to VT_UNKNOWN too, so punkVal is the right field to read; it may
    // still be null, which the next check turns into a type mismatch.
    if (SUCCEEDED(hr))
        hr = items.ChangeType(VT_UNKNOWN);
    if (SUCCEEDED(hr) && !items.punkVal)
        hr = DISP_E_TYPEMISMATCH;
    if (SUCCEEDED(hr))
        hr = items.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr))
        core->ThrowHresult(hr);
    return enumerator;
}

duk_ret_t Construct(duk_context* ctx)
{
    return HostFunction(ctx, [ctx]() -> duk_ret_t {
        ScriptCore* core = ScriptCore::From(ctx);
        // With no argument or undefined the enumerator has no items and is at its end from the
        // start. Other values, null included, go to NewEnum.
        bool withCollection = duk_get_top(ctx) > 0 && !duk_is_undefined(ctx, 0);
        ComPtr<IEnumVARIANT> items = withCollection ? NewEnum(core, ctx) : nullptr;
        if (duk_is_constructor_call(ctx)) {
            duk_push_this(ctx);
        } else {
            // Called without `new`: makes the object itself and gives it the constructor's
            // prototype. With object, function and prototype pushed, the object is at -3; after
            // the pops it is on top, as in the other branch.
            duk_push_object(ctx);
            duk_push_current_function(ctx);
            duk_get_prop_string(ctx, -1, "prototype");
            duk_set_prototype(ctx, -3);
            duk_pop(ctx);
        }
        auto state = std::make_unique<EnumeratorState>(std::move(items));
        // Fetches the first item before the state is recorded, so a failure leaves neither a
        // record nor a finalizer behind.
        HRESULT hr = state->MoveFirst();
        if (FAILED(hr))
            core->ThrowHresult(hr);
        core->AddEnumerator(duk_get_heapptr(ctx, -1), std::move(state));
        return 1;
    });
}

duk_ret_t Finalize(duk_context* ctx)
{
    ScriptCore::From(ctx)->ForgetEnumerator(duk_get_heapptr(ctx, 0));
    return 0;
}

duk_ret_t AtEnd(duk_context* ctx)
{
    duk_push_boolean(ctx, ThisState(ctx)->AtEnd());
    return 1;
}

duk_ret_t Item(duk_context* ctx)
{
    return HostFunction(ctx, [ctx]() -> duk_ret_t {
        EnumeratorState* state = ThisState(ctx);
        // Past the end the script gets undefined.
        if (state->AtEnd())
            return 0;
        ScriptCore::From(ctx)->PushVariant(state->Item());
        return 1;
    });
}

template <HRESULT (EnumeratorState::*Move)()>
duk_ret_t MoveTo(duk_context* ctx)
{
    HRESULT hr = (ThisState(ctx)->*Move)();
    if (FAILED(hr))
        ScriptCore::From(ctx)->ThrowHresult(hr);
    return 0;
}
}

HRESULT EnumeratorState::MoveNext()
{
    // Next overwrites the variant without freeing it, so the old value is released first. Setting
    // atEnd_ beforehand means a failed fetch also leaves the enumerator at its end.
    item_.Clear();
    atEnd_ = true;
    if (!items_)
        return S_OK;
    ULONG fetched = 0;
    HRESULT hr = items_->Next(1, &item_, &fetched);
    if (FAILED(hr))
        return hr;
    // At the end Next returns S_FALSE, which is a success code, so the count decides: 1 fetched
    // gives false, 0 gives true.
    atEnd_ = fetched == 0;
    return S_OK;
}

HRESULT EnumeratorState::MoveFirst()
{
    if (items_) {
        // Also runs on the first pass from Construct, where a failure becomes the constructor's
        // script error.
        HRESULT hr = items_->Reset();
        if (FAILED(hr))
            return hr;
    }
    return MoveNext();
}

void ScriptCore::DefineEnumerator()
{
    duk_push_global_object(ctx_);
    // DUK_VARARGS keeps the real argument count, which Construct reads with duk_get_top.
    duk_push_c_function(ctx_, Construct, DUK_VARARGS);
    duk_push_object(ctx_);
    duk_push_c_function(ctx_, AtEnd, 0);
    duk_put_prop_string(ctx_, -2, "atEnd");
    duk_push_c_function(ctx_, Item, 0);
    duk_put_prop_string(ctx_, -2, "item");
    duk_push_c_function(ctx_, MoveTo<&EnumeratorState::MoveFirst>, 0);
    duk_put_prop_string(ctx_, -2, "moveFirst");
    duk_push_c_function(ctx_, MoveTo<&EnumeratorState::MoveNext>, 0);
    duk_put_prop_string(ctx_, -2, "moveNext");
    // The stack here is global object, constructor, prototype; each put pops the top value into
    // the object below it, so the order of these two lines matters.
    duk_put_prop_string(ctx_, -2, "prototype");
    duk_put_prop_string(ctx_, -2, "Enumerator");
    duk_pop(ctx_);
}

void ScriptCore::AddEnumerator(void* object, std::unique_ptr<EnumeratorState> state)
{
    duk_push_heapptr(ctx_, object);
    // Duktape passes a finalizer the object and a flag for heap destruction, hence two arguments.
    // The finalizer removes the record before the object's address can be used again; a stale
    // record would give a new object someone else's state.
    duk_push_c_function(ctx_, Finalize, 2);
    duk_set_finalizer(ctx_, -2);
    duk_pop(ctx_);
    enumerators_[object] = std::move(state);
}

EnumeratorState* ScriptCore::FindEnumerator(void* object) const
{
    auto found = enumerators_.find(object);
    return found == enumerators_.end() ? nullptr : found->second.get();
}

void ScriptCore::ForgetEnumerator(void* object)
{
    auto found = enumerators_.find(object);
    if (found == enumerators_.end())
        return;
    // Keeps the state alive until the map entry is gone. Releasing the COM enumerator may run
    // foreign code, which then meets a consistent map.
    std::unique_ptr<EnumeratorState> released = std::move(found->second);
    enumerators_.erase(found);
}
