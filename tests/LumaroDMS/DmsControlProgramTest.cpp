// SOAP control of the real server, in a private network namespace with 127.0.0.1
// admitted, over a library of a few files.
#include "DmsTestHelpers.h"
#include "ServedLibraryHelpers.h"
#include "medialib/didl/DidlLiteParse.h"
#include "platform/com/MemoryStream.h"
#include "support/NetworkNamespace.h"
#include "support/PrivateNetwork.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace dms_test;
using soap_test::HttpAnswer;
using soap_test::SplitAnswer;

constexpr char ContentDirectoryControl[] = "/ContentDirectory/control";
constexpr char ConnectionManagerControl[] = "/ConnectionManager/control";

// Counts the objects a DIDL-Lite parse hands over. Take never moves from its argument, so the
// object stays with the parser's pointer and is not kept here.
class CountingSink final : public DidlObjectSink {
public:
    HRESULT Take(std::unique_ptr<MediaObject>&&) override
    {
        ++objects;
        return S_OK;
    }
    int objects = 0;
};

// Gives the number of objects in the document, or -1 when the stream cannot be made or the parse
// fails. A broken document therefore differs from an empty one, which gives 0, and fails the
// callers' checks either way.
int CountDidlObjects(const std::string& didl)
{
    ComPtr<IStream> stream;
    if (FAILED(MemoryStream::Create(std::span(reinterpret_cast<const BYTE*>(didl.data()), didl.size()), &stream)))
        return -1;
    CountingSink sink;
    return SUCCEEDED(ParseDidlLiteStream(stream.Get(), &sink)) ? sink.objects : -1;
}

