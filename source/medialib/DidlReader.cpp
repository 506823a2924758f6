/*
 * Turns the SAX events of a DIDL-Lite document into media objects. The depth count, kept by the
 * start and end callbacks, decides what an element is: the root, an object or a property of an
 * object. Text gathers between a property's tags and is stored at its end tag. A finished object
 * goes to the sink; without a sink, the object that current already points to is filled instead.
 */
#include "medialib/DidlReader.h"

#include "medialib/DidlValueText.h"

#include <new>

namespace {

// SAX texts come with a length and need no terminator; null or a length of zero or less becomes an
// empty view.
std::wstring_view View(const wchar_t* text, int length)
{
    return text && length > 0 ? std::wstring_view(text, static_cast<size_t>(length)) : std::wstring_view();
}

bool IsDeclaration(std::wstring_view name)
{
    return name.starts_with(L"xmlns:");
}

// Calls use(name, value) for each attribute; a failure of the list or of use ends it.
template <typename Use>
HRESULT ForEachAttribute(ISAXAttributes* attributes, Use use)
{
    if (!attributes)
        return S_OK;
    int count = 0;
    HRESULT hr = attributes->getLength(&count);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = nullptr;
        const wchar_t* value = nullptr;
        int nameLength = 0;
        int valueLength = 0;
        if (FAILED(hr = attributes->getQName(i, &name, &nameLength))
            || FAILED(hr = attributes->getValue(i, &value, &valueLength))
            || FAILED(hr = use(View(name, nameLength), View(value, valueLength))))
            return hr;
    }
    return S_OK;
}

}

HRESULT DidlReader::startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t* qName, int qNameLength,
                                 ISAXAttributes* attributes)
{
    const std::wstring_view name = View(qName, qNameLength);
    HRESULT hr = S_OK;
    // For <DIDL-Lite><item><dc:title> the three start tags arrive at depth 0, 1 and 2. An element
    // nested in a property arrives at 3 or more, matches no case and is only counted, so that its
    // end tag balances.
    if (depth == 0)
        hr = name == L"DIDL-Lite" ? S_OK : E_FAIL;
    else if (depth == 1)
        hr = StartObject(name, attributes);
    else if (depth == 2)
        hr = StartProperty(name, attributes);
    if (SUCCEEDED(hr))
        ++depth;
    return hr;
}

HRESULT DidlReader::StartObject(std::wstring_view name, ISAXAttributes* attributes)
{
    const bool container = name == L"container";
    if (!container && name != L"item")
        return E_FAIL;
    // With a sink each object is a new one owned by the reader. Without one, current must already
    // be set, and every object of the document writes into it.
    if (sink) {
        try {
            owned = std::make_unique<MediaObject>();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        current = owned.get();
    }
    MediaObject& object = *current;
    object.SetContainer(container);
    object.name.SetText(name);
    // The order of the tests matters: searchable and childCount have fields only on a container,
    // so on an item they fall through to the general attribute list.
    return ForEachAttribute(attributes, [&](std::wstring_view attributeName, std::wstring_view value) {
        if (container && attributeName == L"searchable")
            object.SetSearchable(ParseDidlBool(value));
        else if (container && attributeName == L"childCount")
            object.SetChildCount(static_cast<DWORD>(ParseDidlInt(value)));
        else if (attributeName == L"id")
            object.objectId.SetText(value);
        else if (attributeName == L"refID")
            object.refId.SetText(value);
        else if (attributeName == L"parentID")
            object.parentId.SetText(value);
        else if (attributeName == L"restricted")
            object.SetRestricted(ParseDidlBool(value));
        else if (!IsDeclaration(attributeName))
            return object.AddAttribute(attributeName, value);
        return S_OK;
    });
}

HRESULT DidlReader::StartProperty(std::wstring_view name, ISAXAttributes* attributes)
{
    text.clear();
    // The class is a field of the object and not an element of its list, so no MediaElement is
    // made and its attributes are dropped.
    if (name == L"upnp:class") {
        inClass = true;
        return S_OK;
    }
    try {
        property = std::make_unique<MediaElement>();
        property->name.SetText(name);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return ForEachAttribute(attributes, [&](std::wstring_view attributeName, std::wstring_view value) {
        return IsDeclaration(attributeName) ? S_OK : property->AddAttribute(attributeName, value);
    });
}

HRESULT DidlReader::endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int)
{
    HRESULT hr = S_OK;
    // The depth still counts the element that is ending, so a property closes at 3 and an object
    // at 2, one more than at their start tags.
    if (depth == 3)
        hr = EndProperty();
    else if (depth == 2)
        hr = EndObject();
    --depth;
    return hr;
}

HRESULT DidlReader::EndProperty()
{
    try {
        if (inClass) {
            inClass = false;
            current->upnpClass.SetText(text);
            return S_OK;
        }
        property->value.SetText(text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return current->AddElement(std::move(property));
}

HRESULT DidlReader::EndObject()
{
    if (sink) {
        // A refused object is lost, but the document goes on.
        sink->Take(std::move(owned));
        owned.reset();
        // The object now belongs to the sink, so the reader must not keep a pointer to it.
        current = nullptr;
    }
    return S_OK;
}

HRESULT DidlReader::characters(const wchar_t* chars, int length)
{
    // Drops the whitespace between objects and the text of elements nested in a property:
    // a<b>x</b>c inside a property gives "ac".
    if (depth != 3)
        return S_OK;
    try {
        // A parser may deliver one text in several pieces, so each is appended; StartProperty
        // empties the buffer.
        text.append(View(chars, length));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

