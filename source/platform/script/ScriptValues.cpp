// The one conversion table in each direction between script values and VARIANTs.
#include "platform/script/CesuText.h"
#include "platform/script/ScriptCore.h"
#include "platform/script/ScriptObjectDispatch.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace {
constexpr double kMillisecondsPerDay = 86400000.0;

// Script time (milliseconds since 1970 UTC) as an automation date in local time.
bool ScriptTimeToDate(double milliseconds, DATE* date)
{
    if (!std::isfinite(milliseconds))
        return false;
    // Floor, not truncation, keeps the leftover milliseconds positive before 1970: -500 gives
    // second -1 with 500 ms left, which is added at the end as 500 / 86400000 of a day.
    double seconds = std::floor(milliseconds / 1000.0);
    auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&time, &local))
        return false;
    SYSTEMTIME system{};
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds calendar numbers: 124
    // and 0 become 2024 and 1.
    system.wYear = static_cast<WORD>(local.tm_year + 1900);
    system.wMonth = static_cast<WORD>(local.tm_mon + 1);
    system.wDay = static_cast<WORD>(local.tm_mday);
    system.wHour = static_cast<WORD>(local.tm_hour);
    system.wMinute = static_cast<WORD>(local.tm_min);
    system.wSecond = static_cast<WORD>(local.tm_sec);
    if (!SystemTimeToVariantTime(&system, date))
        return false;
    *date += (milliseconds - seconds * 1000.0) / kMillisecondsPerDay;
    return true;
}

// The way back: the date is split into local calendar fields, which mktime turns into seconds
// since 1970 UTC.
bool DateToScriptTime(DATE date, double* milliseconds)
{
    SYSTEMTIME system{};
    if (!VariantTimeToSystemTime(date, &system))
        return false;
    std::tm local{};
    local.tm_year = system.wYear - 1900;
    local.tm_mon = system.wMonth - 1;
    local.tm_mday = system.wDay;
    local.tm_hour = system.wHour;
    local.tm_min = system.wMinute;
    local.tm_sec = system.wSecond;
    // A negative value has mktime work out whether daylight saving time applies on that date. A
    // fixed 0 would move summer dates by the saving.
    local.tm_isdst = -1;
    std::time_t time = std::mktime(&local);
    *milliseconds = static_cast<double>(time) * 1000.0;
    return true;
}

// A by-reference VARIANT read into a by-value one (not owned: no clear).
bool Dereference(const VARIANT& source, VARIANT* value)
{
    // The type without the flag selects the pointer to read and becomes the copy's type. Strings
    // and interfaces are copied as bare pointers, so the copy must not outlive what the source
    // refers to.
    VARTYPE type = source.vt & ~VT_BYREF;
    VariantInit(value);
    value->vt = type;
    switch (type) {
    case VT_I1:
        value->cVal = *reinterpret_cast<CHAR*>(source.byref);
        return true;
    case VT_UI1:
        value->bVal = *source.pbVal;
        return true;
    case VT_I2:
        value->iVal = *source.piVal;
        return true;
    case VT_UI2:
        value->uiVal = *source.puiVal;
        return true;
    case VT_I4:
    case VT_INT:
        value->lVal = *source.plVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        value->ulVal = *source.pulVal;
        return true;
    case VT_I8:
        value->llVal = *source.pllVal;
        return true;
    case VT_UI8:
        value->ullVal = *source.pullVal;
        return true;
    case VT_R4:
        value->fltVal = *source.pfltVal;
        return true;
    case VT_R8:
        value->dblVal = *source.pdblVal;
        return true;
    case VT_DATE:
        value->date = *source.pdate;
        return true;
    case VT_BOOL:
        value->boolVal = *source.pboolVal;
        return true;
    case VT_ERROR:
        value->scode = *source.pscode;
        return true;
    case VT_BSTR:
        value->bstrVal = *source.pbstrVal;
        return true;
    case VT_UNKNOWN:
        value->punkVal = *source.ppunkVal;
        return true;
    case VT_DISPATCH:
        value->pdispVal = *source.ppdispVal;
        return true;
    // Types without a case, such as VT_CY and VT_DECIMAL, are refused, and PushVariant turns that
    // into a type mismatch.
    default:
        return false;
    }
}
}

