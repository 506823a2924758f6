// Throughput of the XML layer on the media server's hot path: a Browse answer of 10,000
// DIDL-Lite items parsed through the SAX reader and written through the XML writer.
#include "platform/com/ComObject.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"
#include "platform/xml/SaxAttributes.h"
#include "platform/xml/SaxContentHandler.h"
#include "platform/xml/XmlWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int ItemCount = 10000;

struct Item {
    std::wstring id;
    std::wstring title;
    std::wstring artist;
    std::wstring album;
    std::wstring url;
};

std::vector<Item> MakeItems()
{
    std::vector<Item> items;
    for (int i = 0; i < ItemCount; ++i) {
        std::wstring n = std::to_wstring(i);
        // The title and the URL hold characters that XML must escape, and the accented letters
        // take two bytes each in UTF-8, so the escaping and encoding paths are exercised. Artists
        // and albums repeat: item 400 gets Artist 12 (400 % 97) and Album 69 (400 % 331).
        items.push_back(Item{n, L"Track " + n + L" & Friends <Live> \u00E9t\u00E9",
                             L"Artist " + std::to_wstring(i % 97), L"Album " + std::to_wstring(i % 331),
                             L"http://192.168.1.2:61210/media/" + n + L".mp3?x=1&y=2"});
    }
    return items;
}

const std::vector<Item>& Items()
{
    // Built on the first call and then shared by reference, so all documents are written from the
    // same items.
    static const std::vector<Item> items = MakeItems();
    return items;
}

// Takes the writer's output and accepts each block whole. The bytes are stored only when keep is
// set; otherwise they are just counted, which keeps the cost of storing them out of the write
// timing.
class CountingStream final : public ComObject<ISequentialStream> {
public:
    std::size_t bytes = 0;
    std::string kept;
    bool keep = false;

    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override
    {
        bytes += size;
        if (keep)
            kept.append(static_cast<const char*>(buffer), size);
        *written = size;
        return S_OK;
    }
};

// Sends one complete text element as three SAX events. The name serves as both local and qualified
// name, with an empty namespace. Lengths travel with the pointers, so the views need no
// terminating null, and the text goes in raw because escaping is left to the writer.
void Element(ISAXContentHandler* handler, ISAXAttributes* attributes, std::wstring_view name, std::wstring_view text)
{
    handler->startElement(L"", 0, name.data(), static_cast<int>(name.size()), name.data(),
                          static_cast<int>(name.size()), attributes);
    handler->characters(text.data(), static_cast<int>(text.size()));
    handler->endElement(L"", 0, name.data(), static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()));
}

// Writes the document with the settings of the DIDL-Lite writer (UTF-16, no declaration)
// or of the SOAP writer (UTF-8 with declaration).
void WriteDocument(ISequentialStream* output, bool utf16)
{
    ComPtr<IMXWriter> writer;
    CreateMxXmlWriter(&writer);
    // The settings go in before startDocument, since the declaration and the encoding affect the
    // very first output.
    writer->put_byteOrderMark(VARIANT_FALSE);
    writer->put_omitXMLDeclaration(utf16 ? VARIANT_TRUE : VARIANT_FALSE);
    writer->put_standalone(VARIANT_TRUE);
    writer->put_encoding(utf16 ? L"UTF-16" : L"UTF-8");
    writer->put_output(Variant(static_cast<IUnknown*>(output)));
    ComPtr<ISAXContentHandler> handler;
    // The same writer object seen through its second interface: IMXWriter takes the settings,
    // ISAXContentHandler takes the events.
    writer.As(&handler);
    ComPtr<SaxAttributes> attributes = MakeComObject<SaxAttributes>();
    // Stays empty throughout and is shared by the elements without attributes, while the other
    // list is refilled before each start tag that uses it.
    ComPtr<SaxAttributes> none = MakeComObject<SaxAttributes>();

    handler->startDocument();
    // The namespace declarations are passed as ordinary attributes, as no prefix-mapping events
    // are sent. The numbers in the calls below are name lengths, 9 for DIDL-Lite and 4 for item,
    // and must change with the names.
    attributes->Assign({{L"xmlns", L"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"},
                        {L"xmlns:upnp", L"urn:schemas-upnp-org:metadata-1-0/upnp/"},
                        {L"xmlns:dc", L"http://purl.org/dc/elements/1.1/"}});
    handler->startElement(L"", 0, L"DIDL-Lite", 9, L"DIDL-Lite", 9, attributes.Get());
    for (const Item& item : Items()) {
        attributes->Assign({{L"id", item.id}, {L"parentID", L"7"}, {L"restricted", L"1"}});
        handler->startElement(L"", 0, L"item", 4, L"item", 4, attributes.Get());
        Element(handler.Get(), none.Get(), L"dc:title", item.title);
        Element(handler.Get(), none.Get(), L"upnp:class", L"object.item.audioItem.musicTrack");
        Element(handler.Get(), none.Get(), L"upnp:artist", item.artist);
        Element(handler.Get(), none.Get(), L"upnp:album", item.album);
        // Overwrites the item's own attributes, which is fine because its start tag is already
        // out; the next round assigns them afresh.
        attributes->Assign(
            {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}, {L"size", L"4194304"}, {L"duration", L"0:03:25.000"}});
        Element(handler.Get(), attributes.Get(), L"res", item.url);
        handler->endElement(L"", 0, L"item", 4, L"item", 4);
    }
    handler->endElement(L"", 0, L"DIDL-Lite", 9, L"DIDL-Lite", 9);
    handler->endDocument();
}

