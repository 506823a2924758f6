/*
 * Gives a script indexed access to the values of one property name. The entries are pointers to
 * records that the owning import object keeps, so a change made here is what the owner later reads
 * back. Add and Delete have to update both sides: the owner's list and this collection's own.
 */
#include "medialib/metadata/MediaImportProperties.h"

HRESULT MediaImportProperties::CreateInstance(MediaImportObject* owner, std::wstring_view name,
                                              std::vector<ImportPropertyRecord*> records,
                                              MediaImportProperties** properties)
{
    if (!owner || !properties)
        return E_POINTER;
    ComPtr<MediaImportProperties> created = MakeComObject<MediaImportProperties>();
    if (!created)
        return E_OUTOFMEMORY;
    created->owner_ = owner;
    created->name_ = name;
    created->records_ = std::move(records);
    *properties = created.Detach();
    return S_OK;
}

// Valid indexes run from 0 to Count - 1; others give null, which callers turn into E_INVALIDARG.
// The sign is tested before the cast, which would turn -1 into a huge number.
ImportPropertyRecord* MediaImportProperties::At(LONG iitem) const
{
    if (iitem < 0 || static_cast<size_t>(iitem) >= records_.size())
        return nullptr;
    return records_[static_cast<size_t>(iitem)];
}

HRESULT MediaImportProperties::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(records_.size());
    return S_OK;
}

HRESULT MediaImportProperties::GetStringValue(LONG iitem, BSTR* pbstr)
{
    // The index is checked before the out pointer, so E_INVALIDARG wins when both are bad.
    ImportPropertyRecord* record = At(iitem);
    if (!record)
        return E_INVALIDARG;
    if (!pbstr)
        return E_POINTER;
    return Bstr(record->value).CopyTo(pbstr);
}

HRESULT MediaImportProperties::GetDateValue(LONG iitem, DATE* pdt)
{
    ImportPropertyRecord* record = At(iitem);
    if (!record)
        return E_INVALIDARG;
    if (!pdt)
        return E_POINTER;
    *pdt = ImportValueText::ToDate(record->value);
    return S_OK;
}

HRESULT MediaImportProperties::GetLongValue(LONG iitem, LONG* pl)
{
    ImportPropertyRecord* record = At(iitem);
    if (!record)
        return E_INVALIDARG;
    if (!pl)
        return E_POINTER;
    *pl = ImportValueText::ToLong(record->value);
    return S_OK;
}

HRESULT MediaImportProperties::ChangeStringValue(LONG iitem, BSTR bstr)
{
    ImportPropertyRecord* record = At(iitem);
    if (!record)
        return E_INVALIDARG;
    // Writes into the owner's record, so no copying back is needed.
    record->value = BstrView(bstr);
    return S_OK;
}

HRESULT MediaImportProperties::ChangeDateValue(LONG iitem, DATE dt)
{
    ImportPropertyRecord* record = At(iitem);
    if (!record)
        return E_INVALIDARG;
    record->value = ImportValueText::FromDate(dt);
    return S_OK;
}

HRESULT MediaImportProperties::ChangeLongValue(LONG iitem, LONG l)
{
    ImportPropertyRecord* record = At(iitem);
    if (!record)
        return E_INVALIDARG;
    record->value = ImportValueText::FromLong(l);
    return S_OK;
}

// The owner creates and keeps the record, placed at the end of its whole list; this collection
// keeps the pointer, and the new value gets the highest index.
HRESULT MediaImportProperties::Add(std::wstring value)
{
    records_.push_back(owner_->Append(name_, value));
    return S_OK;
}

HRESULT MediaImportProperties::AddStringValue(BSTR bstr)
{
    return Add(std::wstring(BstrView(bstr)));
}

HRESULT MediaImportProperties::AddDateValue(DATE dt)
{
    return Add(ImportValueText::FromDate(dt));
}

HRESULT MediaImportProperties::AddLongValue(LONG l)
{
    return Add(ImportValueText::FromLong(l));
}

HRESULT MediaImportProperties::Delete(LONG iitem)
{
    ImportPropertyRecord* record = At(iitem);
    if (!record)
        return E_INVALIDARG;
    // The flag tells the owner to leave the value out, while the record itself lives on for other
    // collections. Erasing the entry moves later ones down: after deleting 0 of three, the former
    // 1 is 0, so a loop that deletes several should run from the end.
    record->removed = true;
    records_.erase(records_.begin() + iitem);
    return S_OK;
}
