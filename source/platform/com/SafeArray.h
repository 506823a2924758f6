#pragma once
// SAFEARRAY vectors of VT_UI1, VT_I4, VT_BSTR, VT_VARIANT, VT_UNKNOWN and VT_DISPATCH.
#include "platform/com/Variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// A one-dimensional array of `count` zeroed elements; null for another element type.
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
// Frees the elements and the array; DISP_E_ARRAYISLOCKED while it is locked.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy (BSTRs copied, interfaces referenced, variants copied).
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);

// `element` receives a copy: a BSTR to free, a reference to release, a VARIANT to clear.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element);
// `element` is the value to copy in: the BSTR or interface pointer itself for those
// types, a pointer to the value (a VARIANT*) for the others.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element);

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
