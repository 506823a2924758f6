#pragma once
// The separately installed machine-settings component: it switches the media server on
// and off (EnableUPnP) and stores protected values in the machine hive for callers that
// may not write it themselves. Created through the class table, elevated where the
// caller asks for that.
#include "platform/com/Unknown.h"

inline constexpr CLSID CLSID_MachineComponent = MakeGuid("486A0A65-184C-4B45-A70C-DD0082AB8908");

struct IMachineComponent : IUnknown {
    static constexpr GUID Iid = MakeGuid("23F41C32-6932-4C0F-A12E-A6EF914364DB");

    // Starts (non-zero) or stops the media server service; S_OK when it already is in
    // that state, else the service manager's error as an HRESULT.
    virtual HRESULT SetMediaServerEnabled(BOOL enable) = 0;
    // Two operations whose meaning is not known; they keep the slots of the fourth.
    virtual HRESULT ReservedOperation2() = 0;
    virtual HRESULT ReservedOperation3() = 0;
    // Decodes base64Text and stores the bytes as the REG_BINARY value `name` under `key`
    // in the machine hive, creating the key. E_INVALIDARG for a null argument, else the
    // registry's error as an HRESULT.
    virtual HRESULT SetMachineBinaryValue(const wchar_t* key, const wchar_t* name, const wchar_t* base64Text) = 0;
};