// Pushes the script value for a VARIANT or leaves through ThrowHresult, which is why Invoke calls
// it only within the body given to EnterScript.
void ScriptCore::PushVariant(const VARIANT& value)
{
    if (value.vt & VT_ARRAY)
        ThrowHresult(DISP_E_TYPEMISMATCH);
    // Dereference has no case for a reference to a whole VARIANT, so it is followed here. The
    // inner one goes through the full conversion and may be a reference itself.
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
        if (!value.pvarVal)
            ThrowHresult(DISP_E_TYPEMISMATCH);
        PushVariant(*value.pvarVal);
        return;
    }
    if (value.vt & VT_BYREF) {
        VARIANT target;
        if (!value.byref || !Dereference(value, &target))
            ThrowHresult(DISP_E_TYPEMISMATCH);
        PushVariant(target);
        return;
    }
    switch (value.vt) {
    case VT_EMPTY:
        duk_push_undefined(ctx_);
        return;
    case VT_NULL:
        duk_push_null(ctx_);
        return;
    case VT_I1:
        duk_push_int(ctx_, value.cVal);
        return;
    case VT_UI1:
        duk_push_uint(ctx_, value.bVal);
        return;
    case VT_I2:
        duk_push_int(ctx_, value.iVal);
        return;
    case VT_UI2:
        duk_push_uint(ctx_, value.uiVal);
        return;
    case VT_I4:
    case VT_INT:
        duk_push_int(ctx_, value.lVal);
        return;
    case VT_UI4:
    case VT_UINT:
        duk_push_uint(ctx_, value.ulVal);
        return;
    // Script numbers are doubles, so 64-bit integers beyond 2^53 are rounded: 9007199254740993
    // arrives as 9007199254740992.
    case VT_I8:
        duk_push_number(ctx_, static_cast<double>(value.llVal));
        return;
    case VT_UI8:
        duk_push_number(ctx_, static_cast<double>(value.ullVal));
        return;
    case VT_R4:
        duk_push_number(ctx_, value.fltVal);
        return;
    case VT_R8:
        duk_push_number(ctx_, value.dblVal);
        return;
    case VT_BOOL:
        duk_push_boolean(ctx_, value.boolVal != VARIANT_FALSE);
        return;
    case VT_ERROR:
        // COM callers mark an omitted optional argument with this code, and undefined is what a
        // script function sees for a missing argument. Other codes arrive as signed numbers.
        if (value.scode == DISP_E_PARAMNOTFOUND)
            duk_push_undefined(ctx_);
        else
            duk_push_int(ctx_, value.scode);
        return;
    case VT_BSTR: {
        std::string text = WideToCesu8(BstrView(value.bstrVal));
        duk_push_lstring(ctx_, text.data(), text.size());
        return;
    }
    case VT_DATE: {
        double milliseconds = 0;
        if (!DateToScriptTime(value.date, &milliseconds))
            ThrowHresult(DISP_E_OVERFLOW);
        // duk_new takes the constructor and its one argument off the stack and leaves the new Date
        // object in their place.
        duk_get_global_string(ctx_, "Date");
        duk_push_number(ctx_, milliseconds);
        duk_new(ctx_, 1);
        return;
    }
    case VT_DISPATCH:
        PushComObject(value.pdispVal);
        return;
    case VT_UNKNOWN: {
        if (!value.punkVal) {
            duk_push_null(ctx_);
            return;
        }
        ComPtr<IDispatch> dispatch;
        // An object that offers no IDispatch has no members a script could reach by name, so it is
        // a type mismatch.
        HRESULT hr = value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr))
            ThrowHresult(DISP_E_TYPEMISMATCH);
        PushComObject(dispatch.Get());
        return;
    }
    default:
        ThrowHresult(DISP_E_TYPEMISMATCH);
    }
}

