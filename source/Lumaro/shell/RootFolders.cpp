/*
 * Adds a folder to an XML list by loading the file into a DOM, replaying the tree as SAX events
 * into an indenting writer, and renaming the result over the original. The DOM itself is never
 * modified: the new element is slipped into the event stream just before the document element
 * closes. Add drives the steps in order, LoadRoots, RootAttributes, SaveRoots and then the rename,
 * and a failure in one of them stops the rest. The whole file is rewritten on each call.
 */
#include "Lumaro/shell/RootFolders.h"

#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "platform/xml/SaxAttributes.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlSax.h"
#include "platform/xml/XmlWriter.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {

// Namespace and local name are passed empty, so the tag is identified by its qualified name alone.
// The length goes along with the pointer, so the view need not end in a null.
HRESULT WriteStartTag(ISAXContentHandler* writer, std::wstring_view name, SaxAttributes* attributes)
{
    return writer->startElement(L"", 0, L"", 0, name.data(), static_cast<int>(name.size()), attributes);
}

HRESULT WriteEndTag(ISAXContentHandler* writer, std::wstring_view name)
{
    return writer->endElement(L"", 0, L"", 0, name.data(), static_cast<int>(name.size()));
}

HRESULT WriteCharacters(ISAXContentHandler* writer, const Bstr& text)
{
    return writer->characters(text.Get(), static_cast<int>(text.Length()));
}

HRESULT WriteNode(ISAXContentHandler* writer, IXMLDOMNode* node);

// The element with its attributes and its element and text children, then a "root"
// child of the appended attributes when there are some.
HRESULT WriteElement(ISAXContentHandler* writer, IXMLDOMNode* element, SaxAttributes* appended)
{
    Bstr name;
    HRESULT hr = element->get_nodeName(name.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    const ComPtr<SaxAttributes> attributes = MakeComObject<SaxAttributes>();
    if (!attributes)
        return E_OUTOFMEMORY;
    ComPtr<IXMLDOMNamedNodeMap> map;
    // Nodes without an attribute map are written with an empty attribute list, but an attribute
    // that cannot be read fails the whole save instead of being dropped.
    if (element->get_attributes(map.GetAddressOf()) == S_OK) {
        LONG count = 0;
        map->get_length(&count);
        for (LONG index = 0; index < count; ++index) {
            ComPtr<IXMLDOMNode> attribute;
            Bstr attributeName;
            Bstr value;
            if (map->get_item(index, attribute.GetAddressOf()) != S_OK
                || FAILED(attribute->get_nodeName(attributeName.ReleaseAndGetAddressOf()))
                || FAILED(attribute->get_text(value.ReleaseAndGetAddressOf())))
                return E_FAIL;
            SaxAttributes::Entry& entry = attributes->Add();
            entry.qName = std::wstring(attributeName.Get(), attributeName.Length());
            entry.value = std::wstring(value.Get(), value.Length());
        }
    }
    // This view points into the name string, which must stay alive until the end tag is written.
    const std::wstring_view qName(name.Get(), name.Length());
    hr = WriteStartTag(writer, qName, attributes.Get());
    ComPtr<IXMLDOMNode> child;
    if (SUCCEEDED(hr))
        hr = element->get_firstChild(child.GetAddressOf());
    // An element without children gives a null child and a success code, so the loop is skipped.
    // After a failure no sibling is fetched, the child becomes null and the error in hr is what
    // the function returns.
    while (SUCCEEDED(hr) && child) {
        hr = WriteNode(writer, child.Get());
        ComPtr<IXMLDOMNode> next;
        if (SUCCEEDED(hr))
            hr = child->get_nextSibling(next.GetAddressOf());
        child = next;
    }
    // Only SaveRoots passes appended attributes. WriteNode passes null for nested elements, so one
    // new "root" is written, after the existing children.
    if (SUCCEEDED(hr) && appended != nullptr)
        hr = WriteStartTag(writer, L"root", appended);
    if (SUCCEEDED(hr) && appended != nullptr)
        hr = WriteEndTag(writer, L"root");
    return SUCCEEDED(hr) ? WriteEndTag(writer, qName) : hr;
}

HRESULT WriteNode(ISAXContentHandler* writer, IXMLDOMNode* node)
{
    DOMNodeType type = NODE_INVALID;
    HRESULT hr = node->get_nodeType(&type);
    if (FAILED(hr))
        return hr;
    if (type == NODE_ELEMENT)
        return WriteElement(writer, node, nullptr);
    if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
        Bstr text;
        hr = node->get_text(text.ReleaseAndGetAddressOf());
        return SUCCEEDED(hr) ? WriteCharacters(writer, text) : hr;
    }
    // Comments and processing instructions are not kept.
    return S_OK;
}

