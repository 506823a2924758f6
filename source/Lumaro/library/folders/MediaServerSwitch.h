#pragma once
// The sharing component that EnableUPnP creates: its one operation starts or stops the
// media server service "LumaroDMS" through the service manager, which decides whether
// the calling account may. In process: no elevation prompt exists here.
#include "platform/com/ComObject.h"

struct IMediaServerSwitch : IUnknown {
    static constexpr GUID Iid = MakeGuid("23F41C32-6932-4C0F-A12E-A6EF914364DB");
    // Starts (non-zero) or stops the service; S_OK when it already is in that state, else
    // the service manager's error as an HRESULT.
    virtual HRESULT SetMediaServerEnabled(BOOL enable) = 0;
};

class MediaServerSwitch final : public ComObject<IMediaServerSwitch> {
public:
    static constexpr GUID Clsid = MakeGuid("486A0A65-184C-4B45-A70C-DD0082AB8908");

    HRESULT SetMediaServerEnabled(BOOL enable) override;
};

// True when the service manager reports "LumaroDMS" running; false when any step fails.
bool IsMediaServerRunning();
