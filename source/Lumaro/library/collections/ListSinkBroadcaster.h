#pragma once
// The advised list sinks of one collection. Advise keeps a reference to each sink (a null
// sink is ignored); Unadvise removes the first sink that is the same COM object as the one
// given, whichever of its interfaces that is. The notifications call every sink in advise
// order with the index; they run on a snapshot taken under the lock, so a sink may advise
// or unadvise from inside its callback. Callers notify after their own rows changed.
// Advise and Unadvise answer the number of sinks left, so that a collection attaches its
// source on the first sink and detaches it after the last.
#include "idl/ListDataSource.h"
#include "platform/com/ComPtr.h"
#include "platform/kernel/CriticalSection.h"

#include <cstddef>
#include <vector>

class ListSinkBroadcaster {
public:
    size_t Advise(IItemData* sink);
    size_t Unadvise(IUnknown* sink);
    size_t Count() const;

    void ItemRemoved(LONG index) const { Notify(&IItemData::ItemRemoved, index); }
    void ItemInserted(LONG index) const { Notify(&IItemData::ItemInserted, index); }
    void ItemChanged(LONG index) const { Notify(&IItemData::ItemChanged, index); }
    void ItemMovedUp(LONG index) const { Notify(&IItemData::ItemMovedUp, index); }
    void ItemMovedDown(LONG index) const { Notify(&IItemData::ItemMovedDown, index); }

private:
    void Notify(HRESULT (IItemData::*operation)(LONG), LONG index) const;

    mutable CriticalSection lock_;
    std::vector<ComPtr<IItemData>> sinks_;
};
