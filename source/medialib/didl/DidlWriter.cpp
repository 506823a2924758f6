/*
 * Turns media objects into SAX events and, for a whole document, into wide text. WriteObject sends
 * the start tag, the properties, the class and the end tag to the handler it is given.
 * WriteDocument supplies an XML writer over a memory stream as that handler, adds the root around
 * the object and decodes the bytes afterwards. Attribute lists and SAX calls borrow the texts, so
 * the object must not change during a write. The first failure ends the write, and events already
 * sent are not taken back.
 */
#include "medialib/didl/DidlWriter.h"

#include "medialib/didl/DescElement.h"
#include "medialib/didl/DidlAttributeList.h"
#include "medialib/didl/DidlFixedAttribute.h"
#include "medialib/didl/NamespaceDeclarations.h"
#include "medialib/didl/QualifiedName.h"
#include "medialib/didl/WellKnownIds.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"
#include "platform/xml/XmlWriter.h"

#include <deque>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr std::wstring_view kPrivatePrefix = L"upnp:lmr";
constexpr std::wstring_view kDidlLite = L"DIDL-Lite";

int Length(std::wstring_view text)
{
    return static_cast<int>(text.size());
}

// Names travel as pointer and length, so views without a terminating null will do. The local name
// is a part of the qualified name and shares its storage.
HRESULT StartElement(ISAXContentHandler* handler, std::wstring_view uri, std::wstring_view qualifiedName,
                     ISAXAttributes* attributes)
{
    const std::wstring_view localName = SplitQualifiedName(qualifiedName).localName;
    return handler->startElement(uri.data(), Length(uri), localName.data(), Length(localName), qualifiedName.data(),
                                 Length(qualifiedName), attributes);
}

HRESULT EndElement(ISAXContentHandler* handler, std::wstring_view uri, std::wstring_view qualifiedName)
{
    const std::wstring_view localName = SplitQualifiedName(qualifiedName).localName;
    return handler->endElement(uri.data(), Length(uri), localName.data(), Length(localName), qualifiedName.data(),
                               Length(qualifiedName));
}

HRESULT Characters(ISAXContentHandler* handler, std::wstring_view text)
{
    return handler->characters(text.data(), Length(text));
}

// The attribute list is the caller's, emptied here and reused for every element.
HRESULT WriteElementWith(const MediaElement& element, ISAXContentHandler* handler, DidlAttributeList* attributes)
{
    // The list still points at the attributes of the element written before, which must not appear
    // on this one.
    attributes->Clear();
    HRESULT hr = S_OK;
    for (const auto& attribute : element.attributes) {
        if (FAILED(hr = attributes->Add(attribute.get())))
            return hr;
    }
    const std::wstring_view name = element.name.GetText();
    if (FAILED(hr = StartElement(handler, element.namespaceUri.GetText(), name, attributes)))
        return hr;
    const std::wstring_view value = element.value.GetText();
    // Sent as characters, the markup of a "desc" would come out escaped, "<b/>" as text instead of
    // an element. LoadXml replays it as events, and markup that is not well-formed fails the whole
    // write.
    hr = name == L"desc" ? DescElement::LoadXml(handler, value) : Characters(handler, value);
    if (FAILED(hr))
        return hr;
    return EndElement(handler, element.namespaceUri.GetText(), name);
}

HRESULT WriteClass(const MediaObject& object, ISAXContentHandler* handler, DidlAttributeList* none)
{
    // The list is shared with the property elements, so it is emptied to give the class no
    // attributes.
    none->Clear();
    constexpr std::wstring_view name = L"upnp:class";
    HRESULT hr = StartElement(handler, kUpnpNamespace, name, none);
    if (SUCCEEDED(hr))
        hr = Characters(handler, object.upnpClass.GetText());
    if (SUCCEEDED(hr))
        hr = EndElement(handler, kUpnpNamespace, name);
    return hr;
}

