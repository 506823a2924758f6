// A 10,000-item feed parsed into media objects through the pipe, as a web-service
// request does: one thread appends the answer in 1,400-byte pieces while the SAX parse
// reads it with the response handler; figures are items per second.
#include "common/SharedSaxErrorHandler.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "upnp/soap/SoapPipeStream.h"
#include "upnp/webservice/WebServiceResponseHandler.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

constexpr int ItemCount = 10000;
constexpr std::size_t PieceSize = 1400;

std::string MakeFeed()
{
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Bench</title>";
    for (int at = 0; at < ItemCount; ++at) {
        const std::string n = std::to_string(at);
        feed += "<item><title>Episode " + n + "</title><guid>urn:episode:" + n
            + "</guid><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate><enclosure url=\"http://feeds.test/" + n
            + ".mp3\" length=\"4000000\" type=\"audio/mpeg\"/><description>About episode " + n
            + "</description></item>";
    }
    return feed + "</channel></rss>";
}

class CountingSink final : public WebServiceItemSink {
public:
    // The object arrives by value and is destroyed when the call returns, so memory does not grow
    // with the item count and the destruction is part of the measured time.
    void OnItem(std::unique_ptr<MediaObject>) override { ++items; }
    long items = 0;
};

void AddEntry(WebServiceResultParsingInfo& info, const wchar_t* property, const wchar_t* value, const wchar_t* path)
{
    // The Bstr temporaries live until the end of this statement, so the three pointers are good
    // only during the call. The leading 0 is the parser index that SetItemParserPath uses too.
    info.AddItemParserEntry(0, Bstr(property).Get(), Bstr(value).Get(), Bstr(path).Get());
}

void BM_FeedThroughPipe(benchmark::State& state)
{
    const std::string feed = MakeFeed();
    ComPtr<WebServiceResultParsingInfo> info = MakeComObject<WebServiceResultParsingInfo>();
    info->SetItemParserCount(1);
    info->SetItemParserPath(0, Bstr(L"/rss/channel/item").Get());
    AddEntry(*info, L"dc:title", L"{./title}", L".");
    AddEntry(*info, L"@id", L"{./guid}", L".");
    AddEntry(*info, L"dc:date", L"{$parseRFC822Date(./pubDate)}", L".");
    AddEntry(*info, L"res", L"{./enclosure/@url}", L"./enclosure");
    AddEntry(*info, L"res@protocolInfo", L"http-get:*:{./enclosure/@type}:*", L"./enclosure");
    AddEntry(*info, L"upnp:class", L"{$classFromMIME(./enclosure/@type)}", L"./enclosure");
    long items = 0;
    for (auto _ : state) {
        // Paired with the Reset at the end of the round, so each round pays for compiling the
        // entries again.
        info->Compile();
        // Locals go in reverse order: the reader and the handler let go of their references before
        // the sink and this stack-based pipe disappear. Keep the pipe declared first.
        SoapPipeStream pipe(nullptr);
        std::thread writer([&] {
            for (std::size_t at = 0; at < feed.size(); at += PieceSize) {
                // The last piece is cut to what is left, and only it carries the end flag: 3,000
                // bytes go as 1,400, 1,400 and 200, with 2,800 + 200 reaching the size.
                const std::size_t count = std::min(PieceSize, feed.size() - at);
                pipe.Append(feed.data() + at, count, at + count == feed.size());
            }
        });
        CountingSink sink;
        ComPtr<WebServiceResponseHandler> handler = MakeComObject<WebServiceResponseHandler>(*info, sink);
        ComPtr<ISAXXMLReader> reader;
        CreateSaxXmlReader(&reader);
        reader->putContentHandler(handler.Get());
        reader->putErrorHandler(SharedSaxErrorHandler::Get());
        reader->parse(Variant(static_cast<IUnknown*>(static_cast<IStream*>(&pipe))));
        // The thread uses the pipe by reference, and destroying a std::thread that is still
        // joinable ends the program, so the join has to come before the scope closes.
        writer.join();
        info->Reset();
        items += sink.items;
    }
    state.counters["items_per_second"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
}

}

// Wall-clock time is needed because the work is split over two threads; the CPU time of this
// thread alone would leave out the writer and inflate the rate.
BENCHMARK(BM_FeedThroughPipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
