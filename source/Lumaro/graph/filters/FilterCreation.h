#pragma once
// The one way the system's own filters are made by their creation functions: no
// aggregation (CLASS_E_NOAGGREGATION with an outer object), E_OUTOFMEMORY when the
// allocation fails.
#include "platform/com/ComObject.h"

#include <utility>

template <class T, class... Args>
ComPtr<T> CreateOwnFilter(IUnknown* outer, HRESULT* hr, Args&&... args)
{
    HRESULT ignored = S_OK;
    HRESULT& result = hr ? *hr : ignored;
    if (outer) {
        result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    ComPtr<T> filter = MakeComObject<T>(std::forward<Args>(args)...);
    result = filter ? S_OK : E_OUTOFMEMORY;
    return filter;
}
