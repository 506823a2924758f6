#pragma once
// A list of elements handed to UpdateObject (ILumaroDBElementList); null entries stand
// for "no value" at their position.
#include "idl/LumaroDatabase.h"
#include "medialib/scripting/DBCollectionEnumerator.h"
#include "medialib/scripting/DBWrapper.h"
#include "platform/com/ComObject.h"

#include <vector>

class DBElementList : public ComObject<DispatchImpl<ILumaroDBElementList, LumaroDBElementListDispatch>, IDBInner>,
                      public DBWrapper,
                      public DBCollection {
public:
    HRESULT GetWrapper(DBWrapper** wrapper) override;
    DBElementList* AsElementList() override { return this; }
    LONG ItemCount() const override { return static_cast<LONG>(entries_.size()); }
    HRESULT ItemAt(LONG index, IDispatch** item) override;

    const std::vector<ComPtr<ILumaroDBElement>>& Entries() const { return entries_; }

    HRESULT get__NewEnum(IUnknown** ppEnum) override;
    HRESULT get_Count(LONG* pc) override;
    HRESULT get_Item(LONG iitem, ILumaroDBElement** ppel) override;
    // An object or dispatch value is asked for ILumaroDBElement (an ILumaroDBObject is
    // E_INVALIDARG); anything else appends a null entry.
    HRESULT AddElement(VARIANT varEl) override;

private:
    std::vector<ComPtr<ILumaroDBElement>> entries_;
};
