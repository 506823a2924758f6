#pragma once
// The text filter of a list-like control, for components that narrow its rows: the text
// is matched as the control's own SetFilter matches it (from the start of each row when
// the control's "searchfromstart" attribute says so).
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IListFilter : IUnknown {
    static constexpr GUID Iid = MakeGuid("DEA66430-4D06-4996-AFAF-5F1B8EBF735F");

    virtual HRESULT SetFilter(BSTR text) = 0;
};
