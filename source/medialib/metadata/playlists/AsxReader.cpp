/*
 * Turns an ASX playlist into sink entries. The whole stream is read, its loose XML is repaired in
 * memory, and the result is loaded as a DOM whose top-level elements are visited once in document
 * order. The base and title met on the way are kept in a context that later entries fall back on,
 * whether they stand alone or inside a repeat.
 */
#include "medialib/metadata/playlists/AsxReader.h"

#include <string>
#include <vector>

#include "common/TextEncoders.h"
#include "common/UpnpValue.h"
#include "medialib/metadata/playlists/DecodeXmlEntities.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "medialib/metadata/playlists/PlaylistText.h"
#include "medialib/metadata/playlists/XmlPlaylistReaders.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/MemoryStream.h"
#include "platform/xml/XmlErrors.h"

namespace {

// What the top level has set so far; an entry uses base and title only where it has none of its
// own.
struct AsxContext {
    PlaylistEntrySink& sink;
    std::wstring base;
    std::wstring title;
};

// The stream's bytes; false when it cannot be read or holds more than the XML layer
// would load anyway.
bool ReadAll(IStream* stream, std::string& text)
{
    char buffer[64 * 1024];
    for (;;) {
        ULONG read = 0;
        if (FAILED(stream->Read(buffer, sizeof buffer, &read)))
            return false;
        if (read == 0)
            return true;
        // Checked before appending, so the text never grows past the cap; a stream of exactly the
        // cap is still accepted.
        if (text.size() + read > XmlDefaultSizeCap)
            return false;
        text.append(buffer, read);
    }
}

std::wstring NodeName(IXMLDOMNode* node)
{
    Bstr name;
    if (FAILED(node->get_nodeName(&name)))
        return {};
    return std::wstring(name.view());
}

// Visits the element children in order, passing over text and comments, until visit returns false.
// An element whose name cannot be read is visited with an empty name.
template <class Visit>
void ForEachChild(IXMLDOMNode* parent, Visit visit)
{
    ComPtr<IXMLDOMNode> child;
    HRESULT result = parent->get_firstChild(child.GetAddressOf());
    while (result == S_OK) {
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT) {
            if (!visit(child.Get(), NodeName(child.Get())))
                return;
        }
        ComPtr<IXMLDOMNode> next;
        result = child->get_nextSibling(next.GetAddressOf());
        child = std::move(next);
    }
}

bool IsWindowsMediaUrl(const std::wstring& url)
{
    std::wstring extension;
    GetUrlExtension(url, extension);
    return EqualsIgnoringAsciiCase(extension, L".wmv") || EqualsIgnoringAsciiCase(extension, L".wma")
        || EqualsIgnoringAsciiCase(extension, L".asf");
}

// Gathers the entry's children first and builds the URL afterwards, so a BASE or TITLE that
// follows the REF still counts.
void ReadRef(IXMLDOMNode* entry, const AsxContext& context)
{
    std::wstring base;
    std::wstring title;
    std::wstring href;
    ForEachChild(entry, [&](IXMLDOMNode* child, const std::wstring& name) {
        // A later BASE or TITLE replaces an earlier one, while REF keeps the first non-empty HREF.
        if (EqualsIgnoringAsciiCase(name, L"BASE"))
            XmlGetAttribute(child, L"HREF", base);
        else if (EqualsIgnoringAsciiCase(name, L"TITLE"))
            title = XmlNodeText(child);
        else if (EqualsIgnoringAsciiCase(name, L"REF") && href.empty())
            XmlGetAttribute(child, L"HREF", href);
        return true;
    });
    if (href.empty())
        return;
    // Plain joining with no separator added: base "media/" and HREF "a.wmv" give "media/a.wmv".
    // The entry's own base replaces the playlist's and is not combined with it.
    const std::wstring url = (base.empty() ? context.base : base) + href;
    if (!IsWindowsMediaUrl(url))
        return;
    // The title falls back from the entry to the playlist and last to the file name in the URL.
    if (title.empty())
        title = context.title;
    if (title.empty())
        SplitPathTail(url, title);
    context.sink.AddEntry(title, url);
}

// Reads the repeat's entries COUNT times (a missing or 0 count is once, a negative
// one never), bounded in the entries read.
void ReadRepeat(IXMLDOMNode* repeat, const AsxContext& context)
{
    std::wstring countText;
    XmlGetAttribute(repeat, L"COUNT", countText);
    LONG count = UpnpValue::ParseLong(countText);
    if (count == 0)
        count = 1;
    // Collected once, so that each round replays the same list without walking the DOM again.
    std::vector<ComPtr<IXMLDOMNode>> entries;
    ForEachChild(repeat, [&](IXMLDOMNode* child, const std::wstring& name) {
        if (EqualsIgnoringAsciiCase(name, L"ENTRY"))
            entries.emplace_back(child);
        return true;
    });
    std::size_t read = 0;
    for (LONG round = 0; round < count && !entries.empty(); ++round) {
        for (const ComPtr<IXMLDOMNode>& entry : entries) {
            // Counts entries tried over all rounds, including those that add nothing. With 3
            // entries and a COUNT of 5000, reading stops after 10000 of the 15000.
            if (read++ == AsxReader::kMaxRepeatedEntries)
                return;
            ReadRef(entry.Get(), context);
        }
    }
}

} // namespace

int AsxReader::Read(IStream* stream, PlaylistEntrySink& sink, bool utf8)
{
    std::string text;
    if (!RewindStream(stream) || !ReadAll(stream, text))
        return 0;
    // Must come before loading: a bare "&" in a URL is not well-formed XML and would make the
    // whole playlist fail.
    const std::string decodedText = DecodeXmlEntities(text, utf8);
    text.clear();
    ComPtr<IStream> decoded;
    if (FAILED(MemoryStream::Create(std::vector<BYTE>(decodedText.begin(), decodedText.end()), decoded.GetAddressOf())))
        return 0;
    ComPtr<IXMLDOMDocument2> document;
    if (!LoadPlaylistDocument(decoded.Get(), document))
        return 0;
    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(root.GetAddressOf()) != S_OK
        || !EqualsIgnoringAsciiCase(NodeName(root.Get()), L"ASX"))
        return 1;

    // Filled while the children are visited, so a BASE or TITLE affects only the entries after it.
    AsxContext context{sink, {}, {}};
    bool repeated = false;
    ForEachChild(root.Get(), [&](IXMLDOMNode* child, const std::wstring& name) {
        if (EqualsIgnoringAsciiCase(name, L"BASE")) {
            XmlGetAttribute(child, L"HREF", context.base);
        } else if (EqualsIgnoringAsciiCase(name, L"TITLE")) {
            context.title = XmlNodeText(child);
        } else if (EqualsIgnoringAsciiCase(name, L"ENTRY")) {
            ReadRef(child, context);
        } else if (EqualsIgnoringAsciiCase(name, L"REPEAT") && !repeated) {
            // Set before reading, so a second REPEAT is ignored even when the first held no
            // entries.
            repeated = true;
            ReadRepeat(child, context);
        }
        return true;
    });
    return 1;
}
