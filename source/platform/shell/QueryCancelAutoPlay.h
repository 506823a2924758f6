#pragma once
// The object a program enters in the running-object table so that the desktop's
// AutoPlay asks it before handling a newly inserted medium.
#include "platform/com/Unknown.h"

struct IQueryCancelAutoPlay : IUnknown {
    static constexpr GUID Iid = MakeGuid("1A0D2E43-E8D8-4A96-BA4D-D8FB1831CAA9");

    // S_FALSE cancels AutoPlay for the medium, S_OK lets it go on.
    virtual HRESULT AllowAutoPlay(const wchar_t* path, DWORD contentType, const wchar_t* label, DWORD serialNumber) = 0;
};