// The parse input is the writer's own UTF-8 output, made once with keep set. A change to
// WriteDocument therefore changes what ParseDidlLite measures as well.
const std::string& DocumentBytes()
{
    static const std::string bytes = [] {
        ComPtr<CountingStream> stream = MakeComObject<CountingStream>();
        stream->keep = true;
        WriteDocument(stream.Get(), false);
        return stream->kept;
    }();
    return bytes;
}

// Counts items and keeps the text of each property, as the DIDL-Lite reader does.
class ItemCounter final : public SaxContentHandler {
public:
    int items = 0;
    std::wstring text;
    HRESULT startElement(const wchar_t*, int, const wchar_t* local, int localLength, const wchar_t*, int,
                         ISAXAttributes* attributes) override
    {
        // The length is tested first because SAX names come as pointer and length. A five-letter
        // name such as items fails there, and the comparison never reads beyond a shorter name.
        if (localLength == 4 && std::wmemcmp(local, L"item", 4) == 0)
            ++items;
        int count = 0;
        attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const wchar_t* value;
            int length;
            attributes->getValue(i, &value, &length);
            // Keeps the compiler from dropping the attribute reads, whose results are otherwise
            // unused.
            benchmark::DoNotOptimize(value);
        }
        // Text is gathered from the latest start tag on. The end of an element does not clear it,
        // so at the end of an item it still holds the text of res, its last child.
        text.clear();
        return S_OK;
    }
    HRESULT endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int) override
    {
        benchmark::DoNotOptimize(text.data());
        return S_OK;
    }
    HRESULT characters(const wchar_t* chars, int length) override
    {
        // A SAX parser may deliver one text in several pieces, for example around an escaped
        // ampersand, so the pieces are appended rather than assigned.
        text.append(chars, static_cast<std::size_t>(length));
        return S_OK;
    }
};

void ParseDidlLite(benchmark::State& state)
{
    const std::string& bytes = DocumentBytes();
    Variant input;
    input.vt = VT_ARRAY | VT_UI1;
    // The document is copied into a byte array once, ahead of the timed loop, and each parse reads
    // that same array.
    input.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(input.parray, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    // Ends the lock taken by SafeArrayAccessData; an array that is still locked cannot be
    // destroyed.
    SafeArrayUnaccessData(input.parray);

    ComPtr<ISAXXMLReader> reader;
    CreateSaxXmlReader(&reader);
    ComPtr<ItemCounter> counter = MakeComObject<ItemCounter>();
    reader->putContentHandler(counter.Get());
    for (auto _ : state) {
        // The counter object serves all rounds, so without this reset the second round would end
        // at 20,000 and fail the check below.
        counter->items = 0;
        // The item count is checked too, so a parse that reports success but misses items does not
        // pass as a fast result.
        if (FAILED(reader->parse(input)) || counter->items != ItemCount)
            state.SkipWithError("the document did not parse");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ItemCount));
    state.SetLabel(std::to_string(bytes.size() / 1024) + " KiB UTF-8 document");
}

void WriteDidlLite(benchmark::State& state)
{
    const bool utf16 = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new stream starts at zero bytes with keep off. The sizes are summed over the rounds,
        // so the total below is not multiplied by the iterations again.
        ComPtr<CountingStream> stream = MakeComObject<CountingStream>();
        WriteDocument(stream.Get(), utf16);
        bytes += stream->bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ItemCount));
    state.SetLabel(utf16 ? "UTF-16 output" : "UTF-8 output");
}
}

BENCHMARK(ParseDidlLite)->Unit(benchmark::kMillisecond);
// Registers two runs: 0 selects UTF-8 with a declaration, 1 selects UTF-16 without one.
BENCHMARK(WriteDidlLite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
