#pragma once
// The enumerator of the scripting collections (_NewEnum), as IEnumVARIANT and
// IEnumUnknown. Next reads the collection's count at every call, so items added
// during a walk are reached.
#include "platform/com/ComObject.h"

// A collection the enumerator walks.
class DBCollection {
public:
    virtual LONG ItemCount() const = 0;
    // The item at index with a new reference (may be null).
    virtual HRESULT ItemAt(LONG index, IDispatch** item) = 0;

protected:
    ~DBCollection() = default;
};

class DBCollectionEnumerator : public ComObject<IEnumVARIANT, IEnumUnknown> {
public:
    // collectionObject keeps the collection alive.
    DBCollectionEnumerator(DBCollection* collection, IUnknown* collectionObject, LONG index = 0);

    // S_FALSE when fewer than count came back.
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** clone) override;
    HRESULT Clone(IEnumUnknown** clone) override;

    // A new enumerator over the collection, as IUnknown for _NewEnum.
    static HRESULT Create(DBCollection* collection, IUnknown* collectionObject, IUnknown** enumerator);

private:
    template <class Store>
    HRESULT Fetch(ULONG count, ULONG* fetched, Store store);

    DBCollection* collection_;
    ComPtr<IUnknown> collectionObject_;
    LONG index_;
};
