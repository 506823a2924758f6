/*
 * Checks how search criteria, sort criteria and filters are cut down to what a server can handle,
 * without a network or a control point. Texts are parsed into lists, adapted in place and, in most
 * cases, formatted back for comparison. Three inputs decide the outcome: whether the server is an
 * own one, whether its capabilities have been answered, and what they list. Search criteria can
 * end up as not worth sending at all, whereas sort criteria and filters just get shorter.
 */
#include "upnp/control/RequestAdaptation.h"

#include "avvocab/UpnpFilter.h"
#include "avvocab/UpnpSearchCriteria.h"

#include <gtest/gtest.h>

namespace {

using RequestAdaptation::AdaptSearchCriteria;

ServerCapabilities Capabilities(std::vector<std::wstring> texts)
{
    ServerCapabilities capabilities;
    // The first argument stands for a "*" answer; false means that the listed texts are the whole
    // answer.
    capabilities.Take(false, texts.data(), texts.size());
    return capabilities;
}

// The adapted criteria as sent, or "not sent".
std::wstring Adapted(const std::wstring& text, const ServerCapabilities& searchable, bool ownServer = false)
{
    std::vector<SearchCriterion> criteria;
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(UpnpSearchCriteria::ParseText(text, criteria), S_OK) << text;
    if (!AdaptSearchCriteria(criteria, ownServer, searchable))
        return L"not sent";
    std::wstring sent;
    EXPECT_EQ(UpnpSearchCriteria::Format(criteria, sent), S_OK);
    return sent;
}

TEST(RequestAdaptationTest, SearchCriteriaForAForeignServer)
{
    const ServerCapabilities searchable = Capabilities({L"upnp:class", L"dc:title", L"upnp:class@name"});
    const std::wstring audio = L"upnp:class derivedfrom \"object.item.audioItem\"";
    struct Case {
        std::wstring criteria;
        std::wstring sent;
    };
    // A term the server cannot match counts as false, or as true when it is a "!=". False sinks an
    // "and" and drops out of an "or"; true drops out of an "and", and a list that is wholly true
    // becomes "*". So (dc:creator or upnp:lmrmediaid) is false or false, and the "and" with
    // dc:title is not sent. Some class values are unmatchable on a foreign server although
    // upnp:class is listed, yet the same value compared with upnp:class@name passes through.
    const Case cases[] = {
        {audio + L" and upnp:lmrmediaid = \"5\"", L"not sent"},
        {audio + L" or upnp:lmrmediaid = \"5\"", audio},
        {L"upnp:class != \"object.item.bookmark\"", L"*"},
        {L"upnp:class = \"object.item.cdimg\"", L"not sent"},
        {L"upnp:class@name = \"object.item.cdimg\"", L"upnp:class@name = \"object.item.cdimg\""},
        {L"upnp:lmrmediaid != \"5\" and dc:title contains \"a\"", L"dc:title contains \"a\""},
        {L"dc:creator = \"x\" or dc:title = \"y\"", L"dc:title = \"y\""},
        {L"(dc:creator = \"x\" or upnp:lmrmediaid = \"1\") and dc:title = \"y\"", L"not sent"},
        {L"(" + audio + L" or upnp:class = \"object.item.qan\") and (dc:title = \"a\" or dc:title = \"b\")",
         L"(" + audio + L" and (dc:title = \"a\" or dc:title = \"b\"))"},
        {L"*", L"*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Adapted(c.criteria, searchable), c.sent) << c.criteria;
}

TEST(RequestAdaptationTest, OwnServersAndUnansweredCapabilities)
{
    const std::wstring criteria = L"upnp:lmrmediaid = \"5\" and dc:title = \"a\"";
    // An own server gets the criteria whole, even while its capabilities are still unanswered.
    EXPECT_EQ(Adapted(criteria, ServerCapabilities(), true), L"(upnp:lmrmediaid = \"5\" and dc:title = \"a\")");
    // Before GetSearchCapabilities has answered nothing foreign can be matched.
    EXPECT_EQ(Adapted(L"dc:title = \"a\"", ServerCapabilities()), L"not sent");
    ServerCapabilities everything;
    // After "*" no list is consulted, so the otherwise unlisted upnp:genre stays in.
    everything.Take(true, nullptr, 0);
    EXPECT_EQ(Adapted(L"dc:title = \"a\" and upnp:genre = \"b\"", everything),
              L"(dc:title = \"a\" and upnp:genre = \"b\")");
}

TEST(RequestAdaptationTest, AMalformedListIsSentUnchangedAndNothingIsReadOutsideIt)
{
    SearchCriterion title;
    title.property = L"dc:title";
    title.value = L"a";
    title.op = usoEqual;
    SearchCriterion own = title;
    own.property = L"upnp:lmrmediaid";
    SearchCriterion conjunction;
    conjunction.link = uloAnd;
    // The lists are postfix, with a link after its two operands. The first leaves two operands
    // unjoined, the second and third have links that lack operands, and the fourth has one link
    // too many.
    const std::vector<std::vector<SearchCriterion>> malformed = {
        {title, own},
        {conjunction},
        {own, conjunction},
        {title, own, conjunction, conjunction},
    };
    const ServerCapabilities searchable = Capabilities({L"dc:title"});
    for (const auto& list : malformed) {
        // Adaptation works in place, so it gets a copy and the original stays available for
        // comparison.
        std::vector<SearchCriterion> criteria = list;
        EXPECT_TRUE(AdaptSearchCriteria(criteria, false, searchable));
        // Has to stop the test on a mismatch, because the loop below indexes both lists.
        ASSERT_EQ(criteria.size(), list.size());
        for (std::size_t at = 0; at < list.size(); ++at) {
            EXPECT_EQ(criteria[at].property, list[at].property);
            EXPECT_EQ(criteria[at].op, list[at].op);
        }
    }
}

TEST(RequestAdaptationTest, SortCriteriaAndFilter)
{
    struct Case {
        std::wstring sort;
        ServerCapabilities sortable;
        bool ownServer;
        std::wstring sent;
    };
    ServerCapabilities everything;
    everything.Take(true, nullptr, 0);
    const ServerCapabilities titleAndArtist = Capabilities({L"upnp:artist", L"dc:title"});
    // An unlisted property goes, and before the capabilities are answered that means every one,
    // leaving an empty text. Own properties go to no foreign server, not even one that answered
    // "*". An own server gets the order untouched without any capabilities.
    const Case cases[] = {
        {L"+upnp:album,-dc:title", titleAndArtist, false, L"-dc:title"},
        {L"+upnp:album,-dc:title", ServerCapabilities(), false, L""},
        {L"+upnp:lmrrating,-dc:title", everything, false, L"-dc:title"},
        {L"+upnp:lmrrating,+upnp:album", ServerCapabilities(), true, L"+upnp:lmrrating,+upnp:album"},
    };
    for (const Case& c : cases) {
        std::vector<SortCriterion> criteria;
        ASSERT_EQ(UpnpSortCriteria::Parse(c.sort, criteria), S_OK);
        RequestAdaptation::TrimSortCriteria(criteria, c.ownServer, c.sortable);
        EXPECT_EQ(UpnpSortCriteria::Format(criteria), c.sent) << c.sort;
    }

    for (const bool own : {true, false}) {
        UpnpFilterList filter{std::vector<UpnpFilterEntry>()};
        ASSERT_EQ(UpnpFilter::Parse(L"upnp:lmrmediaid,dc:title", *filter), S_OK);
        // The filter depends only on whose server it is; capabilities play no part.
        RequestAdaptation::TrimFilter(filter, own);
        EXPECT_EQ(UpnpFilter::Format(*filter), own ? L"upnp:lmrmediaid,dc:title" : L"dc:title");
    }
}

TEST(RequestAdaptationTest, CapabilityTestsSayYesUntilTheAnswerAndAfterStar)
{
    ServerCapabilities capabilities;
    // Unlike the adaptation of criteria, which treats unanswered capabilities as matching nothing,
    // this test says yes until there is an answer.
    EXPECT_TRUE(capabilities.Allows(L"upnp:genre", L""));
    const std::wstring listed[] = {L"res@size", L"", L"dc:title"};
    // The list holds an attribute, an empty text and a plain property. "res@size" allows size on
    // res but not res itself, and the empty entry must not make an empty name acceptable.
    capabilities.Take(false, listed, 3);
    EXPECT_TRUE(capabilities.Allows(L"res", L"size"));
    EXPECT_TRUE(capabilities.Allows(L"dc:title", L""));
    EXPECT_FALSE(capabilities.Allows(L"res", L""));
    EXPECT_FALSE(capabilities.Allows(L"", L""));
    // A later answer replaces the earlier one, so "*" lifts the limits of the list.
    capabilities.Take(true, nullptr, 0);
    EXPECT_TRUE(capabilities.Allows(L"upnp:genre", L""));
}

} // namespace
