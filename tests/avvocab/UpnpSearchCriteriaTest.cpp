/*
 * Checks the parser that turns UPnP search texts into a postfix list and the formatter that turns
 * such a list back into text. In the list each logical entry follows its two operands, so
 * parentheses and precedence live in the order alone. Accepted texts go through parsing,
 * formatting and parsing again, and both lists must agree. Other tests cover refused texts, broken
 * lists, the size limits and the operator names that both directions rely on.
 */
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/EscapeUpnpString.h"
#include "avvocab/UpnpVocabularies.h"

#include <gtest/gtest.h>

namespace {
// The postfix list in a short form: terms as "property@attribute op value", logical
// entries as "AND" and "OR".
std::wstring Postfix(const std::vector<SearchCriterion>& list)
{
    std::wstring text;
    for (const SearchCriterion& entry : list) {
        if (!text.empty())
            text += L" | ";
        // The link decides the kind of entry: a term has neither link value, and only then do its
        // property, operator and value matter.
        if (entry.link == uloAnd)
            text += L"AND";
        else if (entry.link == uloOr)
            text += L"OR";
        else
            text += entry.property + (entry.attribute.empty() ? L"" : L"@" + entry.attribute) + L" "
                + std::to_wstring(entry.op) + L" " + entry.value;
    }
    return text;
}

// The separator goes between pieces only, so Repeat("x", 3, ",") gives "x,x,x".
std::wstring Repeat(const std::wstring& piece, int count, const std::wstring& separator = L"")
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += (i ? separator : L"") + piece;
    return text;
}
}

TEST(UpnpSearchCriteriaTest, PostfixAndFormat)
{
    // "and" binds tighter than "or", and equal operators group from the left. For "a or b and c"
    // the terms come first, then AND joins b and c, then OR joins a with that result. Format puts
    // parentheses round each pair, so its text may differ from the input. A value without its
    // closing quote runs to the end of the text. In the case with "\n" the unknown escape is kept
    // as two characters, and Format doubles its backslash, which parses back to the same value.
    struct Case {
        std::wstring text;
        std::wstring postfix;
        std::wstring formatted;
    } cases[] = {
        {L"upnp:class derivedfrom \"object.item.audioItem\" and dc:title contains \"Love\"",
         L"upnp:class 8 object.item.audioItem | dc:title 6 Love | AND",
         L"(upnp:class derivedfrom \"object.item.audioItem\" and dc:title contains \"Love\")"},
        {L"a = \"1\" or b = \"2\" and c = \"3\"", L"a 0 1 | b 0 2 | c 0 3 | AND | OR",
         L"(a = \"1\" or (b = \"2\" and c = \"3\"))"},
        {L"a = \"1\" and b = \"2\" or c = \"3\"", L"a 0 1 | b 0 2 | AND | c 0 3 | OR",
         L"((a = \"1\" and b = \"2\") or c = \"3\")"},
        {L"a = \"1\" or b = \"2\" or c = \"3\"", L"a 0 1 | b 0 2 | OR | c 0 3 | OR",
         L"((a = \"1\" or b = \"2\") or c = \"3\")"},
        {L"a = \"1\" and b = \"2\" and c = \"3\"", L"a 0 1 | b 0 2 | AND | c 0 3 | AND",
         L"((a = \"1\" and b = \"2\") and c = \"3\")"},
        {L"a = \"1\" and (b = \"2\" or c = \"3\")", L"a 0 1 | b 0 2 | c 0 3 | OR | AND",
         L"(a = \"1\" and (b = \"2\" or c = \"3\"))"},
        {L"( ( a != \"(x)\" ) )", L"a 1 (x)", L"a != \"(x)\""},
        {L"res@size exists true", L"res@size 9 ", L"res@size exists true"},
        {L"@id EXISTS False", L"@id 10 ", L"@id exists false"},
        {L"dc:title = \"say \\\"hi\\\" \\\\ \\n\"", L"dc:title 0 say \"hi\" \\ \\n",
         L"dc:title = \"say \\\"hi\\\" \\\\ \\\\n\""},
        {L"\t\v\f\r\na\n<\n\"1\"\n", L"a 2 1", L"a < \"1\""},
        {L"a CONTAINS \"x\" AND b doesnotcontain \"y\" Or c >= \"z\"", L"a 6 x | b 7 y | AND | c 5 z | OR",
         L"((a contains \"x\" and b doesNotContain \"y\") or c >= \"z\")"},
        {L"a <= \"1\" and b > \"2\"", L"a 3 1 | b 4 2 | AND", L"(a <= \"1\" and b > \"2\")"},
        {L"dc:title = \"open", L"dc:title 0 open", L"dc:title = \"open\""},
    };
    for (const Case& c : cases) {
        std::vector<SearchCriterion> list;
        ASSERT_EQ(S_OK, UpnpSearchCriteria::ParseText(c.text, list)) << c.text;
        EXPECT_EQ(c.postfix, Postfix(list)) << c.text;
        std::wstring formatted;
        ASSERT_EQ(S_OK, UpnpSearchCriteria::Format(list, formatted));
        EXPECT_EQ(c.formatted, formatted);
        // The formatted text is parsed again because its added parentheses and escapes must not
        // change the order of the entries or their values.
        std::vector<SearchCriterion> again;
        ASSERT_EQ(S_OK, UpnpSearchCriteria::ParseText(formatted, again)) << formatted;
        EXPECT_EQ(c.postfix, Postfix(again));
    }
}

