#pragma once
// VARIANT: the tagged value of automation, with its copy, clear and conversion rules.
#include "platform/com/Bstr.h"
#include "platform/com/Date.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string_view>

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

using VARTYPE = std::uint16_t;
using SCODE = LONG;
using CHAR = char;
using FLOAT = float;
using DOUBLE = double;

// A distinct type, so that table-driven dispatch tells booleans from 16-bit integers.
enum VARIANT_BOOL : std::int16_t {
    VARIANT_FALSE = 0,
    VARIANT_TRUE = -1,
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};

using VARIANTARG = VARIANT;

// VariantChangeType flags.
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02; // bool to text as "True"/"False"

void VariantInit(VARIANT* variant);
// Frees what the variant owns (BSTR, interface reference, array) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* variant);
// Deep copy into target, which is cleared first.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// Converts between empty, null, the integer types, VT_R4, VT_R8, VT_BOOL, VT_BSTR,
// VT_DATE, VT_ERROR, VT_UNKNOWN and VT_DISPATCH; numbers and dates as text use the
// en-US forms. target may be source.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE type);

// Owns one VARIANT; it is a VARIANT, so &variant passes where a VARIANT* is asked for.
class Variant : public VARIANT {
public:
    Variant() noexcept;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    explicit Variant(const VARIANT& other);
    ~Variant();

    Variant(LONG value) noexcept;
    Variant(LONGLONG value) noexcept;
    Variant(double value) noexcept;
    Variant(bool value) noexcept;
    Variant(VARIANT_BOOL value) noexcept;
    // Text becomes a VT_BSTR (VT_ERROR E_OUTOFMEMORY when it cannot be copied). A C string
    // is read up to its NUL: pass a BSTR that may hold NULs as {text, SysStringLen(text)}.
    Variant(std::wstring_view text);
    Variant(const wchar_t* text);
    Variant(IUnknown* object) noexcept;
    Variant(IDispatch* object) noexcept;

    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;

    HRESULT Clear() noexcept;
    HRESULT ChangeType(VARTYPE type, USHORT flags = 0);
    // Takes over the contents of source, which is left VT_EMPTY.
    void Attach(VARIANT* source) noexcept;
    // Moves the contents into target (which must hold nothing) and leaves this VT_EMPTY.
    void Detach(VARIANT* target) noexcept;
    // A deep copy for an out parameter.
    HRESULT CopyTo(VARIANT* target) const;
};
