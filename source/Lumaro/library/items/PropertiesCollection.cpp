/*
 * Gives scripts indexed access to the same-named elements of a result item. Create gathers
 * pointers to the matching elements; reads go through ValueAt and ElementAt to the live element,
 * while edits go through Record into the item's change list. Nothing changes in the elements until
 * the item commits, so reads keep showing the old values up to then, and a script needs a new
 * collection afterwards.
 */
#include "Lumaro/library/items/PropertiesCollection.h"

#include "Lumaro/library/items/ItemText.h"
#include "common/UpnpValue.h"

#include <new>

// The commit count is taken here, before Create gathers the elements; ElementAt compares against
// it to notice a later commit.
PropertiesCollection::PropertiesCollection(ResultItemBase& item, IUnknown* itemReference)
        : item_(item),
          itemReference_(itemReference),
          commitCount_(item.CommitCount())
{}

HRESULT PropertiesCollection::Create(ResultItemBase& item, IUnknown* itemReference, std::wstring_view name,
                                     ISearchResultProperties** properties)
{
    if (!properties)
        return E_POINTER;
    *properties = nullptr;
    ComPtr<PropertiesCollection> collection = MakeComObject<PropertiesCollection>(item, itemReference);
    if (!collection)
        return E_OUTOFMEMORY;
    try {
        collection->name_ = name;
        // The pointers are borrowed: the media object owns the elements, and itemReference_ keeps
        // only the item alive.
        for (const auto& element : item.Object()->elements) {
            if (element->name.GetText() == name)
                collection->elements_.push_back(element.get());
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *properties = collection.Detach();
    return S_OK;
}

HRESULT PropertiesCollection::ElementAt(LONG iitem, MediaElement** element) const
{
    // The range is tested first, so a bad index gives E_INVALIDARG even after a commit. With 3
    // elements, 0 to 2 are valid.
    if (iitem < 0 || static_cast<std::size_t>(iitem) >= elements_.size())
        return E_INVALIDARG;
    if (item_.CommitCount() != commitCount_)
        return E_UNEXPECTED;
    *element = elements_[static_cast<std::size_t>(iitem)];
    return S_OK;
}

// The view points into the element's own text, so callers copy or parse it at once.
HRESULT PropertiesCollection::ValueAt(LONG iitem, BSTR attribute, std::optional<std::wstring_view>* value) const
{
    MediaElement* element = nullptr;
    if (const HRESULT hr = ElementAt(iitem, &element); FAILED(hr))
        return hr;
    if (BstrView(attribute).empty()) {
        *value = element->value.GetText();
    } else if (const MediaAttribute* found = element->FindAttribute(BstrView(attribute))) {
        *value = found->value.GetText();
    } else {
        value->reset();
    }
    return S_OK;
}

HRESULT PropertiesCollection::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(elements_.size());
    return S_OK;
}

HRESULT PropertiesCollection::GetStringValue(LONG iitem, BSTR bstrAttrib, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    std::optional<std::wstring_view> value;
    if (const HRESULT hr = ValueAt(iitem, bstrAttrib, &value); FAILED(hr))
        return hr;
    // A missing attribute leaves null with S_OK, whereas an empty value gives a zero-length BSTR.
    return value ? CopyItemText(*value, pbstr) : S_OK;
}

// A missing attribute reads as 0.0 with S_OK; GetLongValue likewise gives 0, which a script can't
// tell from a stored zero.
HRESULT PropertiesCollection::GetDateValue(LONG iitem, BSTR bstrAttrib, DATE* pdt)
{
    if (!pdt)
        return E_POINTER;
    std::optional<std::wstring_view> value;
    if (const HRESULT hr = ValueAt(iitem, bstrAttrib, &value); FAILED(hr))
        return hr;
    *pdt = value ? UpnpValue::ParseDateTime(std::wstring(*value).c_str()) : 0.0;
    return S_OK;
}

HRESULT PropertiesCollection::GetLongValue(LONG iitem, BSTR bstrAttrib, LONG* pl)
{
    if (!pl)
        return E_POINTER;
    std::optional<std::wstring_view> value;
    if (const HRESULT hr = ValueAt(iitem, bstrAttrib, &value); FAILED(hr))
        return hr;
    *pl = value ? UpnpValue::ParseLong(*value) : 0;
    return S_OK;
}

// A null target means an addition. AddChange may still refuse the change, as it does for a removal
// of "upnp:class".
HRESULT PropertiesCollection::Record(MediaElement* target, std::wstring_view value, bool removal)
{
    PropertyChange change;
    change.target = target;
    change.name = name_;
    change.removal = removal;
    if (!removal)
        change.value = value;
    return item_.AddChange(std::move(change));
}

HRESULT PropertiesCollection::RecordAt(LONG iitem, std::wstring_view value, bool removal)
{
    MediaElement* element = nullptr;
    if (const HRESULT hr = ElementAt(iitem, &element); FAILED(hr))
        return hr;
    return Record(element, value, removal);
}

HRESULT PropertiesCollection::ChangeStringValue(LONG iitem, BSTR bstr)
{
    // A null string records a removal; an empty one sets an empty text.
    return RecordAt(iitem, BstrView(bstr), bstr == nullptr);
}

HRESULT PropertiesCollection::ChangeDateValue(LONG iitem, DATE dt)
{
    return RecordAt(iitem, UpnpValue::FormatDateTime(dt), false);
}

HRESULT PropertiesCollection::ChangeLongValue(LONG iitem, LONG l)
{
    return RecordAt(iitem, std::to_wstring(l), false);
}

HRESULT PropertiesCollection::AddStringValue(BSTR bstr)
{
    // With null this is a removal without a target, which changes nothing at the commit.
    return Record(nullptr, BstrView(bstr), bstr == nullptr);
}

HRESULT PropertiesCollection::AddDateValue(DATE dt)
{
    return Record(nullptr, UpnpValue::FormatDateTime(dt), false);
}

HRESULT PropertiesCollection::AddLongValue(LONG l)
{
    return Record(nullptr, std::to_wstring(l), false);
}

// Indexes don't shift before the commit: deleting 0 and then 1 removes the first two elements.
HRESULT PropertiesCollection::Delete(LONG iitem)
{
    return RecordAt(iitem, {}, true);
}
