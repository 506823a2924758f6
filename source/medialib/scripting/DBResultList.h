#pragma once
// The objects of one browse or search (ILumaroDBResult). The list owns the objects the
// store handed it (it is the store's sink); object wrappers from Item keep it alive.
#include "idl/LumaroDatabase.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/scripting/DBCollectionEnumerator.h"
#include "medialib/scripting/DBWrapper.h"
#include "platform/com/ComObject.h"

class DBResultList : public ComObject<DispatchImpl<ILumaroDBResult, LumaroDBResultDispatch>, IDBInner>,
                     public DBWrapper,
                     public DBCollection,
                     public DidlObjectSink {
public:
    // E_OUTOFMEMORY when the list cannot grow.
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override;

    HRESULT GetWrapper(DBWrapper** wrapper) override;
    LONG ItemCount() const override { return static_cast<LONG>(objects_.size()); }
    HRESULT ItemAt(LONG index, IDispatch** item) override { return get_Item(index, item); }

    HRESULT get__NewEnum(IUnknown** ppEnum) override;
    HRESULT get_Count(LONG* pc) override;
    // A new object wrapper at every call; index outside 0 .. Count-1: E_INVALIDARG.
    HRESULT get_Item(LONG iitem, IDispatch** ppobj) override;
    HRESULT get_total(LONG* pc) override;
    HRESULT get_returned(LONG* pc) override;

    // The store's counts.
    DWORD total = 0;
    DWORD returned = 0;

private:
    std::vector<std::unique_ptr<MediaObject>> objects_;
};
