// The SOAP response path of a remote Browse: a generated answer of 10,000 items fed in
// 1,400-byte pieces through the response pipe, the worker pool's parse job and its
// DIDL-Lite Result job to the sink; and the writing of a Browse request.
#include "common/TextEncoders.h"
#include "platform/com/ComObject.h"
#include "platform/text/Utf.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"
#include "upnp/soap/SoapEnvelope.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {
constexpr int ItemCount = 10000;
constexpr std::size_t PieceSize = 1400;

std::string EscapedText(const std::string& text)
{
    std::wstring escaped;
    XmlEscape(Utf8ToWide(text), escaped);
    return WideToUtf8(escaped);
}

std::string MakeBrowseResponse()
{
    std::string didl = "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
    for (int i = 0; i < ItemCount; ++i) {
        std::string n = std::to_string(i);
        didl += "<item id=\"" + n + "\" parentID=\"7\" restricted=\"1\"><dc:title>Track " + n
            + " &amp; Friends</dc:title><upnp:artist>Artist " + std::to_string(i % 97)
            + "</upnp:artist><upnp:album>Album " + std::to_string(i % 331)
            + "</upnp:album><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
              "<res protocolInfo=\"http-get:*:audio/mpeg:*\" size=\"4000000\">http://192.168.1.2:61210/media/"
            + n + ".mp3</res></item>";
    }
    didl += "</DIDL-Lite>";
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
           "<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>"
        + EscapedText(didl) + "</Result><NumberReturned>" + std::to_string(ItemCount)
        + "</NumberReturned><TotalMatches>" + std::to_string(ItemCount)
        + "</TotalMatches><UpdateID>1</UpdateID></u:BrowseResponse></s:Body></s:Envelope>";
}

// Counts objects and waits for the outcome.
class CountingSink final : public ComObject<ContentDirectorySinkDefaults> {
public:
    void WaitForOutcome()
    {
        std::unique_lock hold(mutex_);
        changed_.wait(hold, [this] { return done_; });
    }
    std::atomic<long> objects{0};
    bool failed = false;

    HRESULT OnError(IUnknown*, HRESULT) override { return Finish(true); }
    HRESULT OnBrowse(IUnknown*, ULONG, ULONG, ULONG) override { return Finish(false); }
    HRESULT OnSearch(IUnknown*, ULONG, ULONG, ULONG) override { return Finish(false); }
    HRESULT OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&& object) override
    {
        object.reset();
        ++objects;
        return S_OK;
    }

private:
    HRESULT Finish(bool failure)
    {
        std::lock_guard hold(mutex_);
        failed = failure;
        done_ = true;
        changed_.notify_all();
        return S_OK;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

void BM_ReadBrowseResponse(benchmark::State& state)
{
    static const std::string body = MakeBrowseResponse();
    long objects = 0;
    for (auto _ : state) {
        ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
        auto* action = new CdsBrowseAction(nullptr, uaiBrowse, usiContentDirectory, nullptr);
        action->AddHolder();
        action->SetSink(nullptr, sink->Identity());
        for (std::size_t offset = 0; offset < body.size(); offset += PieceSize) {
            std::size_t size = std::min(PieceSize, body.size() - offset);
            action->OnResponseData(body.data() + offset, size, offset + size == body.size());
        }
        sink->WaitForOutcome();
        action->ReleaseHolder();
        if (sink->failed)
            state.SkipWithError("the response was not read");
        objects += sink->objects;
    }
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadBrowseResponse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteBrowseRequest(benchmark::State& state)
{
    CdsBrowseAction browse(nullptr, uaiBrowse, usiContentDirectory, nullptr);
    browse.objectId = L"64$3$1";
    browse.browseFlag = ubfBrowseDirectChildren;
    browse.requestedCount = 200;
    for (auto _ : state) {
        ComPtr<IStream> output;
        CreateStreamOnHGlobal(nullptr, TRUE, &output);
        if (FAILED(Soap::WriteRequest(browse, output.Get())))
            state.SkipWithError("the request was not written");
    }
}
BENCHMARK(BM_WriteBrowseRequest)->Unit(benchmark::kMicrosecond);
}
