/*
 * Implements one-dimensional arrays of a few element types. Each array is two heap blocks, a
 * descriptor with the element type in front and a zero-filled data block, and callers see only the
 * address of the descriptor. The array owns what its elements refer to: CopyElement makes an
 * independent value or takes a reference, and ReleaseElement gives it up. Element access and
 * SafeArrayAccessData raise cLocks, and SafeArrayDestroy refuses to work until it is back at zero.
 */
#include "platform/com/SafeArray.h"

#include "platform/com/Unknown.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The element type lives in front of the descriptor, where FADF_HAVEVARTYPE says it is.
struct ArrayBlock {
    VARTYPE type;
    SAFEARRAY array;
};

constexpr ULONG MaxLocks = 0xFFFF;
constexpr std::size_t MaxDataBytes = 0x7FFFFFFF;

// Steps back from the descriptor to the start of its allocation. Valid only for arrays from
// SafeArrayCreateVector, since a descriptor made elsewhere has no type in front of it.
ArrayBlock* BlockOf(SAFEARRAY* array)
{
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<unsigned char*>(array) - offsetof(ArrayBlock, array));
}

VARTYPE TypeOf(SAFEARRAY* array)
{
    return BlockOf(array)->type;
}

// Decides which element types exist here: for others it returns false, leaves the outputs alone,
// and creation fails. A new type also needs a case in CopyElement and ReleaseElement if its
// elements own something.
bool ElementLayout(VARTYPE type, ULONG* size, USHORT* features)
{
    switch (type) {
    case VT_UI1:
        *size = sizeof(BYTE);
        *features = 0;
        return true;
    case VT_I4:
        *size = sizeof(LONG);
        *features = 0;
        return true;
    case VT_BSTR:
        *size = sizeof(BSTR);
        *features = FADF_BSTR;
        return true;
    case VT_VARIANT:
        *size = sizeof(VARIANT);
        *features = FADF_VARIANT;
        return true;
    case VT_UNKNOWN:
        *size = sizeof(IUnknown*);
        *features = FADF_UNKNOWN;
        return true;
    case VT_DISPATCH:
        *size = sizeof(IUnknown*);
        *features = FADF_DISPATCH;
        return true;
    default:
        return false;
    }
}

// Widened before multiplying, so the byte offset is not worked out in 32 bits.
void* ElementAddress(SAFEARRAY* array, ULONG offset)
{
    return static_cast<unsigned char*>(array->pvData) + static_cast<std::size_t>(offset) * array->cbElements;
}

bool ElementOffset(SAFEARRAY* array, const LONG* indices, ULONG* offset)
{
    // Subtracted in 64 bits, because index 2147483647 with lower bound -1 gives 2147483648, which
    // a LONG cannot hold. Only the first index is read, as there is one dimension.
    std::int64_t relative = static_cast<std::int64_t>(indices[0]) - array->rgsabound[0].lLbound;
    if (relative < 0 || relative >= static_cast<std::int64_t>(array->rgsabound[0].cElements))
        return false;
    *offset = static_cast<ULONG>(relative);
    return true;
}

// Leaves the slot empty rather than dangling, so releasing it a second time does nothing.
void ReleaseElement(VARTYPE type, void* element)
{
    switch (type) {
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = nullptr;
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (auto* object = *static_cast<IUnknown**>(element))
            object->Release();
        *static_cast<IUnknown**>(element) = nullptr;
        break;
    default:
        break;
    }
}

// Copies a value into a slot that holds nothing.
HRESULT CopyElement(VARTYPE type, ULONG size, const void* source, void* slot)
{
    switch (type) {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        // Copied by length, so embedded null characters survive; a null string stays null and is
        // not taken for a failed allocation.
        if (text && !(copy = SysAllocStringLen(text, SysStringLen(text))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(slot) = copy;
        return S_OK;
    }
    case VT_VARIANT:
        // The slot may be raw memory, and VariantCopy clears its destination first, so it must
        // hold a valid empty VARIANT before the call.
        VariantInit(static_cast<VARIANT*>(slot));
        return VariantCopy(static_cast<VARIANT*>(slot), static_cast<const VARIANT*>(source));
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        // Interface elements are shared, not duplicated: both slots then hold the same object with
        // a reference each.
        IUnknown* object = *static_cast<IUnknown* const*>(source);
        if (object)
            object->AddRef();
        *static_cast<IUnknown**>(slot) = object;
        return S_OK;
    }
    default:
        std::memcpy(slot, source, size);
        return S_OK;
    }
}

