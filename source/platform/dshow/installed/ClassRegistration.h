#pragma once
// Enters a filter class in the process's class table, so that CoCreateInstance makes it.
#include "platform/com/ClassFactory.h"

template <class Filter>
HRESULT RegisterClassFactory()
{
    ComPtr<ClassFactory<Filter>> factory = MakeComObject<ClassFactory<Filter>>();
    if (!factory)
        return E_OUTOFMEMORY;
    DWORD cookie = 0;
    return CoRegisterClassObject(Filter::Clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}