// Reads a stream from its start, taking the size from Stat to get the buffer in one allocation.
HRESULT ReadAll(IStream* stream, std::string* bytes)
{
    STATSTG statistics{};
    HRESULT hr = stream->Stat(&statistics, 0);
    if (FAILED(hr))
        return hr;
    LARGE_INTEGER start{};
    // Writing left the position behind the last byte, so a read without this seek would find
    // nothing.
    if (FAILED(hr = stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return hr;
    try {
        bytes->resize(static_cast<size_t>(statistics.cbSize.QuadPart));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ULONG read = 0;
    if (FAILED(hr = stream->Read(bytes->data(), static_cast<ULONG>(bytes->size()), &read)))
        return hr;
    // Read may deliver fewer bytes than asked for; the unused tail of zeros is cut off.
    bytes->resize(read);
    return S_OK;
}

}

HRESULT DidlWriter::WriteElement(const MediaElement& element, ISAXContentHandler* handler)
{
    // Makes a list for this one element; WriteObject instead shares one list among all its
    // properties.
    ComPtr<DidlAttributeList> attributes = MakeComObject<DidlAttributeList>();
    if (!attributes)
        return E_OUTOFMEMORY;
    return WriteElementWith(element, handler, attributes.Get());
}

HRESULT DidlWriter::WriteObject(const MediaObject& object, bool includePrivate, ISAXContentHandler* handler,
                                ContainerAttributes admitted)
{
    ComPtr<DidlAttributeList> attributes = MakeComObject<DidlAttributeList>();
    // A second list serves the properties and the class, so clearing it between elements leaves
    // the object's own attributes alone.
    ComPtr<DidlAttributeList> elementAttributes = MakeComObject<DidlAttributeList>();
    if (!attributes || !elementAttributes)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    // Growing the deque, formatting a number and the first GetText of an unset IdString can all
    // allocate; the handler below turns such a failure into a result code.
    try {
        // The fixed attributes borrow the object's texts; a deque never moves them.
        std::deque<DidlFixedAttribute> fixed;
        fixed.emplace_back(L"id", object.objectId.text);
        if (object.refId.id != -1)
            fixed.emplace_back(L"refID", object.refId.GetText());
        fixed.emplace_back(L"parentID", object.parentId.text);
        fixed.emplace_back(L"restricted", object.IsRestricted() ? L"1" : L"0");
        if (object.IsContainer()) {
            if (admitted.childCount) {
                // A marked container whose count is 0 is written with childCount 1, so that it
                // does not look empty. Any other count is written as it is.
                DWORD count = object.GetChildCount();
                if (count == 0 && (object.flags & kObjectHasChildrenMarker) != 0)
                    count = 1;
                fixed.emplace_back(L"childCount", count);
            }
            if (admitted.searchable)
                fixed.emplace_back(L"searchable", object.IsSearchable() ? L"1" : L"0");
        }
        // The loop variable must be a reference, because the list keeps its address. The computed
        // attributes come first, then the ones stored with the object.
        for (const auto& attribute : fixed) {
            if (FAILED(hr = attributes->Add(&attribute)))
                return hr;
        }
        for (const auto& attribute : object.attributes) {
            if (FAILED(hr = attributes->Add(attribute.get())))
                return hr;
        }
        const std::wstring_view objectName = object.IsContainer() ? L"container" : L"item";
        if (FAILED(hr = StartElement(handler, kDidlLiteNamespace, objectName, attributes.Get())))
            return hr;
        bool classWritten = false;
        for (const auto& element : object.elements) {
            // Skipped properties do not count as written. With private ones left out, the elements
            // "upnp:lmrX", "dc:title", "res" come out as "dc:title", "upnp:class", "res".
            if (!includePrivate && element->name.GetText().starts_with(kPrivatePrefix))
                continue;
            if (FAILED(hr = WriteElementWith(*element, handler, elementAttributes.Get())))
                return hr;
            if (!classWritten) {
                if (FAILED(hr = WriteClass(object, handler, elementAttributes.Get())))
                    return hr;
                classWritten = true;
            }
        }
        // DIDL-Lite requires the class even when no property was written.
        if (!classWritten && FAILED(hr = WriteClass(object, handler, elementAttributes.Get())))
            return hr;
        return EndElement(handler, kDidlLiteNamespace, objectName);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DidlWriter::WriteDocument(const MediaObject& object, bool includePrivate, std::wstring* text)
{
    // The stream grows in global memory, and TRUE makes it free that memory when the last
    // reference goes. The caller's text is assigned only at the end, so a failed write leaves it
    // as it was.
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return E_FAIL;
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> handler;
    HRESULT hr = CreateUtf8Writer(stream.Get(), writer, handler);
    if (FAILED(hr))
        return hr;
    ComPtr<NamespaceDeclarations> declarations = MakeComObject<NamespaceDeclarations>();
    if (!declarations)
        return E_OUTOFMEMORY;
    // The declarations are passed to the root as its attribute list. Their prefixes cover the
    // "upnp:" and "dc:" names in the object below.
    if (FAILED(hr = declarations->Add(L"upnp", kUpnpNamespace)) || FAILED(hr = declarations->Add(L"dc", kDcNamespace))
        || FAILED(hr = declarations->Add(L"didl-lite", kDidlLiteNamespace)))
        return hr;
    // The chain stops at the first failure. The document is ended before the stream is read, so
    // that the writer has finished its output by then.
    if (FAILED(hr = handler->startDocument())
        || FAILED(hr = StartElement(handler.Get(), kDidlLiteNamespace, kDidlLite, declarations.Get()))
        || FAILED(hr = WriteObject(object, includePrivate, handler.Get()))
        || FAILED(hr = EndElement(handler.Get(), kDidlLiteNamespace, kDidlLite)) || FAILED(hr = handler->endDocument()))
        return hr;
    // The bytes are UTF-8 because CreateUtf8Writer sets that encoding; a change there must be
    // matched in the conversion below.
    std::string bytes;
    if (FAILED(hr = ReadAll(stream.Get(), &bytes)))
        return hr;
    try {
        *text = Utf8ToWide(bytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT DidlWriter::CreateUtf8Writer(IUnknown* output, ComPtr<IMXWriter>& writer, ComPtr<ISAXContentHandler>& handler)
{
    // Any writer the caller's pointer held before is released first.
    HRESULT hr = CreateMxXmlWriter(writer.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    IMXWriter* mx = writer.Get();
    // Output escaping stays on, so that "&" or "<" in a title is written as an entity and the
    // document remains well-formed.
    if (FAILED(hr = mx->put_disableOutputEscaping(VARIANT_FALSE))
        || FAILED(hr = mx->put_omitXMLDeclaration(VARIANT_TRUE)) || FAILED(hr = mx->put_version(L"1.0"))
        || FAILED(hr = mx->put_byteOrderMark(VARIANT_FALSE)) || FAILED(hr = mx->put_indent(VARIANT_FALSE))
        || FAILED(hr = mx->put_standalone(VARIANT_TRUE)) || FAILED(hr = mx->put_encoding(L"UTF-8"))
        || FAILED(hr = mx->put_output(Variant(output))))
        return hr;
    // Both pointers lead to the same writer: the options go through one, the events through the
    // other.
    return writer.As(&handler);
}