// Holds a lock for the length of an element access, so the array cannot be destroyed
// under it.
class ArrayLock {
public:
    // The lock can be refused, so users check Result() before touching the data; the destructor
    // undoes only a lock that was obtained.
    explicit ArrayLock(SAFEARRAY* array) : array_(array), result_(SafeArrayLock(array)) {}
    ~ArrayLock()
    {
        if (SUCCEEDED(result_))
            SafeArrayUnlock(array_);
    }
    // A copy would unlock the array twice.
    ArrayLock(const ArrayLock&) = delete;
    ArrayLock& operator=(const ArrayLock&) = delete;
    HRESULT Result() const { return result_; }

private:
    SAFEARRAY* array_;
    HRESULT result_;
};
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count)
{
    ULONG size = 0;
    USHORT features = 0;
    if (!ElementLayout(type, &size, &features))
        return nullptr;
    // Dividing avoids a product that could overflow: for 4-byte elements the limit is 536870911.
    if (count > MaxDataBytes / size)
        return nullptr;
    auto* block = static_cast<ArrayBlock*>(std::calloc(1, sizeof(ArrayBlock)));
    if (!block)
        return nullptr;
    // An empty array still gets room for one element, so a null result can only mean failure.
    // Zeroed slots are valid empty elements (null pointers, VT_EMPTY), which lets the array be
    // destroyed before it has been filled.
    void* data = std::calloc(count ? count : 1, size);
    if (!data) {
        std::free(block);
        return nullptr;
    }
    block->type = type;
    SAFEARRAY* array = &block->array;
    array->cDims = 1;
    array->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | features);
    array->cbElements = size;
    array->cLocks = 0;
    array->pvData = data;
    array->rgsabound[0].cElements = count;
    array->rgsabound[0].lLbound = lowerBound;
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    // Read before anything is freed, as the type lives in the descriptor's block.
    VARTYPE type = TypeOf(array);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
        ReleaseElement(type, ElementAddress(array, i));
    std::free(array->pvData);
    // The allocation begins at the block, not at the descriptor the caller holds.
    std::free(BlockOf(array));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!array)
        return S_OK;
    VARTYPE type = TypeOf(array);
    SAFEARRAY* result = SafeArrayCreateVector(type, array->rgsabound[0].lLbound, array->rgsabound[0].cElements);
    if (!result)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        HRESULT hr = CopyElement(type, array->cbElements, ElementAddress(array, i), ElementAddress(result, i));
        // The slots not reached yet are still zero, so the half-filled copy can be destroyed like
        // any other.
        if (FAILED(hr)) {
            SafeArrayDestroy(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    ULONG offset = 0;
    if (!ElementOffset(array, indices, &offset))
        return DISP_E_BADINDEX;
    ArrayLock lock(array);
    if (FAILED(lock.Result()))
        return lock.Result();
    // The caller receives a value of its own to free. Whatever element held before is overwritten
    // without being released, so it should come in empty.
    return CopyElement(TypeOf(array), array->cbElements, ElementAddress(array, offset), element);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element)
{
    if (!array || !indices)
        return E_INVALIDARG;
    VARTYPE type = TypeOf(array);
    // BSTRs and interfaces are passed as the pointer itself, which may be null.
    bool byValue = type == VT_BSTR || type == VT_UNKNOWN || type == VT_DISPATCH;
    if (!byValue && !element)
        return E_INVALIDARG;
    ULONG offset = 0;
    if (!ElementOffset(array, indices, &offset))
        return DISP_E_BADINDEX;
    ArrayLock lock(array);
    if (FAILED(lock.Result()))
        return lock.Result();

    void* slot = ElementAddress(array, offset);
    // For these types the argument is the value, so its own address is passed, and CopyElement can
    // read through a pointer in every case.
    const void* source = byValue ? static_cast<const void*>(&element) : element;
    // VariantCopy releases the old content itself, so VARIANTs skip the replacement step below.
    if (type == VT_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(slot), static_cast<const VARIANT*>(source));
    alignas(VARIANT) unsigned char replacement[sizeof(VARIANT)];
    // The new value is complete before the old one is released, so a failed copy leaves the slot
    // as it was, and storing an element's present value back into it works.
    HRESULT hr = CopyElement(type, array->cbElements, source, replacement);
    if (FAILED(hr))
        return hr;
    ReleaseElement(type, slot);
    // Moves ownership into the slot by its bytes; the replacement buffer must not be released
    // afterwards.
    std::memcpy(slot, replacement, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // The lock stays after success, so each such call needs a matching SafeArrayUnaccessData
    // before the array can be destroyed.
    HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks >= MaxLocks)
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // Refuses an unlock without a lock, which would otherwise wrap the count and leave the array
    // locked.
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound)
{
    if (!array || !lowerBound)
        return E_INVALIDARG;
    // Dimensions are numbered from 1.
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The bound is inclusive: lower bound 1 with 3 elements gives 3, and an empty array with lower
// bound 0 gives -1. The sum is made in 64 bits so that adding the count before taking off 1 cannot
// overflow.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound)
{
    if (!array || !upperBound)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *upperBound =
        static_cast<LONG>(static_cast<std::int64_t>(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (!array || !type)
        return E_INVALIDARG;
    *type = TypeOf(array);
    return S_OK;
}
