#pragma once
// The machine-settings component (IMachineComponent): EnableUPnP's switch of the media
// server service "LumaroDMS", which the service manager allows or refuses for the
// calling account, and the store of protected machine-wide values. In process: no
// elevation prompt exists here, so the machine hive's own access rules decide whose
// values are stored.
#include "idl/MachineComponent.h"
#include "platform/com/ComObject.h"

class MachineComponent final : public ComObject<IMachineComponent> {
public:
    static constexpr GUID Clsid = CLSID_MachineComponent;

    HRESULT SetMediaServerEnabled(BOOL enable) override;
    // E_NOTIMPL.
    HRESULT ReservedOperation2() override;
    HRESULT ReservedOperation3() override;
    HRESULT SetMachineBinaryValue(const wchar_t* key, const wchar_t* name, const wchar_t* base64Text) override;
};

// Enters the component's class factory in the class table, so that CoCreateInstance and
// CoCreateInstanceElevated make it; *cookie is for CoRevokeClassObject.
HRESULT RegisterMachineComponent(DWORD* cookie);

// True while "LumaroDMS" runs, as its published state says: registered with the service
// manager or not (systemd and the developer tools run it without), never when it is gone.
bool IsMediaServerRunning();
