/*
 * Implements the ownership rules of VARIANT and the Variant class built on them. VariantClear
 * releases what a value owns, and VariantCopy duplicates it; the class's destructor, assignments
 * and copies go through these two. Moves, Attach and Detach copy the raw bytes and then empty the
 * giver, so one owner remains. A value with VT_BYREF owns nothing: it is copied as a bare pointer
 * and not freed.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"

#include <cstring>
#include <memory>

namespace {
// The types a VARIANT may hold: the automation types below VT_VOID (15 is no type),
// optionally as an array or by reference (but no array or reference of empty or null).
bool IsValidType(VARTYPE type)
{
    // For example, 0x2003 (an array of VT_I4) splits into base 3 and VT_ARRAY and passes, while
    // 0x2001 (an array of null) fails the last test.
    VARTYPE base = type & VT_TYPEMASK;
    VARTYPE modifiers = type & ~VT_TYPEMASK;
    if (modifiers & ~(VT_ARRAY | VT_BYREF))
        return false;
    if (base >= VT_VOID || base == 15)
        return false;
    return !(modifiers && base <= VT_NULL);
}
}

void VariantInit(VARIANT* variant)
{
    std::memset(variant, 0, sizeof *variant);
    variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* variant)
{
    if (!variant)
        return E_INVALIDARG;
    if (!IsValidType(variant->vt))
        return DISP_E_BADVARTYPE;
    if (!(variant->vt & VT_BYREF)) {
        if (variant->vt & VT_ARRAY) {
            // If the array is locked this fails, and the variant keeps its type and pointer.
            HRESULT hr = SafeArrayDestroy(variant->parray);
            if (FAILED(hr))
                return hr;
        } else if (variant->vt == VT_BSTR) {
            SysFreeString(variant->bstrVal);
        } else if (variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) {
            // Both interface types go through punkVal, which shares its storage with pdispVal.
            if (variant->punkVal)
                variant->punkVal->Release();
        }
    }
    // Resetting the type makes a second clear harmless.
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (!IsValidType(source->vt))
        return DISP_E_BADVARTYPE;
    // Copying onto itself would only replace the value with its own duplicate.
    if (target == source)
        return S_OK;

    // Build the copy first, so a failure leaves the target as it was.
    VARIANT copy = *source;
    // The struct copy above duplicated just pointers; owned values now get their own string, array
    // or reference.
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
            if (FAILED(hr))
                return hr;
        } else if (source->vt == VT_BSTR) {
            // The length comes from the BSTR, so embedded NULs survive. A null BSTR stays null.
            if (source->bstrVal && !(copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal))))
                return E_OUTOFMEMORY;
        } else if (source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) {
            if (source->punkVal)
                source->punkVal->AddRef();
        }
    }
    // The source is no longer read from here on, so it may even live inside an array that this
    // frees.
    HRESULT hr = VariantClear(target);
    if (FAILED(hr)) {
        // The target could not be cleared, so the finished copy has no owner and must be released.
        VariantClear(&copy);
        return hr;
    }
    *target = copy;
    return S_OK;
}

Variant::Variant() noexcept
{
    VariantInit(this);
}

Variant::Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other))
{}

Variant::Variant(const VARIANT& other)
{
    // VariantCopy clears its target, so the type must be valid before the call.
    VariantInit(this);
    // A constructor has no result to return, so a failed copy shows as a VT_ERROR value carrying
    // the code.
    if (HRESULT hr = VariantCopy(this, &other); FAILED(hr)) {
        vt = VT_ERROR;
        scode = hr;
    }
}

Variant::Variant(Variant&& other) noexcept
{
    std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(std::addressof(other)), sizeof(VARIANT));
    // Without this, both destructors would release the same value.
    VariantInit(std::addressof(other));
}

Variant::~Variant()
{
    VariantClear(this);
}

Variant::Variant(LONG value) noexcept : Variant()
{
    vt = VT_I4;
    lVal = value;
}

Variant::Variant(LONGLONG value) noexcept : Variant()
{
    vt = VT_I8;
    llVal = value;
}

Variant::Variant(double value) noexcept : Variant()
{
    vt = VT_R8;
    dblVal = value;
}

Variant::Variant(bool value) noexcept : Variant(value ? VARIANT_TRUE : VARIANT_FALSE)
{}

Variant::Variant(VARIANT_BOOL value) noexcept : Variant()
{
    vt = VT_BOOL;
    boolVal = value;
}

Variant::Variant(std::wstring_view text) : Variant()
{
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy) {
        vt = VT_BSTR;
        bstrVal = copy;
    } else {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

// A view cannot be built from a null pointer, so null is replaced first.
Variant::Variant(const wchar_t* text) : Variant(std::wstring_view(text ? text : L""))
{}

Variant::Variant(IUnknown* object) noexcept : Variant()
{
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object)
        object->AddRef();
}

Variant::Variant(IDispatch* object) noexcept : Variant()
{
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object)
        object->AddRef();
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != std::addressof(other)) {
        // If this copy fails, the VT_ERROR value is moved in and the old contents are lost, unlike
        // with VariantCopy.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    // Moving onto itself would clear the value before taking it.
    if (this != std::addressof(other)) {
        VariantClear(this);
        std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(std::addressof(other)), sizeof(VARIANT));
        VariantInit(std::addressof(other));
    }
    return *this;
}

HRESULT Variant::Clear() noexcept
{
    return VariantClear(this);
}

HRESULT Variant::ChangeType(VARTYPE type, USHORT flags)
{
    // Source and target may be the same, and a failed conversion keeps the present value.
    return VariantChangeType(this, this, flags, type);
}

void Variant::Attach(VARIANT* source) noexcept
{
    // The source must be another variant, since its contents would be cleared here before being
    // taken.
    VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), source, sizeof(VARIANT));
    VariantInit(source);
}

void Variant::Detach(VARIANT* target) noexcept
{
    std::memcpy(target, static_cast<VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
}

HRESULT Variant::CopyTo(VARIANT* target) const
{
    if (!target)
        return E_POINTER;
    // The target counts as uninitialised: whatever it held is overwritten without being freed.
    VariantInit(target);
    return VariantCopy(target, this);
}
