#pragma once
// The library for scripts (ILumaroDatabase): makes objects, elements and attributes,
// and runs browse, search, create, update, share, destroy and transactions, each as
// one operation of the store of the thread that opened it. Scripts are local callers:
// they see unshared objects, paths and drives, and may name a file to delete.
#include "idl/LumaroDatabase.h"
#include "platform/com/ComObject.h"

#include <string_view>

class MediaStore;

// The store index the scripting database registers its library under.
inline constexpr int kScriptingStoreIndex = 0;

class LumaroDatabase : public ComObject<DispatchImpl<ILumaroDatabase, LumaroDatabaseDispatch>> {
public:
    // With an existing store, works on it; otherwise registers dataFolder +
    // "MediaLibrary.db" (dataFolder ends with "/") and takes the calling thread's store
    // of that index. A failure of either step is returned.
    static HRESULT Open(std::wstring_view dataFolder, MediaStore* existingStore, ILumaroDatabase** database);

    HRESULT NewElementList(ILumaroDBElementList** ppList) override;
    HRESULT NewObject(IDispatch** ppobj) override;
    HRESULT NewElement(IDispatch** ppel) override;
    HRESULT NewAttribute(IDispatch** ppattrib) override;
    // The container id must be a plain id ("0" is the root): text that does not parse
    // or carries a suffix gives E_INVALIDARG. pbstrIdObj is "-1" on every failure.
    HRESULT CreateObject(BSTR bstrIdContainer, IDispatch* pobj, BSTR* pbstrIdObj) override;
    HRESULT BrowseObjects(BSTR bstrId, VARIANT_BOOL fChildren, BSTR bstrFilter, BSTR bstrSort, LONG iStart, LONG cCount,
                          ILumaroDBResult** ppResult) override;
    HRESULT SearchObjects(BSTR bstrIdContainer, BSTR bstrSearch, BSTR bstrFilter, BSTR bstrSort, LONG iStart,
                          LONG cCount, ILumaroDBResult** ppResult) override;
    // Trusted; fUser lets the edit replace locked values. A list entry that is neither
    // null nor an element of this family gives E_INVALIDARG.
    HRESULT UpdateObject(BSTR bstrId, VARIANT_BOOL fUser, ILumaroDBElementList* plistCurrent,
                         ILumaroDBElementList* plistNew, LONG cEl) override;
    // An id that does not parse or has a suffix: S_OK and nothing changed (false).
    HRESULT ShareObject(BSTR bstrId, VARIANT_BOOL fShare) override;
    HRESULT IsObjectShared(BSTR bstrId, VARIANT_BOOL* pfShare) override;
    HRESULT DestroyObject(BSTR bstrId) override;
    HRESULT BeginTran() override;
    HRESULT CommitTran() override;
    HRESULT RollbackTran() override;

private:
    MediaStore* store_ = nullptr;
};
