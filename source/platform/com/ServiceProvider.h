#pragma once
// IServiceProvider: an object hands out interfaces of the objects behind it.
#include "platform/com/Unknown.h"

struct IServiceProvider : IUnknown {
    static constexpr GUID Iid = MakeGuid("6D5140C1-7436-11CE-8034-00AA006009FA");
    virtual HRESULT QueryService(REFGUID service, REFIID riid, void** object) = 0;
};
