/*
 * Keeps attributes in slots that are reused from one list to the next: entries_ only grows, while
 * count_ says how many slots are in use. Add hands out the next slot, Assign fills a whole list
 * through it, and the getters refuse an index at or past count_.
 */
#include "platform/xml/SaxAttributes.h"

// The slot may still hold the texts of an earlier list, so the caller must set all four fields.
// The reference lasts until the next Add, which may move the vector.
SaxAttributes::Entry& SaxAttributes::Add()
{
    if (count_ == entries_.size())
        entries_.emplace_back();
    return entries_[count_++];
}

void SaxAttributes::Assign(std::initializer_list<std::pair<std::wstring_view, std::wstring_view>> entries)
{
    Clear();
    for (const auto& [qName, value] : entries) {
        Entry& entry = Add();
        entry.uri.clear();
        entry.localName.clear();
        entry.qName.assign(qName);
        entry.value.assign(value);
    }
}

HRESULT SaxAttributes::getLength(int* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<int>(count_);
    return S_OK;
}

HRESULT SaxAttributes::Field(int index, std::wstring Entry::*field, const wchar_t** text, int* length) const
{
    if (!text || !length)
        return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= count_)
        return E_INVALIDARG;
    // The pointer handed out leads into the slot itself, so it is good only until that slot is
    // refilled.
    const std::wstring& value = entries_[static_cast<std::size_t>(index)].*field;
    *text = value.c_str();
    *length = static_cast<int>(value.size());
    return S_OK;
}

HRESULT SaxAttributes::getURI(int index, const wchar_t** uri, int* length)
{
    return Field(index, &Entry::uri, uri, length);
}

HRESULT SaxAttributes::getLocalName(int index, const wchar_t** name, int* length)
{
    return Field(index, &Entry::localName, name, length);
}

HRESULT SaxAttributes::getQName(int index, const wchar_t** name, int* length)
{
    return Field(index, &Entry::qName, name, length);
}

HRESULT SaxAttributes::getValue(int index, const wchar_t** value, int* length)
{
    return Field(index, &Entry::value, value, length);
}

HRESULT SaxAttributes::getIndexFromQName(const wchar_t* name, int nameLength, int* index)
{
    if (!index || (!name && nameLength > 0))
        return E_POINTER;
    // A null name with no length is looked up as an empty name, and a negative length counts as 0.
    std::wstring_view wanted(name ? name : L"", nameLength > 0 ? static_cast<std::size_t>(nameLength) : 0);
    // The search stops at count_, so stale names in unused slots cannot match; of equal names the
    // first wins.
    for (std::size_t i = 0; i < count_; ++i) {
        if (entries_[i].qName == wanted) {
            *index = static_cast<int>(i);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT SaxAttributes::getValueFromQName(const wchar_t* name, int nameLength, const wchar_t** value, int* valueLength)
{
    int index = 0;
    HRESULT hr = getIndexFromQName(name, nameLength, &index);
    if (FAILED(hr))
        return hr;
    return getValue(index, value, valueLength);
}
