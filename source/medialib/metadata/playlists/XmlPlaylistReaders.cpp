/*
 * Loads an XML playlist from a stream into a DOM document and adds one sink entry for each element
 * that a fixed path selects. The three readers differ only in that path and in where title and
 * location are found; ForEachSelected does the rewinding, loading and iterating for them and calls
 * back with each node. Its result says whether the document loaded, not whether anything was
 * selected, and the readers turn it into 1 or 0.
 */
#include "medialib/metadata/playlists/XmlPlaylistReaders.h"

#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "medialib/metadata/playlists/PlaylistText.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/Variant.h"

namespace {

// Calls `visit` with each node that the path selects.
template <class Visit>
bool ForEachSelected(IStream* stream, const wchar_t* path, Visit visit)
{
    ComPtr<IXMLDOMDocument2> document;
    // The load starts at the stream's current position, so the rewind has to come first.
    if (!RewindStream(stream) || !LoadPlaylistDocument(stream, document))
        return false;
    ComPtr<IXMLDOMNodeList> nodes;
    // A document in which nothing can be selected still counts as loaded, so the reader reports
    // success with no entries.
    if (document->selectNodes(path, nodes.GetAddressOf()) != S_OK)
        return true;
    ComPtr<IXMLDOMNode> node;
    // At the end of the list nextNode returns S_FALSE, which is a success code, so the test is for
    // S_OK. The node is released on the next turn, so `visit` may use the pointer only during its
    // call.
    while (nodes->nextNode(node.ReleaseAndGetAddressOf()) == S_OK)
        visit(node.Get());
    return true;
}

} // namespace

bool LoadPlaylistDocument(IStream* stream, ComPtr<IXMLDOMDocument2>& document)
{
    if (FAILED(CreateDomDocument(document.ReleaseAndGetAddressOf())))
        return false;
    // Makes the load synchronous, so that `loaded` is final when the call returns.
    document->put_async(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A parse error shows up as S_FALSE with `loaded` false rather than as a failure code, so both
    // results are checked.
    return document->load(Variant(static_cast<IUnknown*>(stream)), &loaded) == S_OK && loaded == VARIANT_TRUE;
}

// Walks all attributes because XML names are case-sensitive and a direct lookup would miss another
// spelling, such as "playstring" for "Playstring". `value` is not cleared here, so callers pass an
// empty string.
void XmlGetAttribute(IXMLDOMNode* element, std::wstring_view name, std::wstring& value)
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    // Nodes that cannot have attributes, such as text nodes, give S_FALSE and no map.
    if (element->get_attributes(attributes.GetAddressOf()) != S_OK)
        return;
    ComPtr<IXMLDOMNode> attribute;
    while (attributes->nextNode(attribute.ReleaseAndGetAddressOf()) == S_OK) {
        Bstr attributeName;
        if (SUCCEEDED(attribute->get_nodeName(&attributeName)) && EqualsIgnoringAsciiCase(attributeName.view(), name)) {
            value = XmlNodeText(attribute.Get());
            return;
        }
    }
}

std::wstring XmlNodeText(IXMLDOMNode* node)
{
    Bstr text;
    if (FAILED(node->get_text(&text)))
        return {};
    return std::wstring(text.view());
}

int PlaylistFormats::ReadB4s(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink)
{
    const bool loaded = ForEachSelected(stream, L"/WinampXML/entry", [&](IXMLDOMNode* entry) {
        std::wstring path;
        XmlGetAttribute(entry, L"Playstring", path);
        std::wstring title;
        ComPtr<IXMLDOMNode> name;
        // The name is a child element of the entry, not an attribute. Without it the title stays
        // empty and the entry is still added.
        if (entry->selectSingleNode(L"./Name", name.GetAddressOf()) == S_OK)
            title = XmlNodeText(name.Get());
        AddPlaylistEntry(sink, folder, title, path);
    });
    return loaded ? 1 : 0;
}

int PlaylistFormats::ReadWpl(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink)
{
    const bool loaded = ForEachSelected(stream, L"/smil/body/seq/media", [&](IXMLDOMNode* media) {
        std::wstring path;
        XmlGetAttribute(media, L"src", path);
        // Only the location is taken from a WPL item; the title passed on is empty.
        AddPlaylistEntry(sink, folder, {}, path);
    });
    return loaded ? 1 : 0;
}

int PlaylistFormats::ReadLst(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink)
{
    const bool loaded = ForEachSelected(stream, L"/playlist/item", [&](IXMLDOMNode* item) {
        std::wstring title;
        std::wstring path;
        XmlGetAttribute(item, L"name", title);
        XmlGetAttribute(item, L"path", path);
        AddPlaylistEntry(sink, folder, title, path);
    });
    return loaded ? 1 : 0;
}
