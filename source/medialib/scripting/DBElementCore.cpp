/*
 * Carries out the element members for the wrappers that hold it, working directly on one
 * MediaElement. Attributes move in from ownerless wrappers and out again through a tracking list,
 * which is told of the wrappers that show them. Insertion and GetAttribute report a wrapper to
 * that list, and the wrapper's destructor reports back through HideAttribute.
 */
#include "medialib/scripting/DBElementCore.h"

#include "medialib/scripting/DBAttributeWrapper.h"

namespace {
constexpr DWORD kSourceTypeMask = 3;
}

HRESULT DBElementCore::GetName(BSTR* pbstr) const
{
    return CopyIdText(element_->name, pbstr);
}

HRESULT DBElementCore::PutName(BSTR bstr)
{
    SetIdText(element_->name, bstr);
    return S_OK;
}

HRESULT DBElementCore::GetUri(BSTR* pbstr) const
{
    return CopyIdText(element_->namespaceUri, pbstr);
}

HRESULT DBElementCore::PutUri(BSTR bstr)
{
    SetIdText(element_->namespaceUri, bstr);
    return S_OK;
}

HRESULT DBElementCore::GetText(BSTR* pbstr) const
{
    return CopyIdText(element_->value, pbstr);
}

HRESULT DBElementCore::PutText(BSTR bstr)
{
    SetIdText(element_->value, bstr);
    return S_OK;
}

HRESULT DBElementCore::GetSourceType(LONG* pst) const
{
    if (!pst)
        return E_POINTER;
    *pst = static_cast<LONG>(element_->flags & kSourceTypeMask);
    return S_OK;
}

HRESULT DBElementCore::PutSourceType(LONG st)
{
    // The old low two bits are cleared before the new value goes in, and the other flags stay:
    // flags 0x0E with source type 1 become 0x0C | 1 = 0x0D.
    element_->flags = static_cast<DWORD>(st) | (element_->flags & ~kSourceTypeMask);
    return S_OK;
}

HRESULT DBElementCore::InsertAttributeAt(IDispatch* pattrib, LONG index)
{
    DBWrapper* wrapper = FindDBWrapper(pattrib);
    if (!wrapper)
        return E_INVALIDARG;
    DBAttributeWrapper* attribute = wrapper->AsAttribute();
    if (!attribute)
        return S_OK;
    // An attribute that has an owner is refused because its wrapper has nothing left to hand over.
    // An index equal to the size is allowed and appends: with three attributes, 0 to 3 are valid.
    if (attribute->HasOwner() || index < 0 || static_cast<size_t>(index) > element_->attributes.size())
        return E_INVALIDARG;
    MediaAttribute* shown = attribute->Attribute();
    auto& attributes = element_->attributes;
    // Room is made before MoveTo takes the attribute from its wrapper. If the allocation throws,
    // the wrapper still owns its attribute and the list is unchanged.
    attributes.reserve(attributes.size() + 1);
    attributes.insert(attributes.begin() + index, attribute->MoveTo(this, self_));
    attributes_.Show(shown);
    return S_OK;
}

HRESULT DBElementCore::AddAttribute(IDispatch* pattrib)
{
    return InsertAttributeAt(pattrib, static_cast<LONG>(element_->attributes.size()));
}

HRESULT DBElementCore::RemoveAttributeAt(LONG index)
{
    auto& attributes = element_->attributes;
    // Unlike insertion, the index must name an existing attribute: with three of them, 0 to 2.
    if (index < 0 || static_cast<size_t>(index) >= attributes.size())
        return E_INVALIDARG;
    // The attribute is taken out before the erase, which would otherwise destroy it while wrappers
    // may still point to it. The tracking list then receives its ownership.
    std::unique_ptr<MediaAttribute> removed = std::move(attributes[static_cast<size_t>(index)]);
    attributes.erase(attributes.begin() + index);
    attributes_.Detach(std::move(removed));
    return S_OK;
}

HRESULT DBElementCore::GetAttributeCount(LONG* pc) const
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(element_->attributes.size());
    return S_OK;
}

HRESULT DBElementCore::GetAttribute(LONG index, IDispatch** ppattrib)
{
    if (!ppattrib)
        return E_POINTER;
    *ppattrib = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= element_->attributes.size())
        return E_INVALIDARG;
    MediaAttribute* attribute = element_->attributes[static_cast<size_t>(index)].get();
    ComPtr<DBAttributeWrapper> wrapper = MakeComObject<DBAttributeWrapper>(attribute, this, self_);
    if (!wrapper)
        return E_OUTOFMEMORY;
    // Reported once the wrapper exists, since its destructor makes the matching HideAttribute
    // call; a failed creation leaves the tracking list untouched.
    attributes_.Show(attribute);
    *ppattrib = wrapper.Detach();
    return S_OK;
}