// Converts the script value at index into a VARIANT that the caller then owns. The target must
// already be initialised, because its old content is cleared first. Failures leave through
// ThrowHresult, so this too belongs inside a protected body.
void ScriptCore::ToVariant(duk_idx_t index, VARIANT* value)
{
    // A negative index counts from the top, so the pushes below would shift it: after pushing
    // Date, -1 would mean Date and not the value.
    index = duk_normalize_index(ctx_, index);
    VariantClear(value);
    switch (duk_get_type(ctx_, index)) {
    case DUK_TYPE_NULL:
        value->vt = VT_NULL;
        return;
    case DUK_TYPE_BOOLEAN:
        value->vt = VT_BOOL;
        value->boolVal = duk_get_boolean(ctx_, index) ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case DUK_TYPE_NUMBER: {
        double number = duk_get_number(ctx_, index);
        // Whole numbers that fit a LONG become VT_I4 and the rest VT_R8: 5 is an integer, while
        // 2.5, 3000000000, NaN and the infinities stay doubles. NaN fails the first comparison
        // because it never equals itself.
        if (std::trunc(number) == number && number >= std::numeric_limits<LONG>::min()
            && number <= std::numeric_limits<LONG>::max()) {
            value->vt = VT_I4;
            value->lVal = static_cast<LONG>(number);
        } else {
            value->vt = VT_R8;
            value->dblVal = number;
        }
        return;
    }
    case DUK_TYPE_STRING: {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx_, index, &length);
        // The length goes along at each step, so text with embedded null characters isn't cut
        // short.
        std::wstring wide = Cesu8ToWide({text, length});
        BSTR copy = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!copy)
            ThrowHresult(E_OUTOFMEMORY);
        value->vt = VT_BSTR;
        value->bstrVal = copy;
        return;
    }
    case DUK_TYPE_OBJECT:
    case DUK_TYPE_LIGHTFUNC:
        break;
    // The VariantClear above left VT_EMPTY, which is how undefined is represented; PushVariant
    // maps it back.
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NONE:
        return;
    default:
        ThrowHresult(DISP_E_TYPEMISMATCH);
    }

    // A COM object that was passed into script goes back out as its own IDispatch, with a
    // reference added for the caller, rather than as a wrapper around its proxy.
    if (ComProxy* proxy = FindProxy(duk_get_heapptr(ctx_, index))) {
        value->vt = VT_DISPATCH;
        value->pdispVal = proxy->Dispatch();
        value->pdispVal->AddRef();
        return;
    }
    duk_get_global_string(ctx_, "Date");
    // duk_instanceof throws when its right side isn't callable, so the global is tested first in
    // case a script has replaced it.
    bool isDate = duk_is_function(ctx_, -1) && duk_instanceof(ctx_, index, -1);
    duk_pop(ctx_);
    if (isDate) {
        // duk_to_number converts in place, so it works on a copy and the caller's stack slot keeps
        // the Date. An invalid Date gives NaN, which ScriptTimeToDate refuses.
        duk_dup(ctx_, index);
        double milliseconds = duk_to_number(ctx_, -1);
        duk_pop(ctx_);
        DATE date = 0;
        if (!ScriptTimeToDate(milliseconds, &date))
            ThrowHresult(DISP_E_OVERFLOW);
        value->vt = VT_DATE;
        value->date = date;
        return;
    }
    void* object = duk_get_heapptr(ctx_, index);
    // Reusing a live wrapper gives the object the same COM identity at each crossing. FindWrapper
    // has already added the caller's reference.
    if (IDispatch* existing = FindWrapper(object)) {
        value->vt = VT_DISPATCH;
        value->pdispVal = existing;
        return;
    }
    // The hold keeps the object from being collected while C++ has it. The wrapper's destructor
    // drops the key, so it is dropped by hand only if no wrapper came to be.
    uint32_t key = Hold(index);
    ComPtr<ScriptObjectDispatch> wrapper = MakeComObject<ScriptObjectDispatch>(shared_from_this(), key, object);
    if (!wrapper) {
        Drop(key);
        ThrowHresult(E_OUTOFMEMORY);
    }
    AddWrapper(object, wrapper.Get());
    value->vt = VT_DISPATCH;
    value->pdispVal = wrapper.Detach();
}

// Returns the wrapper with a reference added, or null. The count goes up under the lock that
// Release also takes, so an entry found here can't be destroyed in between.
IDispatch* ScriptCore::FindWrapper(void* object)
{
    std::lock_guard hold(wrappersLock_);
    auto found = wrappers_.find(object);
    if (found == wrappers_.end())
        return nullptr;
    IDispatch* wrapper = found->second;
    wrapper->AddRef();
    return wrapper;
}

// Called from the wrapper's destructor with the wrappers' lock already held by Release, so it
// doesn't take it. The pointer is compared because the object's entry may by now belong to another
// wrapper, which must stay listed.
void ScriptCore::ForgetWrapper(void* object, ScriptObjectDispatch* wrapper)
{
    auto found = wrappers_.find(object);
    if (found != wrappers_.end() && found->second == wrapper)
        wrappers_.erase(found);
}

// The map stores a bare pointer without a reference, so being listed doesn't keep a wrapper alive.
void ScriptCore::AddWrapper(void* object, ScriptObjectDispatch* wrapper)
{
    std::lock_guard hold(wrappersLock_);
    try {
        wrappers_[object] = wrapper;
    } catch (const std::bad_alloc&) {
        // Unrecorded, the object just gets a wrapper of its own at its next crossing.
    }
}