HRESULT LoadRoots(const std::wstring& filePath, ComPtr<IXMLDOMDocument2>& document, ComPtr<IXMLDOMElement>& roots)
{
    HRESULT hr = CreateDomDocument(document.GetAddressOf());
    if (FAILED(hr))
        return hr;
    // Loading must be synchronous, because the result and the document element are read right
    // after the call.
    document->put_async(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->load(Variant(filePath), &loaded) != S_OK || loaded == VARIANT_FALSE
        || document->get_documentElement(roots.GetAddressOf()) != S_OK) {
        // Drops whatever the failed attempt may have left before the empty document supplies the
        // element.
        roots.Reset();
        hr = document->loadXML(L"<roots/>", &loaded);
        if (SUCCEEDED(hr))
            hr = document->get_documentElement(roots.GetAddressOf());
    }
    if (SUCCEEDED(hr))
        hr = document->setProperty(L"SelectionLanguage", Variant(L"XPath"));
    // A success code can come with no element, which is turned into an error so that callers may
    // use roots unchecked.
    return SUCCEEDED(hr) && !roots ? E_FAIL : hr;
}

// The new "root" element's attributes for the folder.
ComPtr<SaxAttributes> RootAttributes(const std::wstring& folder)
{
    ComPtr<SaxAttributes> attributes = MakeComObject<SaxAttributes>();
    if (!attributes)
        return attributes;
    std::wstring trimmed = folder;
    // Trailing slashes are cut for the name only: "/media/films/" becomes "/media/films" and then
    // "films", while id and path keep the folder as given. The size check leaves "/" alone, whose
    // name comes out empty. Without a slash, npos + 1 wraps to 0 and the whole string is the name.
    while (trimmed.size() > 1 && trimmed.ends_with(L'/'))
        trimmed.pop_back();
    const std::wstring name = trimmed.substr(trimmed.find_last_of(L'/') + 1);
    attributes->Assign({{L"name", name}, {L"device", L""}, {L"id", folder}, {L"path", folder}});
    return attributes;
}

HRESULT SaveRoots(const std::wstring& path, IXMLDOMElement* roots, SaxAttributes* added)
{
    ComPtr<IStream> file;
    // STGM_CREATE replaces a temporary file left over from an earlier run.
    HRESULT hr = SHCreateStreamOnFile(path.c_str(), STGM_WRITE | STGM_CREATE, file.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> handler;
    hr = CreateMxXmlWriter(writer.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = writer->put_encoding(L"UTF-8");
    if (SUCCEEDED(hr))
        hr = writer->put_byteOrderMark(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = writer->put_indent(VARIANT_TRUE);
    if (SUCCEEDED(hr))
        hr = writer->put_output(Variant(static_cast<IUnknown*>(file.Get())));
    // The handler is another interface of the same writer, so the events sent to it come out in
    // the stream set above.
    if (SUCCEEDED(hr))
        hr = writer->QueryInterface(ISAXContentHandler::Iid, reinterpret_cast<void**>(handler.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = handler->startDocument();
    if (SUCCEEDED(hr))
        hr = WriteElement(handler.Get(), roots, added);
    if (SUCCEEDED(hr))
        hr = handler->endDocument();
    // A failed commit counts as a failed save, which keeps Add from renaming the file. The local
    // references to stream and writer are released on return, before that rename.
    if (SUCCEEDED(hr))
        hr = file->Commit(0);
    return hr;
}

}

namespace RootFolders {

HRESULT Add(const std::wstring& filePath, const std::wstring& folder)
{
    ComPtr<IXMLDOMDocument2> document;
    ComPtr<IXMLDOMElement> roots;
    HRESULT hr = LoadRoots(filePath, document, roots);
    if (FAILED(hr))
        return hr;
    const ComPtr<SaxAttributes> root = RootAttributes(folder);
    if (!root)
        return E_OUTOFMEMORY;
    // The temporary name differs only by its suffix, so both files lie in the same folder and the
    // rename can replace the old one in a single step.
    const std::wstring temporary = filePath + L".new";
    hr = SaveRoots(temporary, roots.Get(), root.Get());
    const std::string from = WideToUtf8(temporary);
    if (SUCCEEDED(hr) && std::rename(from.c_str(), WideToUtf8(filePath).c_str()) != 0)
        hr = HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
    // Covers a failed save as well as a failed rename. The result of the removal is ignored, since
    // the file may not exist, and hr keeps the first error.
    if (FAILED(hr))
        std::remove(from.c_str());
    return hr;
}

}
