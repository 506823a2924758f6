/*
 * Converts a VARIANT from one type to another. VariantChangeType checks both types, Dereference
 * makes a by-value view of the source, and Convert picks a helper by target type that fills in a
 * local result. Most numeric, boolean and date conversions pass through Scalar, which keeps
 * integers apart from reals so that 64-bit values stay exact. The helpers write only the value;
 * the type is set at the end, just before the result replaces the target. Until then the target is
 * untouched, so it may be the source.
 */
#include "platform/com/AsciiCase.h"
#include "platform/com/DateText.h"
#include "platform/com/Dispatch.h"
#include "platform/com/NumberText.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <limits>
#include <string>
#include <utility>

namespace {
// Automation dates run from 0100-01-01 to the end of 9999-12-31.
constexpr double FirstDate = -657434.0;
constexpr double LastDate = 2958465.0;

// A numeric value on its way from one type to another.
struct Scalar {
    enum class Kind {
        Signed,
        Unsigned,
        Real,
    };
    // Says which of the three values below counts; the other two are zero.
    Kind kind = Kind::Signed;
    LONGLONG signedValue = 0;
    ULONGLONG unsignedValue = 0;
    double realValue = 0.0;

    static Scalar Signed(LONGLONG value) { return {Kind::Signed, value, 0, 0.0}; }
    static Scalar Unsigned(ULONGLONG value) { return {Kind::Unsigned, 0, value, 0.0}; }
    static Scalar Real(double value) { return {Kind::Real, 0, 0, value}; }

    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992. ToInteger
    // avoids this by reading the integer fields directly.
    double AsReal() const
    {
        switch (kind) {
        case Kind::Signed:
            return static_cast<double>(signedValue);
        case Kind::Unsigned:
            return static_cast<double>(unsignedValue);
        default:
            return realValue;
        }
    }