TEST(UpnpSearchCriteriaTest, EverythingAndErrors)
{
    // "*" matches everything and is held as an empty list; the entry put in beforehand must be
    // gone. Format turns the empty list back into "*", whereas an empty text is refused below.
    std::vector<SearchCriterion> list{SearchCriterion{}};
    EXPECT_EQ(S_OK, UpnpSearchCriteria::ParseText(L"*", list));
    EXPECT_TRUE(list.empty());
    std::wstring text;
    ASSERT_EQ(S_OK, UpnpSearchCriteria::Format(list, text));
    EXPECT_EQ(L"*", text);

    // Operators and "and" need white space around them, so "a=" and ")and(" fail. Names may not
    // start with a digit or with "xml" in either case, values need quotes, and "exists" takes only
    // true or false.
    const wchar_t* failures[] = {
        L"",
        L"   ",
        L"a = \"1\" and",
        L"a = \"1\" and   ",
        L"a = \"1\" xor b = \"2\"",
        L"(a = \"1\"",
        L"a = \"1\")",
        L"()",
        L"@ exists true",
        L"xmlns:foo = \"1\"",
        L"XML = \"1\"",
        L"a@1b = \"1\"",
        L"1a = \"1\"",
        L"a",
        L"a =",
        L"a = 1",
        L"a like \"1\"",
        L"a exists maybe",
        L"a exists",
        L"a=\"1\"",
        L"(a = \"1\")and(b = \"2\")",
    };
    for (const wchar_t* failure : failures)
        EXPECT_EQ(E_FAIL, UpnpSearchCriteria::ParseText(failure, list)) << failure;
}

TEST(UpnpSearchCriteriaTest, FormatRefusesBrokenPostfix)
{
    // A term has link -1; a logical entry leaves its text fields empty.
    SearchCriterion term{L"a", L"", L"1", usoEqual, -1};
    SearchCriterion andEntry{L"", L"", L"", usoNone, uloAnd};
    SearchCriterion badLink{L"", L"", L"", usoNone, 2};
    std::wstring text;
    // Format works like a stack: AND needs two operands before it, and exactly one result may be
    // left at the end. One term with AND has too few operands, two terms alone leave two results,
    // and link 2 is no known operator.
    EXPECT_EQ(E_INVALIDARG, UpnpSearchCriteria::Format({term, andEntry}, text));
    EXPECT_EQ(E_INVALIDARG, UpnpSearchCriteria::Format({term, term}, text));
    EXPECT_EQ(E_INVALIDARG, UpnpSearchCriteria::Format({term, term, badLink}, text));
    // An operator without a name is not refused; its empty name leaves two spaces between property
    // and value.
    SearchCriterion odd{L"a", L"", L"1", usoNone, -1};
    ASSERT_EQ(S_OK, UpnpSearchCriteria::Format({odd}, text));
    EXPECT_EQ(L"a  \"1\"", text);
}

