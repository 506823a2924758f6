#pragma once
// The store's own result codes (upper half 0x8889, lower half from 0x03E8). SQLite
// failures share the upper half and carry the SQLite primary code in the lower half.
#include "platform/com/HResult.h"

// The SQL mutex was not obtained within the store's wait (5000 ms unless a test shortened it).
inline constexpr HRESULT STORE_E_MUTEX_TIMEOUT = MakeHResult(0x888903E8u);
// No such container (Search).
inline constexpr HRESULT STORE_E_NO_SUCH_CONTAINER = MakeHResult(0x888903E9u);
// No such object.
inline constexpr HRESULT STORE_E_NO_SUCH_OBJECT = MakeHResult(0x888903EAu);
// A DIDL-Lite name uses a namespace prefix that is not declared.
inline constexpr HRESULT STORE_E_UNDECLARED_PREFIX = MakeHResult(0x888903EBu);
// Invalid new tag value (UpdateObject).
inline constexpr HRESULT STORE_E_INVALID_NEW_TAG = MakeHResult(0x888903ECu);
// Invalid current tag value (UpdateObject).
inline constexpr HRESULT STORE_E_INVALID_CURRENT_TAG = MakeHResult(0x888903EDu);
// Invalid search criteria.
inline constexpr HRESULT STORE_E_INVALID_SEARCH_CRITERIA = MakeHResult(0x888903EEu);
// Cancelled by the caller's cancel callback (Browse, Search).
inline constexpr HRESULT STORE_E_CANCELLED = MakeHResult(0x888903EFu);
// The object is restricted (a predefined container or an id with a suffix).
inline constexpr HRESULT STORE_E_RESTRICTED = MakeHResult(0x888903F0u);
// The locale-collated indexes must be rebuilt and the opener did not allow it.
inline constexpr HRESULT STORE_E_REBUILD_REQUIRED = MakeHResult(0x888903F1u);
