/*
 * Feeds both parsers documents that are malformed, grow enormously when expanded, or point to
 * outside resources. The parameterized tests run each bad input through the DOM and the SAX
 * reader, once as bytes and once as a stream, and expect a failure with a reason. The other tests
 * plant a random secret in a file or listen on a loopback port, then check that no parse reveals
 * the secret or opens a connection.
 */
#include "XmlTestHelpers.h"

#include "platform/xml/XmlErrors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Each level refers ten times to the one below, so lol9 stands for 10^9 copies of "lol", about 3
// GB, from a document of less than a kilobyte.
std::string BillionLaughs()
{
    std::string document = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        document += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            document += "&lol" + std::to_string(level - 1) + ";";
        document += "\">";
    }
    return document + "]><lolz>&lol9;</lolz>";
}

// A few hundred kilobytes of references to one large entity: gigabytes once expanded.
std::string QuadraticBlowup(bool inAttributes)
{
    // There is no nesting here, so a limit on depth alone would not catch it. Each round adds 20
    // references of 50000 characters, one million in all, and 2000 rounds make two billion. A cap
    // of 4096 kilobytes, or 4194304 bytes, is passed in the fifth round.
    std::string document = "<!DOCTYPE r [<!ENTITY a \"" + std::string(50000, 'x') + "\">]><r>";
    for (int i = 0; i < 2000; ++i) {
        if (inAttributes)
            document += "<e v=\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"/>";
        else
            document += "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;";
    }
    return document + "</r>";
}

struct BadInput {
    const char* name;
    std::string bytes;
    // Zero leaves the parser's default cap in place.
    LONG capKilobytes;
};

