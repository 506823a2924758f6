#pragma once
// The scripts' general container of named values (ILumaroPropertyBag). Entries keep the
// order they were added in and names may repeat; a by-name lookup goes through an index
// sorted by name (case-sensitive), rebuilt after every change, and with repeated names
// finds any one of them. Index errors and null names give E_INVALIDARG. Bags belong to
// the interface thread and have no lock. A bag may carry a name, under which Save
// stores it (GlobalPersist).
//
// Serialised form (every integer 32-bit little-endian; a string is a count of UTF-16
// code units followed by the units, no terminator): the entry count, then per entry
// its name, its VARIANT type and its value: nothing for VT_EMPTY and VT_NULL, a nested
// bag for VT_DISPATCH and VT_UNKNOWN, else the value as text (VariantChangeType).
#include "idl/LumaroPropertyBag.h"
#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"

#include <string>
#include <vector>

class PropertyBag : public ComObject<DispatchImpl<ILumaroPropertyBag, LumaroPropertyBagDispatch>> {
public:
    // A new empty bag, stored under name by Save when name is not empty; E_OUTOFMEMORY
    // when it cannot be made.
    static HRESULT CreateInstance(ILumaroPropertyBag** bag, const std::wstring& name = {});

    // Writes the serialised form of bag. An object that is not a bag, a value that
    // cannot become text and a bag nested deeper than kMaxNesting levels are written as
    // VT_NULL. Returns the result of the last text conversion made (S_OK when none was
    // made), or the stream's error when a write fails.
    static HRESULT SaveToStream(IStream* stream, ILumaroPropertyBag* bag);
    // Makes a bag called name (nested bags get no name), hands it out at once and fills
    // it from the stream with AddProperty. A text that does not convert to its type, a
    // short read (including a count larger than the bytes left) or nesting deeper than
    // kMaxNesting ends the load with a failure code: the bag keeps what was read.
    static HRESULT LoadFromStream(IStream* stream, const std::wstring& name, ILumaroPropertyBag** bag);

    static constexpr int kMaxNesting = 32;

    // Empty for a bag that is not stored by name.
    const std::wstring& Name() const { return name_; }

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
    // Stores the bag under its name (GlobalPersist::Save); S_OK.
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

    std::wstring name_;
    std::vector<Entry> entries_;
    // Positions in entries_, sorted by name.
    std::vector<std::size_t> nameIndex_;
};