    bool IsZero() const { return AsReal() == 0.0; }
};

// VT_INT and VT_UINT are treated as the 32-bit types, whose union members share their storage.
// VariantChangeType later puts back the type that was asked for.
VARTYPE Normalise(VARTYPE type)
{
    if (type == VT_INT)
        return VT_I4;
    if (type == VT_UINT)
        return VT_UI4;
    return type;
}

// Ties go to the even neighbour (2.5 -> 2, 3.5 -> 4), as the automation runtime rounds.
double RoundHalfEven(double value)
{
    // Flooring leaves a fraction from 0 up to 1 for negative values too: -2.5 gives floor -3 and
    // fraction 0.5, and as -3 is odd the result is -2.
    double floor = std::floor(value);
    double fraction = value - floor;
    if (fraction > 0.5)
        return floor + 1.0;
    if (fraction < 0.5)
        return floor;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// Stores a scalar in an integer type, or returns DISP_E_OVERFLOW and leaves out alone when it does
// not fit. Only reals are rounded.
template <class T>
HRESULT ToInteger(const Scalar& value, T* out)
{
    switch (value.kind) {
    case Scalar::Kind::Signed:
        if (!std::in_range<T>(value.signedValue))
            return DISP_E_OVERFLOW;
        *out = static_cast<T>(value.signedValue);
        return S_OK;
    case Scalar::Kind::Unsigned:
        if (!std::in_range<T>(value.unsignedValue))
            return DISP_E_OVERFLOW;
        *out = static_cast<T>(value.unsignedValue);
        return S_OK;
    default: {
        // A NaN would pass both range comparisons below, and casting it to an integer is
        // undefined.
        if (std::isnan(value.realValue))
            return DISP_E_OVERFLOW;
        double rounded = RoundHalfEven(value.realValue);
        // The limits are powers of two (or one less), so these doubles are exact bounds.
        double lowest = static_cast<double>(std::numeric_limits<T>::min());
        double pastHighest = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        // The range is tested after rounding: for a BYTE, 255.5 rounds to 256, which is refused,
        // while -0.5 rounds to 0 and fits.
        if (rounded < lowest || rounded >= pastHighest)
            return DISP_E_OVERFLOW;
        *out = static_cast<T>(rounded);
        return S_OK;
    }
    }
}

// Reads text as a number, keeping integers exact where 64 bits can hold them.
HRESULT ParseScalar(BSTR text, Scalar* out)
{
    ParsedNumber number;
    HRESULT hr = ParseNumberText(BstrView(text), &number);
    if (FAILED(hr))
        return hr;
    // A negative integer fits as signed down to a magnitude of 2^63. Subtracting from zero in
    // unsigned arithmetic reaches that lowest value without signed overflow; larger magnitudes
    // fall back to a real.
    if (!number.isInteger)
        *out = Scalar::Real(number.value);
    else if (!number.negative)
        *out = Scalar::Unsigned(number.magnitude);
    else if (number.magnitude <= static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()) + 1)
        *out = Scalar::Signed(static_cast<LONGLONG>(0 - number.magnitude));
    else
        *out = Scalar::Real(number.value);
    return S_OK;
}

// The numeric value of a by-value source, for numeric, boolean and date targets.
HRESULT ToScalar(const VARIANT& source, Scalar* out)
{
    switch (Normalise(source.vt)) {
    // Empty counts as zero, whereas VT_NULL reaches the default case and has no numeric value.
    case VT_EMPTY:
        *out = Scalar::Signed(0);
        return S_OK;
    case VT_I1:
        *out = Scalar::Signed(static_cast<signed char>(source.cVal));
        return S_OK;
    case VT_I2:
        *out = Scalar::Signed(source.iVal);
        return S_OK;
    case VT_I4:
        *out = Scalar::Signed(source.lVal);
        return S_OK;
    case VT_I8:
        *out = Scalar::Signed(source.llVal);
        return S_OK;
    case VT_UI1:
        *out = Scalar::Unsigned(source.bVal);
        return S_OK;
    case VT_UI2:
        *out = Scalar::Unsigned(source.uiVal);
        return S_OK;
    case VT_UI4:
        *out = Scalar::Unsigned(source.ulVal);
        return S_OK;
    case VT_UI8:
        *out = Scalar::Unsigned(source.ullVal);
        return S_OK;
    case VT_R4:
        *out = Scalar::Real(source.fltVal);
        return S_OK;
    case VT_R8:
        *out = Scalar::Real(source.dblVal);
        return S_OK;
    case VT_DATE:
        *out = Scalar::Real(source.date);
        return S_OK;
    case VT_BOOL:
        // Any non-zero is true, and true is -1.
        *out = Scalar::Signed(source.boolVal != VARIANT_FALSE ? -1 : 0);
        return S_OK;
    case VT_BSTR:
        return ParseScalar(source.bstrVal, out);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Accepts the words True and False in any ASCII case with white space around them; other text must
// parse as a number, and any value but zero is true.
HRESULT ToBool(const VARIANT& source, VARIANT_BOOL* out)
{
    if (source.vt == VT_BSTR) {
        std::wstring_view text = BstrView(source.bstrVal);
        while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
            text.remove_suffix(1);
        if (EqualsIgnoringAsciiCase(text, L"True")) {
            *out = VARIANT_TRUE;
            return S_OK;
        }
        if (EqualsIgnoringAsciiCase(text, L"False")) {
            *out = VARIANT_FALSE;
            return S_OK;
        }
    }
    // Nothing is rounded on this path, so 0.4 is true. Text is parsed here as it came, without the
    // trimming above.
    Scalar value;
    HRESULT hr = ToScalar(source, &value);
    if (FAILED(hr))
        return hr;
    *out = value.IsZero() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT ToDate(const VARIANT& source, DATE* out)
{
    if (source.vt == VT_BSTR) {
        // A date text first, then a plain number of days.
        if (SUCCEEDED(ParseDateText(BstrView(source.bstrVal), out)))
            return S_OK;
    }
    Scalar value;
    HRESULT hr = ToScalar(source, &value);
    if (FAILED(hr))
        return hr;
    double days = value.AsReal();
    // The bounds are one day wider, and exclusive, to admit times on the first and last day:
    // 2958465.75 passes and 2958466 does not. For dates before day zero the fraction still counts
    // forward as time, so -657434.75 belongs to the first day. Writing the test as a negation also
    // refuses NaN.
    if (!(days > FirstDate - 1.0 && days < LastDate + 1.0))
        return DISP_E_OVERFLOW;
    *out = days;
    return S_OK;
}

// Writes a value as text. Booleans, reals and dates have their own forms; what is left must be an
// integer, so the scalar below is signed or unsigned and not real.
HRESULT ToText(const VARIANT& source, USHORT flags, std::wstring* text)
{
    switch (Normalise(source.vt)) {
    case VT_EMPTY:
        text->clear();
        return S_OK;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            *text = source.boolVal != VARIANT_FALSE ? L"True" : L"False";
        else
            *text = source.boolVal != VARIANT_FALSE ? L"-1" : L"0";
        return S_OK;
    case VT_R4:
        *text = FormatRealText(source.fltVal, 7);
        return S_OK;
    case VT_R8:
        *text = FormatRealText(source.dblVal, 15);
        return S_OK;
    case VT_DATE:
        return FormatDateText(source.date, text);
    default:
        break;
    }
    // The integer types.
    Scalar value;
    // Text is ruled out first because ToScalar would parse it as a number.
    if (Normalise(source.vt) == VT_BSTR || FAILED(ToScalar(source, &value)))
        return DISP_E_TYPEMISMATCH;
    *text = value.kind == Scalar::Kind::Unsigned ? std::to_wstring(value.unsignedValue)
                                                 : std::to_wstring(value.signedValue);
    return S_OK;
}

// Moves between the two interface types by asking the object itself, so an object without
// IDispatch fails with its own result code.
HRESULT ToObject(const VARIANT& source, VARTYPE type, VARIANT* result)
{
    if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    // A null pointer converts to a null pointer of the other type.
    if (!source.punkVal) {
        result->punkVal = nullptr;
        return S_OK;
    }
    const IID& iid = type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    // The reference gained here belongs to result, and the source keeps its own.
    return source.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&result->punkVal));
}

// Expects a normalised type, so VT_INT and VT_UINT have no case here.
HRESULT ToNumber(const VARIANT& source, VARTYPE type, VARIANT* result)
{
    Scalar value;
    HRESULT hr = ToScalar(source, &value);
    if (FAILED(hr))
        return hr;
    switch (type) {
    case VT_I1: {
        // The range check does not accept plain char, whose sign also depends on the platform, so
        // the value goes through signed char.
        signed char narrow = 0;
        hr = ToInteger(value, &narrow);
        result->cVal = static_cast<CHAR>(narrow);
        return hr;
    }
    case VT_I2:
        return ToInteger(value, &result->iVal);
    case VT_I4:
        return ToInteger(value, &result->lVal);
    case VT_I8:
        return ToInteger(value, &result->llVal);
    case VT_UI1:
        return ToInteger(value, &result->bVal);
    case VT_UI2:
        return ToInteger(value, &result->uiVal);
    case VT_UI4:
        return ToInteger(value, &result->ulVal);
    case VT_UI8:
        return ToInteger(value, &result->ullVal);
    case VT_R4: {
        double real = value.AsReal();
        // Infinity is refused here as well, but a NaN compares false and is passed on. VT_R8 below
        // has no such limit.
        if (std::fabs(real) > FLT_MAX)
            return DISP_E_OVERFLOW;
        result->fltVal = static_cast<float>(real);
        return S_OK;
    }
    case VT_R8:
        result->dblVal = value.AsReal();
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Converts a by-value source into result (which holds nothing yet).
HRESULT Convert(const VARIANT& source, USHORT flags, VARTYPE type, VARIANT* result)
{
    VARTYPE from = Normalise(source.vt);
    VARTYPE to = Normalise(type);
    // Also taken for VT_INT to VT_I4 and the like, where the copy still carries the source's type
    // until the caller sets the new one. Equal array types are copied whole.
    if (from == to)
        return VariantCopy(result, &source);
    // Arrays have no conversion to another type, neither as source nor as target.
    if ((source.vt | type) & VT_ARRAY)
        return DISP_E_TYPEMISMATCH;

    switch (to) {
    case VT_EMPTY:
    case VT_NULL:
        // Any simple value may be dropped, but a null does not become empty.
        if (from == VT_ERROR || from > VT_UINT || (to == VT_EMPTY && from == VT_NULL))
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    case VT_BOOL:
        return ToBool(source, &result->boolVal);
    case VT_DATE:
        return ToDate(source, &result->date);
    case VT_BSTR: {
        std::wstring text;
        HRESULT hr = ToText(source, flags, &text);
        if (FAILED(hr))
            return hr;
        // The length is passed explicitly, and a null result means memory ran out, since even
        // empty text gets a BSTR.
        result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return result->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return ToObject(source, to, result);
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
        return ToNumber(source, to, result);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// The number of bytes to read through a by-reference pointer of this type.
std::size_t ValueSize(VARTYPE base)
{
    switch (base) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    // Zero makes Dereference refuse the type, as it does for VT_CY and VT_DECIMAL.
    default:
        return 0;
    }
}

// A by-value view of source (not owning anything): a by-reference value is read
// through its pointer.
HRESULT Dereference(const VARIANT& source, VARIANT* view)
{
    if (!(source.vt & VT_BYREF)) {
        *view = source;
        return S_OK;
    }
    if (!source.byref)
        return DISP_E_TYPEMISMATCH;
    // Zeroes the whole value first, as a small type fills only part of the union.
    VariantInit(view);
    VARTYPE base = source.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        const VARIANT& inner = *source.pvarVal;
        // One level of reference is followed; a reference to a reference is refused.
        if (inner.vt & VT_BYREF)
            return DISP_E_TYPEMISMATCH;
        *view = inner;
        return S_OK;
    }
    if (base & VT_ARRAY) {
        // The view borrows the array pointer, which still belongs to the source.
        view->parray = *source.pparray;
    } else {
        std::size_t size = ValueSize(base);
        if (size == 0)
            return DISP_E_TYPEMISMATCH;
        // Union members all start at the same address, so copying two bytes for a VT_I2 sets iVal.
        std::memcpy(&view->llVal, source.byref, size);
    }
    view->vt = base;
    return S_OK;
}

// Looser than the check in VariantClear and VariantCopy: a reference to empty or null passes here
// and is turned down later by Dereference.
bool IsKnownType(VARTYPE type)
{
    VARTYPE base = type & VT_TYPEMASK;
    return !(type & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) && base < VT_VOID && base != 15;
}
}

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE type)
{
    if (!target || !source)
        return E_INVALIDARG;
    // The source may be a reference but the requested type may not, as the result always holds its
    // own value.
    if (!IsKnownType(source->vt) || !IsKnownType(type) || (type & VT_BYREF))
        return DISP_E_BADVARTYPE;

    // Not to be cleared: whatever it points to is owned by the source.
    VARIANT view;
    HRESULT hr = Dereference(*source, &view);
    if (FAILED(hr))
        return hr;

    // Convert first: target may be source, and a failure leaves it untouched.
    VARIANT result;
    VariantInit(&result);
    // On failure result owns nothing, so returning without clearing it leaks nothing.
    hr = Convert(view, flags, type, &result);
    if (FAILED(hr))
        return hr;
    // Set only now because most helpers fill in the value alone, and to keep VT_INT or VT_UINT as
    // requested.
    result.vt = type;
    // Clearing can fail, for instance on a locked array; the target then keeps its value and the
    // converted one is released.
    hr = VariantClear(target);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *target = result;
    return S_OK;
}
