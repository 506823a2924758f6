#pragma once
// Receives the library changes that the content services detect: the new SystemUpdateID,
// and the containers whose update ids moved. A record with container id -1 and update
// id 0 stands for a container known only by text.
#include "platform/com/Unknown.h"

#include <cstdint>

struct ContainerUpdateRecord {
    std::int64_t containerId = -1;
    DWORD updateId = 0;
};

struct IUpdateIdListener : IUnknown {
    static constexpr GUID Iid = MakeGuid("7C1E0F52-3D8A-4B6E-9F21-5A0C4E8D2B17");

    virtual HRESULT OnSystemUpdateId(DWORD id) = 0;
    virtual HRESULT OnContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count) = 0;
};
