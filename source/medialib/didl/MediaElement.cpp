/*
 * Keeps an element's attribute list and makes deep copies of elements. Lookups scan from the
 * front, so among attributes of one name the earliest wins. Methods that allocate turn
 * std::bad_alloc into E_OUTOFMEMORY. Clone fills a fresh element through CopyBaseTo, which
 * MediaObject::Clone also uses for its base part, and hands it over only once it is complete.
 */
#include "medialib/didl/MediaElement.h"

#include <algorithm>
#include <new>
#include <tuple>

namespace {

bool AttributeLess(const std::unique_ptr<MediaAttribute>& left, const std::unique_ptr<MediaAttribute>& right)
{
    return std::tuple(left->GetName(), left->GetNamespace()) < std::tuple(right->GetName(), right->GetNamespace());
}

}

std::wstring_view MediaElement::GetAttribute(std::wstring_view attributeName) const
{
    const MediaAttribute* attribute = FindAttribute(attributeName);
    return attribute ? attribute->GetValue() : std::wstring_view();
}

MediaAttribute* MediaElement::FindAttribute(std::wstring_view attributeName) const
{
    for (const auto& attribute : attributes) {
        if (attribute->GetName() == attributeName)
            return attribute.get();
    }
    return nullptr;
}

HRESULT MediaElement::SetAttribute(std::wstring_view attributeName, std::wstring_view attributeValue)
{
    try {
        auto attribute = std::make_unique<MediaAttribute>();
        attribute->SetName(attributeName);
        attribute->SetValue(attributeValue);
        // Make room first, so that running out of memory changes nothing.
        attributes.reserve(attributes.size() + 1);
        // Searched only after the reserve above, because a reallocation would invalidate this
        // iterator.
        const auto old = std::find_if(attributes.begin(), attributes.end(),
                                      [&](const auto& existing) { return existing->GetName() == attributeName; });
        if (old != attributes.end())
            attributes.erase(old);
        // Cannot allocate, as the room was reserved; otherwise a failure here would come after the
        // old attribute had already been erased.
        attributes.push_back(std::move(attribute));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MediaElement::AddAttribute(std::unique_ptr<MediaAttribute> attribute)
{
    try {
        attributes.push_back(std::move(attribute));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MediaElement::AddAttribute(std::wstring_view attributeName, std::wstring_view attributeValue)
{
    try {
        auto attribute = std::make_unique<MediaAttribute>();
        attribute->SetName(attributeName);
        attribute->SetValue(attributeValue);
        // The overload has its own catch; the one here covers creating the attribute and setting
        // its texts.
        return AddAttribute(std::move(attribute));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

bool MediaElement::AttributesEqual(MediaElement& other)
{
    // Tested before sorting, so lists of different length keep their document order.
    if (attributes.size() != other.attributes.size())
        return false;
    // Once both lists are in the same order, one pairwise pass is enough: b=2, a=1 and a=1, b=2
    // both become a=1, b=2. The new order stays, so don't call this on elements whose attribute
    // order still matters.
    std::sort(attributes.begin(), attributes.end(), AttributeLess);
    std::sort(other.attributes.begin(), other.attributes.end(), AttributeLess);
    return std::equal(attributes.begin(), attributes.end(), other.attributes.begin(),
                      [](const auto& left, const auto& right) {
                          return left->GetName() == right->GetName() && left->GetNamespace() == right->GetNamespace()
                              && left->GetValue() == right->GetValue();
                      });
}

HRESULT MediaElement::Clone(std::unique_ptr<MediaElement>* copy) const
{
    copy->reset();
    std::unique_ptr<MediaElement> element;
    try {
        element = std::make_unique<MediaElement>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = CopyBaseTo(*element);
    if (FAILED(hr))
        return hr;
    // CopyBaseTo leaves the flags out, because MediaObject has a flag word of its own, so they are
    // copied here.
    element->flags = flags;
    *copy = std::move(element);
    return S_OK;
}

HRESULT MediaElement::CopyBaseTo(MediaElement& copy) const
{
    try {
        copy.objectId = objectId;
        copy.name = name;
        copy.namespaceUri = namespaceUri;
        copy.value = value;
        // The pushes in the loop below run outside the try block and rely on this reserve not to
        // throw. That holds only while the target starts with no attributes, as it does in both
        // Clone methods.
        copy.attributes.reserve(attributes.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (const auto& attribute : attributes) {
        std::unique_ptr<MediaAttribute> attributeCopy;
        const HRESULT hr = attribute->Clone(&attributeCopy);
        // The target is left partly filled on failure; the callers drop it.
        if (FAILED(hr))
            return hr;
        copy.attributes.push_back(std::move(attributeCopy));
    }
    return S_OK;
}
