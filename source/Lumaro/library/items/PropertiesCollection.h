#pragma once
// The values of one multi-valued property of a result item (every child element of one
// name, in the object's order), as page scripts read and edit them. Edits go into the
// item's recorded changes. The element list is taken when the collection is made: after
// the item's next commit, which may replace those elements, every indexed read and
// edit answers E_UNEXPECTED (Count keeps its size) and no element is touched again.
#include "Lumaro/library/items/ResultItemBase.h"
#include "platform/com/ComObject.h"

#include <optional>
#include <string>
#include <vector>

class PropertiesCollection final
        : public ComObject<DispatchImpl<ISearchResultProperties, SearchResultPropertiesDispatch>> {
public:
    // item is kept alive through itemReference, the item's own identity.
    static HRESULT Create(ResultItemBase& item, IUnknown* itemReference, std::wstring_view name,
                          ISearchResultProperties** properties);

    HRESULT get_Count(LONG* pc) override;
    HRESULT GetStringValue(LONG iitem, BSTR bstrAttrib, BSTR* pbstr) override;
    HRESULT GetDateValue(LONG iitem, BSTR bstrAttrib, DATE* pdt) override;
    HRESULT GetLongValue(LONG iitem, BSTR bstrAttrib, LONG* pl) override;
    HRESULT ChangeStringValue(LONG iitem, BSTR bstr) override;
    HRESULT ChangeDateValue(LONG iitem, DATE dt) override;
    HRESULT ChangeLongValue(LONG iitem, LONG l) override;
    HRESULT AddStringValue(BSTR bstr) override;
    HRESULT AddDateValue(DATE dt) override;
    HRESULT AddLongValue(LONG l) override;
    HRESULT Delete(LONG iitem) override;

    PropertiesCollection(ResultItemBase& item, IUnknown* itemReference);

private:
    // The element at iitem: E_INVALIDARG out of range, E_UNEXPECTED once stale.
    HRESULT ElementAt(LONG iitem, MediaElement** element) const;
    // The element's text, or the attribute's value when an attribute is named; null
    // when it lacks the attribute.
    HRESULT ValueAt(LONG iitem, BSTR attribute, std::optional<std::wstring_view>* value) const;
    HRESULT Record(MediaElement* target, std::wstring_view value, bool removal);
    HRESULT RecordAt(LONG iitem, std::wstring_view value, bool removal);

    ResultItemBase& item_;
    ComPtr<IUnknown> itemReference_;
    std::wstring name_;
    std::vector<MediaElement*> elements_;
    std::uint64_t commitCount_ = 0;
};
