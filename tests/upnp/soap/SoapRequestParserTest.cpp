/*
 * Feeds hand-built Browse request envelopes to the parser and checks what lands in the action. The
 * builders nest: the argument list goes into an envelope, and the envelope goes to the parser
 * together with the Browse row's in-arguments. A fresh action is made for each body, so no field
 * can carry over from an earlier case. Bad bodies are judged by the failed result, and the
 * external entity test also looks at the field that would have received the text.
 */
#include "upnp/soap/SoapRequestParser.h"

#include "support/TemporaryFolder.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/UpnpActionFactory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// No holder is added in these tests, so the smart pointer is the action's one owner and deletes it
// directly.
struct ActionRelease {
    void operator()(UpnpAction* action) const { delete action; }
};

// The downcast relies on the factory making a CdsBrowseAction for uaiBrowse. No responder is
// passed, as parsing in-arguments sends no answer.
std::unique_ptr<CdsBrowseAction, ActionRelease> NewBrowse()
{
    UpnpAction* action = nullptr;
    EXPECT_EQ(S_OK, UpnpActionFactory::Browse(&action, nullptr, uaiBrowse, usiContentDirectory));
    return std::unique_ptr<CdsBrowseAction, ActionRelease>(static_cast<CdsBrowseAction*>(action));
}

std::string Envelope(const std::string& arguments, const std::string& prolog = "<?xml version=\"1.0\"?>")
{
    return prolog
        + "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
          "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
        + arguments + "</u:Browse></s:Body></s:Envelope>";
}

// The default values are the ones the tests expect back: StartingIndex 5 and RequestedCount 25.
// Passing an empty string leaves the count out, and passing two elements duplicates it.
std::string BrowseInArguments(const std::string& requestedCount = "<RequestedCount>25</RequestedCount>")
{
    return "<ObjectID>0</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
           "<StartingIndex>5</StartingIndex>"
        + requestedCount + "<SortCriteria></SortCriteria>";
}

HRESULT Parse(const std::string& body, CdsBrowseAction& action)
{
    return SoapRequestParser::Parse(body, action, UpnpActionTable::Row(uaiBrowse).in);
}

TEST(SoapRequestParser, FillsTheInArguments)
{
    struct Case {
        const char* what;
        std::string body;
    };
    const std::string noPrefixes = "<Envelope><Body><Browse>" + BrowseInArguments() + "</Browse></Body></Envelope>";
    // In the nested case the text is 2, then 9 inside the inner element, then 5: the parser must
    // join the outer pieces to 25 and not read 295.
    const Case cases[] = {
        {"plain", Envelope(BrowseInArguments())},
        {"no prefixes, no declaration", noPrefixes},
        {"blanks between elements", Envelope("\n  " + BrowseInArguments() + "\n")},
        {"an extra argument", Envelope("<Extra>1</Extra>" + BrowseInArguments())},
        {"a nested element's text is not collected",
         Envelope(BrowseInArguments("<RequestedCount>2<b>9</b>5</RequestedCount>"))},
        {"CDATA", Envelope(BrowseInArguments("<RequestedCount><![CDATA[25]]></RequestedCount>"))},
        {"Latin-1 declared", Envelope(BrowseInArguments(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")},
    };
    for (const Case& c : cases) {
        auto action = NewBrowse();
        ASSERT_EQ(S_OK, Parse(c.body, *action)) << c.what;
        EXPECT_EQ(L"0", action->objectId) << c.what;
        EXPECT_EQ(ubfBrowseDirectChildren, action->browseFlag) << c.what;
        EXPECT_EQ(5u, action->startingIndex) << c.what;
        EXPECT_EQ(25u, action->requestedCount) << c.what;
    }
}

TEST(SoapRequestParser, RefusesBadBodies)
{
    struct Case {
        const char* what;
        std::string body;
    };
    // Entity a holds 10 characters and b to g each repeat the one before ten times, so expanding g
    // would yield 10,000,000 characters.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>";
    // The cut at 200 characters falls inside the start tag of u:Browse, within its namespace
    // attribute, so the XML ends in the middle of a tag.
    const Case cases[] = {
        {"RequestedCount missing", Envelope(BrowseInArguments(""))},
        {"RequestedCount twice",
         Envelope(BrowseInArguments("<RequestedCount>1</RequestedCount><RequestedCount>2</RequestedCount>"))},
        {"not well-formed", Envelope(BrowseInArguments()).substr(0, 200)},
        {"empty", ""},
        {"billion laughs", Envelope(BrowseInArguments("<RequestedCount>&g;</RequestedCount>"), laughs)},
    };
    for (const Case& c : cases) {
        auto action = NewBrowse();
        EXPECT_TRUE(FAILED(Parse(c.body, *action))) << c.what;
    }
}

TEST(SoapRequestParser, NeverReadsAnExternalEntity)
{
    test_support::TemporaryFolder folder;
    const std::string secret = folder.Path() + "/secret.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parse runs.
    std::ofstream(secret) << "TOP-SECRET-4711";
    const std::string prolog =
        "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY x SYSTEM \"file://" + secret + "\">]>";
    auto action = NewBrowse();
    EXPECT_TRUE(FAILED(Parse(Envelope("<ObjectID>&x;</ObjectID>" + BrowseInArguments().substr(21), prolog), *action)));
    // A failed parse alone would not show that the file stayed unread, as the text could have
    // reached the field before the failure.
    EXPECT_EQ(std::wstring::npos, action->objectId.find(L"TOP-SECRET"));
}

} // namespace
