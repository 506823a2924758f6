/*
 * Builds media objects from SAX events, steered by the number of open elements. startElement and
 * endElement dispatch on that depth to the object and property steps, and characters gathers the
 * property's text between them. A property is held apart until its end tag, when it gets its text
 * and moves into the current object. A failing result is returned to the parser.
 */
#include "medialib/didl/DidlReader.h"

#include "medialib/didl/DidlValueText.h"
#include "medialib/didl/SaxText.h"

#include <new>

namespace {

bool IsDeclaration(std::wstring_view name)
{
    return name.starts_with(L"xmlns:");
}

}

HRESULT DidlReader::startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t* qName, int qNameLength,
                                 ISAXAttributes* attributes)
{
    const std::wstring_view name = SaxText(qName, qNameLength);
    HRESULT hr = S_OK;
    // The depth is read before it is raised: 0 expects the root, 1 an object, 2 a property. Deeper
    // elements are accepted and only counted, so that their end tags match up.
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
    // With a sink each object starts afresh; otherwise current already points at the borrowed
    // object, which keeps what earlier elements gave it.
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
    // Known names become fields and the rest are kept as attributes. On an item, "searchable" and
    // "childCount" fall through to the kept ones, because their tests require a container.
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
    // The class has its own field and makes no MediaElement; WriteClass in the writer sends it
    // separately, so an element as well would write it twice.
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
    // Here the depth still includes the closing element, so 3 ends a property and 2 an object, one
    // more than at the matching start.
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
        current = nullptr;
    }
    return S_OK;
}

HRESULT DidlReader::characters(const wchar_t* chars, int length)
{
    // Text directly inside a property counts; blanks between elements and text of nested elements
    // do not. A SAX parser may deliver one text in several pieces, hence the append.
    if (depth != 3)
        return S_OK;
    try {
        text.append(SaxText(chars, length));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
