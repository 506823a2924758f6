#pragma once
// The scripts' general container of named values (ILumaroPropertyBag). Entries keep the
// order they were added in and names may repeat; a by-name lookup goes through an index
// sorted by name (case-sensitive), rebuilt after every change, and with repeated names
// finds any one of them. Index errors and null names give E_INVALIDARG. Bags belong to
// the interface thread and have no lock. Saving a bag by its name is not built yet
// (Save answers E_NOTIMPL).
#include "idl/LumaroPropertyBag.h"
#include "platform/com/ComObject.h"

#include <string>
#include <vector>

class PropertyBag : public ComObject<DispatchImpl<ILumaroPropertyBag, LumaroPropertyBagDispatch>> {
public:
    // A new empty bag; E_OUTOFMEMORY when it cannot be made.
    static HRESULT CreateInstance(ILumaroPropertyBag** bag);

    HRESULT Count(LONG* pc) override;
    HRESULT AddProperty(BSTR bstrName, VARIANT var) override;
    // At or past the end, empty entries fill the gap before the new one.
    HRESULT SetProperty(LONG index, BSTR bstrName, VARIANT var) override;
    HRESULT GetPropertyName(LONG index, BSTR* pbstrName) override;
    // A value that cannot be copied comes back as VT_ERROR holding the copy's result.
    HRESULT GetProperty(LONG index, VARIANT* pvar) override;
    // With no such entry the out value is left as it is and the result is S_OK.
    HRESULT GetPropertyByName(BSTR bstrName, VARIANT* pvar) override;
    // Replaces the value of the entry the index finds, else adds a new entry.
    HRESULT SetPropertyByName(BSTR bstrName, VARIANT var) override;
    HRESULT RemoveProperty(LONG index) override;
    // Removes the first entry in entry order with that name; S_OK also when none has it.
    HRESULT RemovePropertyByName(BSTR bstrName) override;
    HRESULT RemoveAll() override;
    HRESULT Save() override;

private:
    struct Entry {
        std::wstring name;
        Variant value;
    };

    bool InRange(LONG index) const;
    // The entry the name index gives for name, or null.
    Entry* FindByName(const wchar_t* name);
    void RebuildNameIndex();

    std::vector<Entry> entries_;
    // Positions in entries_, sorted by name.
    std::vector<std::size_t> nameIndex_;
};
