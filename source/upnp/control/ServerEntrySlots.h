#pragma once
// What every server entry answers alike: its service clients by UpnpServiceIndex and
// the copies its text getters give.
#include "idl/UpnpServiceClient.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "upnp/UpnpServiceTable.h"

#include <array>
#include <string>

using ServerEntrySlots = std::array<ComPtr<IUpnpServiceClient>, 6>;

// A new copy of the text; an empty text gives a null BSTR. S_OK or E_OUTOFMEMORY.
HRESULT CopyEntryText(const std::wstring& text, BSTR* copy);
// The client of the slot with a reference; none for an empty slot, an index out of
// range, and the recorder slot when excludeRecorder is set. The caller guards slots.
HRESULT GetSlotService(const ServerEntrySlots& slots, UpnpServiceIndex index, BOOL excludeRecorder,
                       IUpnpServiceClient** client);
