#pragma once
// The list of installed filters a settings page asks the player for: the filters of
// the role's category, a source or DVD navigator only without input pins, a transform
// only when an input pin takes the given media type, plus the system's own sources for
// the roles that list sources; sorted by name without regard to case.
#include "idl/LumaroDirectShowFilterList.h"
#include "platform/com/ComObject.h"

#include <string>
#include <vector>

struct DirectShowFilterEntry {
    std::wstring name;
    GUID dmoCategory{};
    CLSID clsid{};
};

class DirectShowFilterList final
        : public ComObject<DispatchImpl<ILumaroDirectShowFilterList, LumaroDirectShowFilterListDispatch>> {
public:
    // Fills the list; E_INVALIDARG for an unknown role, a failure to create the device
    // enumerator or the filter-data parser ends the fill with its result.
    HRESULT Fill(LONG role, const std::wstring& majorType, const std::wstring& subtype);

    HRESULT get_Count(LONG* count) override;
    HRESULT GetFilterName(LONG index, BSTR* name) override;
    HRESULT GetFilterCLSID(LONG index, BSTR* clsid) override;
    HRESULT GetFilterDMOCAT(LONG index, BSTR* category) override;

    const std::vector<DirectShowFilterEntry>& Entries() const { return entries_; }

private:
    const DirectShowFilterEntry* At(LONG index) const;

    std::vector<DirectShowFilterEntry> entries_;
};
