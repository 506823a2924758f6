#pragma once
// The system device enumerator (CLSID_SystemDeviceEnum) over the installed-filter
// table. CLSID_LegacyAmFilterCategory lists every installed filter; any other
// category (the audio renderers') lists the filters registered under it. Filters come
// highest merit first; an empty category answers S_FALSE with a null
// enumerator. No DMO is ever listed.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/DeviceInterfaces.h"

class CSystemDeviceEnum : public ComObject<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) override;
};
