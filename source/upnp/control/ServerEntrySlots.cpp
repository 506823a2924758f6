/*
 * Answers text and service queries for server entries, clearing the output first so that a failed
 * or empty answer leaves null there.
 */
#include "upnp/control/ServerEntrySlots.h"

HRESULT CopyEntryText(const std::wstring& text, BSTR* copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    if (text.empty())
        return S_OK;
    *copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *copy ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetSlotService(const ServerEntrySlots& slots, UpnpServiceIndex index, BOOL excludeRecorder,
                       IUpnpServiceClient** client)
{
    if (!client)
        return E_POINTER;
    *client = nullptr;
    // A missing client is still S_OK, so callers must test the returned pointer.
    if (index < 0 || static_cast<std::size_t>(index) >= slots.size()
        || (index == usiPersonalVideoRecorder && excludeRecorder))
        return S_OK;
    return slots[index] ? slots[index].CopyTo(client) : S_OK;
}
