// The parsing info: its script-facing operations, the shared node-path tree and the
// compiled rules and filter.
#include "upnp/webservice/WebServiceTestHelpers.h"

#include <gtest/gtest.h>

using namespace webservice_test;

namespace {

std::vector<std::wstring> ChildNames(const NodePathStep& step)
{
    std::vector<std::wstring> names;
    for (const auto& child : step.children)
        names.push_back((child->kind == NodePathStep::Attribute ? L"@" : L"") + child->name);
    return names;
}

}

TEST(ParsingRulesTest, ParserCountKeepsTheFirstParsersAndIndexesAreChecked)
{
    ComPtr<WebServiceResultParsingInfo> info = MakeComObject<WebServiceResultParsingInfo>();
    info->SetItemParserCount(5);
    EXPECT_EQ(S_OK, info->SetItemParserPath(1, Bstr(L"/a/b").Get()));
    EXPECT_EQ(S_OK, info->AddItemParserEntry(1, Bstr(L"dc:title").Get(), Bstr(L"{./t}").Get(), Bstr(L".").Get()));
    info->SetItemParserCount(2);
    ASSERT_EQ(2u, info->Parsers().size());
    EXPECT_EQ(L"/a/b", info->Parsers()[1].itemPath);
    EXPECT_EQ(1u, info->Parsers()[1].entries.size());
    EXPECT_EQ(E_INVALIDARG, info->SetItemParserPath(2, Bstr(L"/x").Get()));
    EXPECT_EQ(E_INVALIDARG, info->AddItemParserEntry(-1, nullptr, nullptr, nullptr));
    info->SetItemParserCount(-3);
    EXPECT_TRUE(info->Parsers().empty());

    ILumaroWebServiceResultParsingInfo* none = nullptr;
    EXPECT_EQ(E_POINTER, WebServiceResultParsingInfo::CreateInstance(nullptr));
    ASSERT_EQ(S_OK, WebServiceResultParsingInfo::CreateInstance(&none));
    EXPECT_NE(nullptr, WebServiceResultParsingInfo::From(none));
    none->Release();
}

TEST(ParsingRulesTest, PathsShareStepsAndAttributesSortFirst)
{
    ComPtr<WebServiceResultParsingInfo> info =
        MakeInfo(L"/rss/channel/item", {{L"dc:title", L"{./title}", L"."}, {L"x", L"{/a/b}{/a/@b}", L""}});
    info->Compile();
    NodePathStep& root = info->Root();
    ASSERT_EQ((std::vector<std::wstring>{L"a", L"rss"}), ChildNames(root));
    EXPECT_EQ((std::vector<std::wstring>{L"@b", L"b"}), ChildNames(*root.FindChild(NodePathStep::Element, L"a")));
    NodePathStep* item = info->Parsers()[0].itemNode;
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(L"item", item->name);
    EXPECT_EQ((std::vector<std::wstring>{L"title"}), ChildNames(*item));
    EXPECT_EQ(item, info->Parsers()[0].propertyRules[0].context);
    info->Reset();
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(nullptr, info->Parsers()[0].itemNode);
}

TEST(ParsingRulesTest, EntriesBecomePropertyAndAttributeRules)
{
    ComPtr<WebServiceResultParsingInfo> info = MakeInfo(L"/r/i",
                                                        {{L"res", L"{./u}", L"."},
                                                         {L"res@size", L"{./s}", L"."},
                                                         {L"res@protocolInfo", L"p", L"."},
                                                         {L"dc:title", L"{./t}", L"."},
                                                         {L"dc:title", L"{./t2}", L"."},
                                                         {L"x@a", L"1", L"."},
                                                         {L"x", L"{./x}", L"."},
                                                         {L"@id", L"{./guid}", L"."}});
    info->Compile();
    const ItemParser& parser = info->Parsers()[0];
    std::vector<std::wstring> names;
    for (const PropertyRule& rule : parser.propertyRules)
        names.push_back(rule.name);
    EXPECT_EQ((std::vector<std::wstring>{L"res", L"dc:title", L"dc:title", L"x", L"x"}), names);
    ASSERT_EQ(2u, parser.propertyRules[0].attributes.size());
    EXPECT_EQ(L"protocolInfo", parser.propertyRules[0].attributes[0].name);
    EXPECT_EQ(L"size", parser.propertyRules[0].attributes[1].name);
    ASSERT_EQ(1u, parser.itemRule.attributes.size());
    EXPECT_EQ(L"id", parser.itemRule.attributes[0].name);
}

TEST(ParsingRulesTest, SuccessPathNeedsALeadingSlashAndFilterValuesAreLowerCased)
{
    ComPtr<WebServiceResultParsingInfo> info = MakeComObject<WebServiceResultParsingInfo>();
    info->SetSuccessCheck(Bstr(L"rsp/@stat").Get(), Bstr(L"ok").Get());
    info->SetFilter(Bstr(L"dc:title contains \"Live\" and upnp:genre = \"Rock\"").Get());
    info->Compile();
    EXPECT_EQ(nullptr, info->SuccessNode());
    ASSERT_EQ(3u, info->FilterTerms().size());
    EXPECT_EQ(L"live", info->FilterTerms()[0].value);
    EXPECT_EQ(L"Rock", info->FilterTerms()[1].value);

    info->SetSuccessCheck(Bstr(L"/rsp/@stat").Get(), Bstr(L"ok").Get());
    info->SetFilter(Bstr(L"*").Get());
    info->Compile();
    ASSERT_NE(nullptr, info->SuccessNode());
    EXPECT_EQ(NodePathStep::Attribute, info->SuccessNode()->kind);
    EXPECT_TRUE(info->FilterTerms().empty());
}
