// The web-service request through the in-process server's resource fetch, against a
// loopback server replaying recorded answers: results while the answer arrives,
// "progress" and "done", early ends, document mode and the image cache.
#include "common/MediaFileTypes.h"
#include "common/TextEncoders.h"
#include "medialib/store/ImageCache.h"
#include "platform/xml/XmlDom.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "upnp/manager/ResultListTestHelpers.h"
#include "upnp/webservice/WebServiceResultParsingInfo.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace manager_test;

namespace {

using SortedDoneSink = ResultsDoneSink<ISortedResultList>;

// Notes how busy the request still was at its first insertion.
class FirstInsertion final : public ComObject<IResultListEvents> {
public:
    HRESULT OnItemRemoved(LONG) override { return S_OK; }
    HRESULT OnItemInserted(LONG) override
    {
        // The starting -1 marks "nothing seen yet", so later insertions leave the first reading
        // alone. The list pointer must be set before the listener is attached, since it is used
        // here unchecked.
        if (busyAtFirst < 0)
            busyAtFirst = list->IsBusy();
        ++inserted;
        return S_OK;
    }
    HRESULT OnItemChanged(LONG) override { return S_OK; }

    ISortedResultList* list = nullptr;
    LONG busyAtFirst = -1;
    int inserted = 0;
};

std::string Item(int at)
{
    return "<item><title>Item " + std::to_string(at) + "</title><enclosure url=\"http://h/" + std::to_string(at)
        + ".mp3\" type=\"audio/mpeg\"/></item>";
}

std::string Feed(int items)
{
    std::string feed = "<?xml version=\"1.0\"?><rss><channel><title>Feed</title>";
    for (int at = 0; at < items; ++at)
        feed += Item(at);
    return feed + "</channel></rss>";
}

// Frames bytes for HTTP chunked transfer: the length in hexadecimal, a line end, the data, a line
// end. The 14 bytes of "<rss><channel>" get the size line "e". Empty input would give a
// zero-length chunk, which ends the body early.
std::string Chunk(const std::string& bytes)
{
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

// Fetches scripted feeds from a loopback server through a running manager and parses them with
// rules for RSS items. A test adds the reply, calls Start, waits for "done" and then reads the
// list.
class WebServiceRequestTest : public InProcessManagerTest {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the folder outlasts every test of the suite. The cache is shared between them
        // too, so a test that caches needs a path no other test uses.
        static test_support::TemporaryFolder cacheFolder("lumaro-webservice-cache");
        SetImageCacheDbPath(Utf8ToWide(cacheFolder.File("Thumbnail.db")), 5000);
    }
    void SetUp() override
    {
        MediaFileTypes::Init(L"" LUMARO_SOURCE_DIR "/Suffixes.xml", L"");
        InProcessManagerTest::SetUp();
        info = MakeComObject<WebServiceResultParsingInfo>();
        info->SetItemParserCount(1);
        // One result is made for each node this path selects. The entries below then fill its
        // properties, with paths relative to that node.
        info->SetItemParserPath(0, Bstr(L"/rss/channel/item").Get());
        AddEntry(L"dc:title", L"{./title}", L".");
        AddEntry(L"res", L"{./enclosure/@url}", L"./enclosure");
        // The part after "@" becomes an attribute of the "res" property. For an audio/mpeg
        // enclosure the template yields "http-get:*:audio/mpeg:*".
        AddEntry(L"res@protocolInfo", L"http-get:*:{./enclosure/@type}:*", L"./enclosure");
        AddEntry(L"upnp:class", L"{$classFromMIME(./enclosure/@type)}", L"./enclosure");
    }
    void TearDown() override
    {
        // The test's hold on the result is dropped before the base class stops the manager.
        list = nullptr;
        InProcessManagerTest::TearDown();
    }

    void AddEntry(const wchar_t* property, const wchar_t* value, const wchar_t* path)
    {
        info->AddItemParserEntry(0, Bstr(property).Get(), Bstr(value).Get(), Bstr(path).Get());
    }

    IUnknown* Rules() const { return static_cast<IWebServiceParsingInfoAccess*>(info.Get()); }

    // Asks for list mode, with the fixture's rules and whichever sink is current. Each successful
    // start replaces the previous list; when no result comes back, the old one stays.
    HRESULT Start(const std::string& path, bool cachable = false)
    {
        ComPtr<IUnknown> result;
        const HRESULT hr = manager->GetWebServiceResult(Url(path), cachable, TRUE, Rules(), sink.Get(), nullptr,
                                                        result.GetAddressOf(), nullptr);
        if (result)
            result->QueryInterface(ISortedResultList::Iid, reinterpret_cast<void**>(list.ReleaseAndGetAddressOf()));
        // The sink keeps a plain pointer and reads the count through it at "done", so the list
        // must stay held until then.
        sink->list = list.Get();
        return hr;
    }

    void WaitDone()
    {
        // A timeout here ends just this helper, and the calling test goes on to its own checks.
        ASSERT_TRUE(PumpUntil([&] { return sink->done > 0; }));
        // Pumps a little longer after the first "done", so that a wrongly repeated one would
        // arrive and show up in the count.
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    std::wstring Url(const std::string& path) const
    {
        const std::string url = http.Url(path);
        return std::wstring(url.begin(), url.end());
    }

    std::wstring Property(LONG at, const wchar_t* name, const wchar_t* attribute = L"")
    {
        BSTR value = nullptr;
        list->GetProperty(at, name, attribute, &value);
        // Copies the text before the BSTR is freed. Without an attribute name the property's own
        // value is read.
        std::wstring text(BstrView(value));
        SysFreeString(value);
        return text;
    }

    test_support::TestHttpServer http;
    ComPtr<WebServiceResultParsingInfo> info;
    ComPtr<SortedDoneSink> sink = MakeComObject<SortedDoneSink>();
    ComPtr<ISortedResultList> list;
};

}

TEST_F(WebServiceRequestTest, FeedItemsBecomeResultsWithTitlesResourcesAndClasses)
{
    http.Add(test_support::HttpReply::Ok(Feed(2), "application/rss+xml"));
    ASSERT_EQ(S_OK, Start("/feed.xml"));
    WaitDone();
    EXPECT_EQ((std::vector<std::wstring>{L"Item 0", L"Item 1"}), TitlesOf(list.Get()));
    // Position 1 is the second item of the feed, so its address ends in 1.mp3.
    EXPECT_EQ(L"http://h/1.mp3", Property(1, L"res"));
    EXPECT_EQ(L"http-get:*:audio/mpeg:*", Property(1, L"res", L"protocolInfo"));
    EXPECT_EQ(L"object.item.audioItem", Property(0, L"upnp:class"));
    EXPECT_EQ(0, list->IsBusy());
    EXPECT_EQ(1, sink->done);
}

TEST_F(WebServiceRequestTest, ResultsArriveWhileTheAnswerIsStillComing)
{
    test_support::HttpReply slow;
    slow.headers = {"Content-Type: application/rss+xml", "Transfer-Encoding: chunked"};
    slow.chunks.push_back(Chunk("<rss><channel>"));
    // One whole item per chunk, so each can become a result before the next has been sent.
    for (int at = 0; at < 4; ++at)
        slow.chunks.push_back(Chunk(Item(at)));
    slow.chunks.push_back(Chunk("</channel></rss>"));
    // The zero-length chunk that ends a chunked body.
    slow.chunks.push_back("0\r\n\r\n");
    // The pause between chunks leaves the test time to attach its listener and keeps the fetch
    // running when the first item is inserted.
    slow.chunkDelay = std::chrono::milliseconds(150);
    http.Add(slow);
    ComPtr<FirstInsertion> listener = MakeComObject<FirstInsertion>();
    ASSERT_EQ(S_OK, Start("/slow.xml"));
    // The list is set first, because the listener reads it on its first insertion.
    listener->list = list.Get();
    list->SetListener(listener.Get());
    WaitDone();
    EXPECT_EQ(4, listener->inserted);
    // Both the fetch and the delivery were still pending.
    EXPECT_EQ(2, listener->busyAtFirst);
}

TEST_F(WebServiceRequestTest, ProgressEveryHundredResultsAndDoneOnceAfterTheLast)
{
    http.Add(test_support::HttpReply::Ok(Feed(250), "application/rss+xml"));
    ASSERT_EQ(S_OK, Start("/long.xml"));
    WaitDone();
    EXPECT_EQ(250, list->GetCount());
    // Counted in hundreds, 250 results round up to three progress calls.
    EXPECT_EQ(3, sink->progress);
    EXPECT_EQ(1, sink->done);
    // The count noted inside the "done" call shows that the last result was already in the list by
    // then.
    EXPECT_EQ(250, sink->countAtDone);
}

TEST_F(WebServiceRequestTest, EarlyEndsKeepTheItemsBeforeThem)
{
    struct EarlyCase {
        const char* answer;
        const wchar_t* successPath;
        LONG count;
    };
    // Feed(3) cut off just before its third item leaves items 0 and 1 whole. The mismatched tag
    // that follows stops the parser, so two results remain.
    const std::string broken = Feed(3).substr(0, Feed(3).find("<item><title>Item 2")) + "<item><title>x</bad>";
    // The failing status stands between two good items: the one before it is kept and the one
    // after it is dropped, which gives one result.
    const std::string failing = "<rss><channel>" + Item(0) + "<status>fail</status>" + Item(1) + "</channel></rss>";
    // The cases hold plain pointers into the strings above, so those have to outlive the loop. The
    // third case fails on an attribute of the root element, before any item could appear.
    const EarlyCase cases[] = {
        {broken.c_str(), L"", 2},
        {failing.c_str(), L"/rss/channel/status", 1},
        {"<rsp stat=\"fail\"><err code=\"6\"/></rsp>", L"/rsp/@stat", 0},
        {"", L"", 0},
    };
    for (const EarlyCase& test : cases) {
        http.Add(test_support::HttpReply::Ok(test.answer, "text/xml"));
        info->SetSuccessCheck(Bstr(test.successPath).Get(), Bstr(L"ok").Get());
        // A fresh sink for each case, since WaitDone would return at once on a "done" left from
        // the one before.
        sink = MakeComObject<SortedDoneSink>();
        ASSERT_EQ(S_OK, Start("/early.xml"));
        WaitDone();
        EXPECT_EQ(test.count, list->GetCount()) << test.answer;
        EXPECT_EQ(1, sink->done);
    }
}

TEST_F(WebServiceRequestTest, ListModeNeedsParsingInfoAndFailedFetchesAreDone)
{
    ComPtr<IUnknown> result;
    // List mode cannot build results without rules, so the call is refused up front: no result
    // object, and no request reaches the server.
    EXPECT_EQ(E_INVALIDARG,
              manager->GetWebServiceResult(Url("/feed.xml"), FALSE, TRUE, nullptr, sink.Get(), nullptr,
                                           result.GetAddressOf(), nullptr));
    EXPECT_EQ(nullptr, result.Get());
    EXPECT_TRUE(http.Requests().empty());

    // No reply was added for this path. The start still succeeds, and the failed fetch shows as an
    // empty list with one "done", so a caller waiting for the end is not left hanging.
    ASSERT_EQ(S_OK, Start("/missing.xml"));
    WaitDone();
    EXPECT_EQ(0, list->GetCount());
    EXPECT_EQ(1, sink->done);
}

TEST_F(WebServiceRequestTest, DocumentModeLoadsTheWholeAnswer)
{
    http.Add(test_support::HttpReply::Ok(Feed(3), "application/rss+xml"));
    ComPtr<IUnknown> result;
    ComPtr<IUnknown> document;
    // Document mode takes no parsing rules. The answer comes through the extra document output
    // instead of a list.
    ASSERT_EQ(S_OK,
              manager->GetWebServiceResult(Url("/doc.xml"), FALSE, FALSE, nullptr, sink.Get(), nullptr,
                                           result.GetAddressOf(), document.GetAddressOf()));
    ASSERT_NE(nullptr, document.Get());
    // The document object is handed out at once, but its content is read after "done", when the
    // answer has been loaded.
    WaitDone();
    ComPtr<IXMLDOMDocument> dom;
    document->QueryInterface(IXMLDOMDocument::Iid, reinterpret_cast<void**>(dom.GetAddressOf()));
    ComPtr<IXMLDOMNodeList> titles;
    ASSERT_EQ(S_OK, dom->selectNodes(L"/rss/channel/item/title", titles.GetAddressOf()));
    LONG length = 0;
    titles->get_length(&length);
    EXPECT_EQ(3, length);
    EXPECT_EQ(1, sink->done);
}

TEST_F(WebServiceRequestTest, ACachableAnswerIsServedFromTheImageCacheTheSecondTime)
{
    http.Add(test_support::HttpReply::Ok(Feed(2), "application/rss+xml"));
    ASSERT_EQ(S_OK, Start("/cached.xml", true));
    WaitDone();
    ASSERT_EQ(2, list->GetCount());
    // The first sink has already counted its "done", so the second wait needs a new one.
    sink = MakeComObject<SortedDoneSink>();
    ASSERT_EQ(S_OK, Start("/cached.xml", true));
    WaitDone();
    EXPECT_EQ(2, list->GetCount());
    // Both starts gave two results, yet the server saw a single request, so the second answer came
    // from the cache.
    EXPECT_EQ(1u, http.Requests().size());
}
