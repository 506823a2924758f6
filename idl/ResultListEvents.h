#pragma once
// The listener of a live result list: told, on the UI thread, each position that
// changes while the list fills or refreshes. An items-query listener may also offer
// IItemsQueryEvents, which then hears of each insert with the requested index instead.
#include "platform/com/Unknown.h"

struct IResultListEvents : IUnknown {
    static constexpr GUID Iid = MakeGuid("FD47ADFE-6407-4F24-AE3F-3DD341522DA6");

    virtual HRESULT OnItemRemoved(LONG position) = 0;
    virtual HRESULT OnItemInserted(LONG position) = 0;
    virtual HRESULT OnItemChanged(LONG position) = 0;
};

struct IItemsQueryEvents : IUnknown {
    static constexpr GUID Iid = MakeGuid("D26F19B1-2406-495C-88F1-CF56EFA1E283");

    virtual HRESULT OnEntryLoaded(LONG position, LONG requestedIndex) = 0;
};
