#include "common/UpnpSearchCriteria.h"

#include "common/EscapeUpnpString.h"
#include "common/IsXmlName.h"
#include "platform/com/AsciiCase.h"

#include <utility>

namespace
{
bool IsBlank(wchar_t c)
{
    return c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r' || c == L' ';
}

// For every '(' the position of its ')', or npos: parentheses inside double quotes do
// not count, and inside quotes a backslash makes the next character ordinary. One pass,
// so that deep nesting costs no more than the text's length.
std::vector<std::size_t> MatchParentheses(std::wstring_view text)
{
    std::vector<std::size_t> matches(text.size(), std::wstring_view::npos);
    std::vector<std::size_t> open;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        wchar_t c = text[i];
        if (quoted)
        {
            if (c == L'\\')
                ++i;
            else if (c == L'"')
                quoted = false;
        }
        else if (c == L'"')
            quoted = true;
        else if (c == L'(')
            open.push_back(i);
        else if (c == L')' && !open.empty())
        {
            matches[open.back()] = i;
            open.pop_back();
        }
    }
    return matches;
}

// The text of one parenthesis level: where it ends, where the parse goes on after its
// ')', and its own operator stack.
struct Level
{
    std::size_t end;
    std::size_t resume;
    std::vector<UpnpLogicalOperator> operators;
};

class Parser
{
public:
    Parser(std::wstring_view text, std::vector<SearchCriterion>& output) : m_text(text), m_output(output) {}

    HRESULT Run()
    {
        std::vector<std::size_t> matches = MatchParentheses(m_text);
        std::vector<Level> levels{Level{m_text.size(), m_text.size(), {}}};
        std::size_t terms = 0;
        for (;;)
        {
            // An operand: a parenthesised group or a term.
            std::size_t end = levels.back().end;
            SkipBlanks(end);
            if (m_at == end)
                return E_FAIL;
            if (m_text[m_at] == L'(')
            {
                std::size_t close = matches[m_at];
                if (close == std::wstring_view::npos || close > end || levels.size() > UpnpSearchCriteria::MaxNesting)
                    return E_FAIL;
                levels.push_back(Level{close, close + 1, {}});
                ++m_at;
                continue;
            }
            if (++terms > UpnpSearchCriteria::MaxTerms || FAILED(ReadTerm(end)))
                return E_FAIL;

            // After an operand: the end of the level, or a logical operator.
            for (;;)
            {
                Level& level = levels.back();
                SkipBlanks(level.end);
                if (m_at < level.end)
                    break;
                PopAll(level);
                if (levels.size() == 1)
                    return S_OK;
                m_at = level.resume;
                levels.pop_back();
            }
            Level& level = levels.back();
            UpnpLogicalOperator logical = ParseUpnpLogicalOperator(ReadWord(level.end));
            if (logical == uloNone)
                return E_FAIL;
            SkipBlanks(level.end);
            if (m_at == level.end)
                return E_FAIL;
            while (!level.operators.empty() && level.operators.back() <= logical)
                PopOne(level);
            level.operators.push_back(logical);
        }
    }

private:
    void SkipBlanks(std::size_t end)
    {
        while (m_at < end && IsBlank(m_text[m_at]))
            ++m_at;
    }

    std::wstring_view ReadWord(std::size_t end)
    {
        std::size_t start = m_at;
        while (m_at < end && !IsBlank(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

    void PopOne(Level& level)
    {
        SearchCriterion entry;
        entry.link = level.operators.back();
        level.operators.pop_back();
        m_output.push_back(std::move(entry));
    }

    void PopAll(Level& level)
    {
        while (!level.operators.empty())
            PopOne(level);
    }

    bool StartsWithKeyword(std::size_t end, std::wstring_view keyword) const
    {
        return end - m_at >= keyword.size() && EqualsIgnoringAsciiCase(m_text.substr(m_at, keyword.size()), keyword);
    }

    HRESULT ReadTerm(std::size_t end)
    {
        std::wstring_view property = ReadWord(end);
        if (m_at == end)
            return E_FAIL;
        SkipBlanks(end);
        UpnpSearchOperator op = ParseUpnpSearchOperator(ReadWord(end));
        if (op == usoNone)
            return E_FAIL;
        SearchCriterion term;
        SkipBlanks(end);
        if (op == usoExists)
        {
            if (StartsWithKeyword(end, L"true"))
                m_at += 4;
            else if (StartsWithKeyword(end, L"false"))
            {
                op = usoExistsFalse;
                m_at += 5;
            }
            else
                return E_FAIL;
        }
        else
        {
            if (m_at == end || m_text[m_at] != L'"')
                return E_FAIL;
            term.value = ReadQuotedValue(end);
        }

        std::size_t at = property.find(L'@');
        term.property = property.substr(0, at);
        if (at != std::wstring_view::npos)
            term.attribute = property.substr(at + 1);
        if ((term.property.empty() && term.attribute.empty()) ||
            (!term.property.empty() && !IsXmlName(term.property)) ||
            (!term.attribute.empty() && !IsXmlName(term.attribute)))
            return E_FAIL;
        term.op = op;
        m_output.push_back(std::move(term));
        return S_OK;
    }

    // From the opening quote to the next unescaped one (or the end of the level when it
    // is missing); "\\" and "\"" stand for their second character, any other backslash stays.
    std::wstring ReadQuotedValue(std::size_t end)
    {
        std::wstring value;
        for (++m_at; m_at < end; ++m_at)
        {
            wchar_t c = m_text[m_at];
            if (c == L'"')
            {
                ++m_at;
                break;
            }
            if (c == L'\\' && m_at + 1 < end)
            {
                wchar_t next = m_text[++m_at];
                if (next != L'\\' && next != L'"')
                    value += c;
                value += next;
                continue;
            }
            value += c;
        }
        return value;
    }

    std::wstring_view m_text;
    std::vector<SearchCriterion>& m_output;
    std::size_t m_at = 0;
};
}

namespace UpnpSearchCriteria
{
HRESULT ParseText(std::wstring_view text, std::vector<SearchCriterion>& list)
{
    list.clear();
    if (text == L"*")
        return S_OK;
    if (text.empty())
        return E_FAIL;
    return Parse(text, list);
}

HRESULT Parse(std::wstring_view text, std::vector<SearchCriterion>& list)
{
    return Parser(text, list).Run();
}

HRESULT Format(const std::vector<SearchCriterion>& list, std::wstring& text)
{
    if (list.empty())
    {
        text = L"*";
        return S_OK;
    }
    std::vector<std::wstring> stack;
    for (const SearchCriterion& entry : list)
    {
        if (entry.link == -1)
        {
            std::wstring term = entry.property;
            if (!entry.attribute.empty())
                term += L'@' + entry.attribute;
            term += L' ';
            term += entry.op == usoExistsFalse ? std::wstring_view(L"exists") : UpnpSearchOperatorName(entry.op);
            term += L' ';
            if (entry.op == usoExists)
                term += L"true";
            else if (entry.op == usoExistsFalse)
                term += L"false";
            else
                term += L'"' + EscapeUpnpString(entry.value) + L'"';
            stack.push_back(std::move(term));
            continue;
        }
        std::wstring_view word = UpnpLogicalOperatorName(entry.link);
        if (word.empty() || stack.size() < 2)
            return E_INVALIDARG;
        std::wstring right = std::move(stack.back());
        stack.pop_back();
        std::wstring& left = stack.back();
        left = L'(' + left + L' ' + std::wstring(word) + L' ' + right + L')';
    }
    if (stack.size() != 1)
        return E_INVALIDARG;
    text = std::move(stack.back());
    return S_OK;
}
}