TEST(UpnpSearchCriteriaTest, LongAndDeepTextsFailWithoutHarm)
{
    std::vector<SearchCriterion> list;
    std::wstring manyTerms = Repeat(L"dc:title = \"x\"", 10000, L" or ");
    EXPECT_EQ(E_FAIL, UpnpSearchCriteria::ParseText(manyTerms, list));
    // Nesting and term count are limited separately: this text has a single term, the one before
    // it no parentheses at all.
    std::wstring deep = Repeat(L"(", 10000) + L"a = \"1\"" + Repeat(L")", 10000);
    EXPECT_EQ(E_FAIL, UpnpSearchCriteria::ParseText(deep, list));
    std::wstring unbalanced = Repeat(L"(", 100000);
    EXPECT_EQ(E_FAIL, UpnpSearchCriteria::ParseText(unbalanced, list));

    std::wstring allowedTerms = Repeat(L"dc:title = \"x\"", static_cast<int>(UpnpSearchCriteria::MaxTerms), L" and ");
    EXPECT_EQ(S_OK, UpnpSearchCriteria::ParseText(allowedTerms, list));
    // Joining n terms takes n - 1 logical entries, so 3 terms would give 5 entries.
    EXPECT_EQ(2 * UpnpSearchCriteria::MaxTerms - 1, list.size());
    int depth = static_cast<int>(UpnpSearchCriteria::MaxNesting);
    std::wstring allowedDepth = Repeat(L"(", depth) + L"a = \"1\"" + Repeat(L")", depth);
    EXPECT_EQ(S_OK, UpnpSearchCriteria::ParseText(allowedDepth, list));
    // One more pair round the deepest accepted text is enough to pass the limit.
    std::wstring tooDeep = L"(" + allowedDepth + L")";
    EXPECT_EQ(E_FAIL, UpnpSearchCriteria::ParseText(tooDeep, list));
}

TEST(UpnpSearchCriteriaTest, OperatorVocabularies)
{
    EXPECT_EQ(usoDerivedFrom, ParseUpnpSearchOperator(L"DerivedFrom"));
    EXPECT_EQ(usoExists, ParseUpnpSearchOperator(L"exists"));
    EXPECT_EQ(usoNone, ParseUpnpSearchOperator(L"exist"));
    EXPECT_EQ(usoNone, ParseUpnpSearchOperator(L""));
    EXPECT_EQ(L"doesNotContain", UpnpSearchOperatorName(usoDoesNotContain));
    // This value has no name of its own: in a text it is written as "exists" followed by "false".
    EXPECT_EQ(L"", UpnpSearchOperatorName(usoExistsFalse));
    EXPECT_EQ(L"", UpnpSearchOperatorName(usoNone));
    EXPECT_EQ(uloOr, ParseUpnpLogicalOperator(L"OR"));
    EXPECT_EQ(uloNone, ParseUpnpLogicalOperator(L"andor"));
    EXPECT_EQ(L"and", UpnpLogicalOperatorName(uloAnd));
    EXPECT_EQ(L"", UpnpLogicalOperatorName(uloNone));
    EXPECT_EQ(L"", UpnpLogicalOperatorName(-1));
}

TEST(UpnpSearchCriteriaTest, EscapeUpnpString)
{
    EXPECT_EQ(L"say \\\"hi\\\" \\\\ now", EscapeUpnpString(L"say \"hi\" \\ now"));
    EXPECT_EQ(L"", EscapeUpnpString(L""));
}