std::vector<BadInput> BadInputs()
{
    // The input with a NUL byte gives its length, 10, because a plain literal would end at the NUL
    // and lose the rest. The one over the cap has 2007 bytes against a cap of 1024.
    return {
        {"empty", "", 0},
        {"truncated", "<r><a>text", 0},
        {"mismatched tags", "<r><a></b></r>", 0},
        {"two roots", "<r/><s/>", 0},
        {"invalid UTF-8", "<r>\xC3\x28</r>", 0},
        {"NUL byte", std::string("<r>a\0b</r>", 10), 0},
        {"over the cap", "<r>" + std::string(2000, 'x') + "</r>", 1},
        {"entity loop", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", 0},
        {"billion laughs", BillionLaughs(), 0},
        // A smaller cap keeps the test short; the default cap bounds the same way.
        {"quadratic blowup", QuadraticBlowup(false), 4096},
        {"quadratic blowup in attributes", QuadraticBlowup(true), 4096},
    };
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

// GoogleTest allows only letters, digits and underscores in these names, so "invalid UTF-8"
// becomes invalid_UTF_8. Names must still differ after the replacement.
std::string CaseName(const testing::TestParamInfo<BadInput>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// Every string any handler call received, joined.
std::wstring Everything(const RecordingHandler& handler)
{
    std::wstring all;
    for (const std::wstring& event : handler.events)
        all += event + L"\n";
    return all;
}

// The text of a document leaves out attribute values, so these are selected and added. Without
// them a secret expanded inside an attribute would go unnoticed.
std::wstring DocumentText(IXMLDOMDocument2* document)
{
    std::wstring all = Text(document);
    ComPtr<IXMLDOMNodeList> nodes;
    if (document->selectNodes(L"//@*", &nodes) == S_OK) {
        ComPtr<IXMLDOMNode> node;
        while (nodes->nextNode(&node) == S_OK)
            all += Text(node.Get());
    }
    return all;
}

// Tells afterwards whether anyone connected. The kernel completes connections to a listening
// socket and queues them, so no thread has to accept while the parsers run.
class LoopbackListener {
public:
    LoopbackListener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, and getsockname reads back which one, so
        // parallel runs do not collide.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0
            || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(socket_); }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    bool WasContacted() const
    {
        // The socket does not block, so an empty queue returns at once with EAGAIN. Any other
        // error counts as contact, which makes a broken socket fail the test instead of passing
        // it. Each call takes one connection off the queue.
        int connection = ::accept(socket_, nullptr, nullptr);
        if (connection >= 0) {
            ::close(connection);
            return true;
        }
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }

private:
    int socket_ = -1;
    unsigned short port_ = 0;
};

// Builds one document for each way to name an outside resource: an entity used directly, one
// wrapped in another entity, a parameter entity, an external DTD by system or public identifier,
// and XInclude. The entity fromDtd is declared only in the target, so it has a value only if the
// target was read.
std::vector<std::string> ExternalReferences(const std::string& target)
{
    return {
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + target + "\">]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + target + "\"><!ENTITY in \"[&xxe;]\">]><r>&in;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + target + "\"> %p;]><r>&fromDtd;</r>",
        "<!DOCTYPE r SYSTEM \"" + target + "\"><r>&fromDtd;</r>",
        "<!DOCTYPE r PUBLIC \"-//X//DTD X//EN\" \"" + target + "\"><r a=\"&fromDtd;\"/>",
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + target + "\" parse=\"text\"/></r>",
    };
}

// Return codes are ignored on purpose, since a parser may either refuse such a document or skip
// the reference. What counts is that the secret does not appear.
void ParseEverywhere(const std::string& document, const std::wstring& secret)
{
    ComPtr<IXMLDOMDocument2> dom = NewDocument();
    VARIANT_BOOL success = VARIANT_FALSE;
    dom->load(BytesVariant(document), &success);
    if (success == VARIANT_TRUE) {
        EXPECT_EQ(std::wstring::npos, DocumentText(dom.Get()).find(secret)) << document;
    }

    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<RecordingErrorHandler> errors = MakeComObject<RecordingErrorHandler>();
    NewReader(handler.Get(), errors.Get())->parse(BytesVariant(document));
    // Checked even if the parse failed, because events sent before the failure have already
    // reached the handler.
    EXPECT_EQ(std::wstring::npos, Everything(*handler).find(secret)) << document;
}
}

TEST_P(BadInputTest, DomFailsWithAReason)
{
    const BadInput& input = GetParam();
    ComPtr<IXMLDOMDocument2> document = NewDocument();
    if (input.capKilobytes) {
        // The cap has to be set before the load that it limits.
        ASSERT_EQ(S_OK, document->setProperty(L"MaxXMLSize", Variant(input.capKilobytes)));
    }
    VARIANT_BOOL success = VARIANT_TRUE;
    EXPECT_EQ(S_FALSE, document->load(BytesVariant(input.bytes), &success));
    EXPECT_EQ(VARIANT_FALSE, success);
    ComPtr<IXMLDOMParseError> error;
    ASSERT_EQ(S_OK, document->get_parseError(&error));
    LONG code = 0;
    BSTR reason = nullptr;
    error->get_errorCode(&code);
    error->get_reason(&reason);
    // The error code of a parse is an HRESULT stored in a LONG, so FAILED applies to it.
    EXPECT_TRUE(FAILED(code));
    EXPECT_FALSE(TakeBstr(reason).empty());

    ComPtr<ChunkedStream> stream = MakeComObject<ChunkedStream>(input.bytes, 4096);
    EXPECT_EQ(S_FALSE, document->load(ObjectVariant(static_cast<IStream*>(stream.Get())), &success));
}

TEST_P(BadInputTest, SaxFailsWithAReason)
{
    const BadInput& input = GetParam();
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<RecordingErrorHandler> errors = MakeComObject<RecordingErrorHandler>();
    ComPtr<ISAXXMLReader> reader = NewReader(handler.Get(), errors.Get());
    if (input.capKilobytes) {
        ASSERT_EQ(S_OK, reader->putProperty(L"max-xml-size", Variant(input.capKilobytes)));
    }
    EXPECT_TRUE(FAILED(reader->parse(BytesVariant(input.bytes))));
    // Exactly one fatal error, checked before the second parse below adds its own to the same
    // handler.
    ASSERT_EQ(1u, errors->fatalErrors.size());
    EXPECT_FALSE(errors->fatalErrors[0].empty());
    // Expansion must stop within the cap and not merely fail in the end: with a cap of 1 the
    // handler may see at most 1024 characters.
    EXPECT_LE(handler->characterCount, input.capKilobytes ? input.capKilobytes * 1024ul : XmlDefaultSizeCap);

    ComPtr<ChunkedStream> stream = MakeComObject<ChunkedStream>(input.bytes, 4096);
    EXPECT_TRUE(FAILED(reader->parse(ObjectVariant(static_cast<IStream*>(stream.Get())))));
}

// Eleven inputs with two tests each make 22 runs.
INSTANTIATE_TEST_SUITE_P(Hostile, BadInputTest, testing::ValuesIn(BadInputs()), CaseName);

TEST(HostileXmlTest, ExternalEntitiesNeverReadALocalFile)
{
    std::mt19937_64 random(std::random_device{}());
    std::string secret = "SECRET-" + std::to_string(random());
    // The secret stands in the file twice: as bare text for references that include the file, and
    // inside a declaration of fromDtd for those that use it as a DTD.
    TempFile file(secret + "<!ENTITY fromDtd \"" + secret + "\">", ".dtd");
    std::wstring wideSecret(secret.begin(), secret.end());
    for (const std::string& target : {file.Path(), "file://" + file.Path()})
        for (const std::string& document : ExternalReferences(target))
            ParseEverywhere(document, wideSecret);
}

TEST(HostileXmlTest, ExternalDtdsNeverReachTheNetwork)
{
    LoopbackListener listener;
    // The text "never" occurs in none of the documents and only fills the parameter. The real
    // check is the listener's, after all parses are done.
    for (const std::string& document : ExternalReferences(listener.Url("/external.dtd")))
        ParseEverywhere(document, L"never");
    EXPECT_FALSE(listener.WasContacted());
}