// A connection to the server from one's own loopback address, sending nothing.
UniqueFd ConnectFrom(const char* from)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in own{};
    // The port stays 0, so bind picks a free one and many connections can come from the same
    // address.
    own.sin_family = AF_INET;
    inet_pton(AF_INET, from, &own.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(ServerPort);
    server.sin_addr.s_addr = Loopback;
    // The order matters: bind fixes the source address before connect, which would otherwise
    // choose one itself, and the server would then see a different peer. Any failure gives an
    // empty UniqueFd, which callers must test.
    if (!socket || bind(socket.Get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0
        || connect(socket.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        return UniqueFd();
    return socket;
}

// The request with its SOAPACTION value replaced.
std::string WithSoapAction(std::string request, const std::string& value)
{
    // The request must already hold this header, since a failed find is not handled. The new value
    // replaces everything up to the line end, so it brings its own quotes. Content-Length stays
    // right because it counts the body alone.
    const std::string name = "SOAPACTION: ";
    const std::size_t start = request.find(name) + name.size();
    return request.replace(start, request.find("\r\n", start) - start, value);
}

// Gives the errorCode text of a SOAP fault. For another status line it gives the start of the
// answer instead, which equals no expected code and so shows in the failure message what came
// back.
std::string FaultCode(const std::string& answer)
{
    if (!answer.starts_with("HTTP/1.1 500 Internal\r\n"))
        return "no fault: " + answer.substr(0, 200);
    return ElementText(answer, "errorCode");
}

// Runs the server as a separate program over a two-file library. SetUp leaves the server stopped,
// so that a test can first add addresses, admit peers or write files, and then call Start itself.
// TearDown stops it and checks the exit code, which makes a clean exit part of each test that
// started it.
class DmsControlProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml"));
        ASSERT_TRUE(library.Ok());
    }

    void Start()
    {
        // The program is kept in the fixture before the assertions run, so TearDown still stops it
        // when one of them fails.
        program = std::make_unique<DmsProgram>(folders);
        ASSERT_TRUE(program->Started());
        // Waits for the service's own log line, so that a test's first request does not race the
        // start.
        ASSERT_TRUE(program->WaitForLog("Service started")) << program->Log();
    }

    void TearDown() override
    {
        // gtest calls TearDown even after a failed SetUp, and then there is no program to stop.
        if (program) {
            EXPECT_EQ(0, program->Stop()) << program->Log();
        }
    }

    std::string Post(const std::string& path, const std::string& action, const std::string& body)
    {
        return Exchange(SoapRequestText(path, action, body));
    }

    // Declaration order counts: the library is built from the folders, and the program, declared
    // last, is destroyed before both.
    DmsFolders folders;
    // The contents are filler bytes, not real audio. The number of files matters: tests below
    // expect exactly two objects in this container.
    ServedLibrary library{folders, {{"one.mp3", std::string(1000, 'a')}, {"two.mp3", std::string(10, 'b')}}};
    std::unique_ptr<DmsProgram> program;
};

TEST_F(DmsControlProgramTest, BrowseStreamsItsAnswerInChunks)
{
    Start();
    const HttpAnswer root =
        SplitAnswer(Post(ContentDirectoryControl, "Browse", BrowseBody("0", "BrowseDirectChildren")));
    // The whole head is compared, so a changed, added or reordered header fails here.
    EXPECT_EQ("HTTP/1.1 200 OK\r\nEXT:\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n"
              "SERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\nTransfer-Encoding: chunked\r\n\r\n",
              root.head);
    EXPECT_TRUE(root.complete);
    EXPECT_TRUE(root.body.ends_with("</s:Envelope>"));
    const std::size_t result = root.body.find("<Result>");
    const std::size_t returned = root.body.find("<NumberReturned>");
    const std::size_t matches = root.body.find("<TotalMatches>");
    const std::size_t updateId = root.body.find("<UpdateID>");
    // A missing element gives npos, the largest value, so the chain of strict comparisons already
    // fails if one of the first three is absent. UpdateID has nothing after it and needs its own
    // check.
    EXPECT_TRUE(result < returned && returned < matches && matches < updateId && updateId != std::string::npos)
        << root.body;
    // The number of containers under the root is left open. A result of -1 for unreadable DIDL
    // fails this as well.
    EXPECT_GE(CountDidlObjects(ElementText(root.body, "Result")), 1) << root.body;

    const std::string container = std::to_string(library.Container());
    const HttpAnswer items =
        SplitAnswer(Post(ContentDirectoryControl, "Browse", BrowseBody(container, "BrowseDirectChildren")));
    const std::string didl = ElementText(items.body, "Result");
    EXPECT_EQ(2, CountDidlObjects(didl)) << didl;
    const std::vector<std::string> urls = ResourceUrls(didl);
    // Two files give two URLs, one resource per item. Without this check the loop below would pass
    // on an empty list.
    ASSERT_EQ(2u, urls.size()) << didl;
    for (const std::string& url : urls)
        EXPECT_TRUE(url.starts_with("http://127.0.0.1:61210/media/R")) << url;

    // HTTP/1.0 has no chunked coding, so the same Browse must arrive as plain bytes. The raw text
    // has to end with the envelope itself; a closing zero-length chunk after it would fail the
    // check.
    const std::string raw10 = Exchange(
        SoapRequestText(ContentDirectoryControl, "Browse", BrowseBody(container, "BrowseDirectChildren"), "HTTP/1.0"));
    EXPECT_EQ(std::string::npos, raw10.find("Transfer-Encoding")) << raw10;
    EXPECT_TRUE(raw10.ends_with("</s:Envelope>"));
    EXPECT_TRUE(program->WaitForLog(" UPnP: Received ContentDirectory request, Browse\r\n"));
}

TEST_F(DmsControlProgramTest, UrlsNameTheAddressTheClientCameThrough)
{
    ASSERT_TRUE(AddVethPair("192.0.2.1/24"));
    ASSERT_TRUE(AllowPeers(L"192.0.2.1"));
    Start();
    const std::string answer =
        Exchange(SoapRequestText(ContentDirectoryControl, "Browse",
                                 BrowseBody(std::to_string(library.Container()), "BrowseDirectChildren")),
                 "192.0.2.1");
    const std::vector<std::string> urls = ResourceUrls(ElementText(SplitAnswer(answer).body, "Result"));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(urls.empty()) << answer;
    for (const std::string& url : urls)
        EXPECT_TRUE(url.starts_with("http://192.0.2.1:61210/media/R")) << url;
}

TEST_F(DmsControlProgramTest, RequestsAndTheirAnswers)
{
    const std::string secretFile = folders.DataFolder() + "secret.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // server starts.
    std::ofstream(secretFile) << "SECRET-7f3a9";
    Start();
    // RequestedCount is left out on purpose. The browse lambda puts the given text in its place,
    // which lets the cases send it missing, doubled, unclosed or with letters while the other
    // arguments stay valid.
    const std::string browseArguments = "<ObjectID>0</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>"
                                        "<Filter>*</Filter><StartingIndex>0</StartingIndex>";
    const auto browse = [&](const std::string& requested) {
        return BrowseBody("", "", browseArguments + requested + "<SortCriteria></SortCriteria>");
    };
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY l0 \"lol\">";
    // Each entity names the one before it ten times. From the three letters of l0, l1 expands to
    // 30 characters, l2 to 300, and l9 to three billion, out of a document of under a kilobyte.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>";
    // A DOCTYPE has to stand between the XML declaration and the root element. The text so far has
    // its own declaration, so substr drops the body's, which is 21 characters long; a second one
    // would make the document malformed and hide what is tested. The call binds tighter than the
    // plus, so it cuts the body alone.
    const std::string laughsBody = laughs
        + BrowseBody("", "",
                     browseArguments
                         + "<RequestedCount>&l9;</RequestedCount>"
                           "<SortCriteria/>")
              .substr(21);
    // The entity points at the file written above. Its marker is searched for in the answers and
    // in the server's log.
    const std::string secretBody = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY x SYSTEM \"file://"
        + secretFile + "\">]>"
        + BrowseBody("", "",
                     "<ObjectID>&x;</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag><Filter>*</Filter>"
                     "<StartingIndex>0</StartingIndex><RequestedCount>0</RequestedCount><SortCriteria/>")
              .substr(21);
    // One term here and 9,999 from the loop make 10,000, about 180 KB of text. That is far below
    // the 10 MiB body refused with 413 in a later test, so the expected fault has to come from the
    // criteria.
    std::string manyTerms = "dc:title = \"a\"";
    for (int i = 1; i < 10000; ++i)
        manyTerms += " or dc:title = \"a\"";
    // The criteria go into the XML unescaped. Quotes and brackets may stand there, but a less-than
    // sign or an ampersand would have to be escaped by the caller.
    const auto search = [](const std::string& criteria) {
        return ActionBody("ContentDirectory", "Search",
                          "<ContainerID>0</ContainerID><SearchCriteria>" + criteria
                              + "</SearchCriteria><Filter>*</Filter><StartingIndex>0</StartingIndex>"
                                "<RequestedCount>10</RequestedCount><SortCriteria></SortCriteria>");
    };
    const auto browseOf = [](const std::string& id, const std::string& flag) { return BrowseBody(id, flag); };
    const std::string cm = "ConnectionManager";

    struct Case {
        const char* what;
        std::string request;
        std::string fault;
    };
    // 401 answers a request that names no known action for its path, 501 arguments, XML or
    // criteria that are refused. 701 and 710 tell an unknown object from an unknown container,
    // chosen by the BrowseFlag. 706 depends on the service: an invalid connection reference in
    // ConnectionManager, mismatched tag lists in ContentDirectory's UpdateObject. The first entry
    // is sent again below by its index, so new cases belong after it.
    const Case cases[] = {
        {"a POST to the recorder's control path", SoapRequestText("/PersonalVideoRecorder/control", "Browse", ""),
         "401"},
        {"no SOAPACTION",
         "POST /ContentDirectory/control HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: "
         "0\r\n\r\n",
         "401"},
        {"an unknown action", SoapRequestText(ContentDirectoryControl, "Browse2", browseOf("0", "BrowseMetadata")),
         "401"},
        {"a Browse named with the ConnectionManager's service type",
         WithSoapAction(SoapRequestText(ContentDirectoryControl, "Browse", browseOf("0", "BrowseMetadata")),
                        "\"urn:schemas-upnp-org:service:ConnectionManager:1#Browse\""),
         "401"},
        {"a Browse named with a foreign service type",
         WithSoapAction(SoapRequestText(ContentDirectoryControl, "Browse", browseOf("0", "BrowseMetadata")),
                        "\"urn:foo:x#Browse\""),
         "401"},
        {"no RequestedCount", SoapRequestText(ContentDirectoryControl, "Browse", browse("")), "501"},
        {"no ObjectID",
         SoapRequestText(ContentDirectoryControl, "Browse",
                         BrowseBody("", "",
                                    "<BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
                                    "<StartingIndex>0</StartingIndex><RequestedCount>0</RequestedCount>"
                                    "<SortCriteria></SortCriteria>")),
         "501"},
        {"RequestedCount twice",
         SoapRequestText(ContentDirectoryControl, "Browse",
                         browse("<RequestedCount>1</RequestedCount><RequestedCount>2</RequestedCount>")),
         "501"},
        {"malformed XML", SoapRequestText(ContentDirectoryControl, "Browse", browse("<RequestedCount>1")), "501"},
        {"a billion laughs", SoapRequestText(ContentDirectoryControl, "Browse", laughsBody), "501"},
        {"an external entity", SoapRequestText(ContentDirectoryControl, "Browse", secretBody), "501"},
        {"BrowseMetadata of an unknown object",
         SoapRequestText(ContentDirectoryControl, "Browse", browseOf("999999", "BrowseMetadata")), "701"},
        {"BrowseDirectChildren of an unknown container",
         SoapRequestText(ContentDirectoryControl, "Browse", browseOf("999999", "BrowseDirectChildren")), "710"},
        {"criteria that do not parse", SoapRequestText(ContentDirectoryControl, "Search", search("dc:title = (")),
         "501"},
        {"10,000 terms", SoapRequestText(ContentDirectoryControl, "Search", search(manyTerms)), "501"},
        {"GetCurrentConnectionInfo",
         SoapRequestText(ConnectionManagerControl, "GetCurrentConnectionInfo",
                         ActionBody(cm, "GetCurrentConnectionInfo", "<ConnectionID>0</ConnectionID>")),
         "706"},
        {"PrepareForConnection",
         SoapRequestText(ConnectionManagerControl, "PrepareForConnection",
                         ActionBody(cm, "PrepareForConnection",
                                    "<RemoteProtocolInfo>http-get:*:audio/mpeg:*</RemoteProtocolInfo>"
                                    "<PeerConnectionManager>x</PeerConnectionManager>"
                                    "<PeerConnectionID>-1</PeerConnectionID><Direction>Output</Direction>")),
         "501"},
        {"UpdateObject with one current and two new values",
         SoapRequestText(ContentDirectoryControl, "UpdateObject",
                         ActionBody("ContentDirectory", "UpdateObject",
                                    "<ObjectID>" + std::to_string(library.Container())
                                        + "</ObjectID><CurrentTagValue>&lt;dc:title&gt;Media&lt;/dc:title&gt;"
                                          "</CurrentTagValue><NewTagValue>&lt;dc:title&gt;A&lt;/dc:title&gt;,"
                                          "&lt;dc:title&gt;B&lt;/dc:title&gt;</NewTagValue>")),
         "706"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer = Exchange(c.request);
        EXPECT_EQ(c.fault, FaultCode(answer)) << c.what;
        // The bound catches a request that is refused in the end but only after costly work, such
        // as expanding the entities or working through the 10,000 terms.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(std::string::npos, answer.find("SECRET-7f3a9")) << c.what;
    }
    // One fault is compared byte for byte. 400 is the length of the envelope, counting the line
    // break inside its first tag, so any change to the text changes the header too.
    EXPECT_EQ("HTTP/1.1 500 Internal\r\nContent-Length: 400\r\n\r\n<s:Envelope\r\n"
              " xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault>"
              "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
              "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>401</errorCode>"
              "<errorDescription>Invalid Action</errorDescription></UPnPError></detail></s:Fault></s:Body>"
              "</s:Envelope>",
              Exchange(cases[0].request));

    // An empty value asks merely that the element is present, open or self-closed, for results
    // whose content is not fixed, such as UpdateID.
    struct Success {
        const char* what;
        std::string request;
        std::string element;
        std::string value;
    };
    // The expected counts follow from the request: metadata describes one object, the container
    // holds two files, and no title equals the unclosed text. GetProtocolInfo is sent again below
    // as index 5, so an entry inserted before it would break that check.
    const Success successes[] = {
        {"SOAPACTION without quotes",
         SoapRequestText(ContentDirectoryControl, "Browse", browseOf("0", "BrowseMetadata"), "HTTP/1.1", false),
         "NumberReturned", "1"},
        {"an extra argument",
         SoapRequestText(ContentDirectoryControl, "Browse",
                         browse("<Extra>1</Extra><RequestedCount>0</RequestedCount>")),
         "UpdateID", ""},
        // Unsigned values are read as the C library reads a long: no digits give 0.
        {"RequestedCount \"abc\"",
         SoapRequestText(ContentDirectoryControl, "Browse", browse("<RequestedCount>abc</RequestedCount>")), "UpdateID",
         ""},
        {"GetSearchCapabilities",
         SoapRequestText(ContentDirectoryControl, "GetSearchCapabilities",
                         ActionBody("ContentDirectory", "GetSearchCapabilities", "")),
         "SearchCaps", "*"},
        {"GetCurrentConnectionIDs",
         SoapRequestText(ConnectionManagerControl, "GetCurrentConnectionIDs",
                         ActionBody(cm, "GetCurrentConnectionIDs", "")),
         "ConnectionIDs", "0"},
        {"GetProtocolInfo",
         SoapRequestText(ConnectionManagerControl, "GetProtocolInfo", ActionBody(cm, "GetProtocolInfo", "")), "Sink",
         ""},
        // A BrowseFlag that is neither keyword reads as BrowseMetadata.
        {"BrowseFlag \"BrowseAll\"", SoapRequestText(ContentDirectoryControl, "Browse", browseOf("0", "BrowseAll")),
         "NumberReturned", "1"},
        // A sort key naming a property the library has never seen is dropped.
        {"an unknown sort property",
         SoapRequestText(ContentDirectoryControl, "Browse",
                         BrowseBody("", "",
                                    "<ObjectID>" + std::to_string(library.Container())
                                        + "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
                                          "<StartingIndex>0</StartingIndex><RequestedCount>0</RequestedCount>"
                                          "<SortCriteria>-zz:unheardOf,+dc:title</SortCriteria>")),
         "NumberReturned", "2"},
        // A value whose closing quote is missing runs to the end of the criteria.
        {"criteria with an unclosed quote",
         SoapRequestText(ContentDirectoryControl, "Search", search("dc:title = \"nothing like it")), "NumberReturned",
         "0"},
    };
    for (const Success& s : successes) {
        const std::string answer = Exchange(s.request);
        // Fatal, unlike the checks on the faults: the remaining requests are not sent once one of
        // these fails.
        ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << s.what << ": " << answer.substr(0, 300);
        const std::string body = SplitAnswer(answer).body;
        if (s.value.empty()) {
            EXPECT_TRUE(body.find("<" + s.element + ">") != std::string::npos
                        || body.find("<" + s.element + "/>") != std::string::npos)
                << s.what;
        } else {
            EXPECT_EQ(s.value, ElementText(body, s.element)) << s.what;
        }
    }
    const std::string sources = ElementText(SplitAnswer(Exchange(successes[5].request)).body, "Source");
    // Fifteen commas separate sixteen entries in the list of source protocols.
    EXPECT_EQ(15, std::count(sources.begin(), sources.end(), ',')) << sources;

    // Refused arguments and failed actions are logged with different words, and both kinds
    // occurred above. The texts stop at 0x, so the error value itself is left open.
    EXPECT_TRUE(program->WaitForLog("UPnP: Action failed to parse, 0x"));
    EXPECT_TRUE(program->WaitForLog("UPnP: Action failed to execute, 0x"));
    EXPECT_TRUE(program->WaitForLog(" UPnP: Invalid POST request\r\n"));
    // Checked after all the requests, since a parser message that quotes the expanded entity would
    // leak the file through the log instead of the answer.
    EXPECT_EQ(std::string::npos, program->Log().find("SECRET-7f3a9"));
}

TEST_F(DmsControlProgramTest, HugeBodyIsRefusedAndTheServerGoesOn)
{
    Start();
    // The head announces 10 MiB; the answer comes before the body would be read.
    const std::string huge = SoapRequestText(ContentDirectoryControl, "Browse", std::string(10 << 20, 'x'));
    // The cut keeps the head, the four characters of the blank line and 65,536 bytes of body. The
    // announced length is never reached, so a server that waited for the whole body would not
    // answer.
    const std::string answer = Exchange(huge.substr(0, huge.find("\r\n\r\n") + 4 + 65536));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer.substr(0, 200);
    // A new connection shows that the refusal ended one exchange and not the service.
    EXPECT_TRUE(Exchange(SoapRequestText(ContentDirectoryControl, "Browse", BrowseBody("0", "BrowseMetadata")))
                    .starts_with("HTTP/1.1 200 OK"));
}

TEST_F(DmsControlProgramTest, ClientsThatLeaveBeforeTheirAnswers)
{
    Start();
    const std::string request =
        SoapRequestText(ContentDirectoryControl, "Browse", BrowseBody("0", "BrowseDirectChildren"));
    // Closing at once means the server may find the connection gone while it reads, browses or
    // writes. A write to a closed socket can raise SIGPIPE, which by default ends a process; the
    // request after the loop and the exit code checked in TearDown would both show that.
    for (int i = 0; i < 20; ++i) {
        // SendRequest gives a bare descriptor, so the test has to close it itself.
        const int fd = SendRequest(request);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    EXPECT_TRUE(Exchange(request).starts_with("HTTP/1.1 200 OK"));
}

TEST_F(DmsControlProgramTest, IdleConnectionsOfOtherPeersLeaveABrowseServed)
{
    ASSERT_TRUE(AllowPeers(L"127.0.0.2-127.0.0.4"));
    Start();
    // Twelve silent connections from each of two peers and four from a third: each
    // peer holds four slots at most, and the twelve slots are taken.
    std::vector<UniqueFd> idle;
    // Twenty-eight connections are opened in all, of which at most 4 + 4 + 4 = 12 can hold a slot.
    const std::pair<const char*, int> peers[] = {{"127.0.0.2", 12}, {"127.0.0.3", 12}, {"127.0.0.4", 4}};
    for (const auto& [from, count] : peers) {
        for (int i = 0; i < count; ++i) {
            // The vector keeps the sockets open until the test ends; closing them would free the
            // slots. The reference is good until the next emplace_back, which may move the
            // elements.
            UniqueFd& socket = idle.emplace_back(ConnectFrom(from));
            // This shows that the TCP connection was made, not that the server keeps it: the
            // kernel completes the handshake before the program accepts, so connections beyond a
            // peer's limit can pass too.
            ASSERT_TRUE(socket) << from;
        }
    }
    // Served once the idlest connection gives way (the answer's wait has a generous bound).
    EXPECT_TRUE(Exchange(SoapRequestText(ContentDirectoryControl, "Browse", BrowseBody("0", "BrowseMetadata")))
                    .starts_with("HTTP/1.1 200 OK"));
}

} // namespace
