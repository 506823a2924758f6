/*
 * Converts search criteria between their text and a postfix list, in which a logical operator
 * follows its two operands. ParseText handles the special texts and passes the rest to Parse,
 * whose Parser first pairs the parentheses and then reads terms and operators in one loop without
 * recursion. Format goes the other way, rebuilding the text with a stack of finished pieces. In
 * the list, an entry whose link is -1 is a term and any other is an operator.
 */
#include "avvocab/UpnpSearchCriteria.h"

#include "avvocab/EscapeUpnpString.h"
#include "avvocab/UpnpVocabularies.h"
#include "common/IsXmlName.h"
#include "platform/com/AsciiCase.h"

#include <utility>

namespace {
bool IsBlank(wchar_t c)
{
    return c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r' || c == L' ';
}

// For every '(' the position of its ')', or npos: parentheses inside double quotes do
// not count, and inside quotes a backslash makes the next character ordinary. One pass,
// so that deep nesting costs no more than the text's length.
std::vector<std::size_t> MatchParentheses(std::wstring_view text)
{
    // In "((a)b)" the entry at 0 becomes 5 and the one at 1 becomes 3; the other positions stay
    // npos.
    std::vector<std::size_t> matches(text.size(), std::wstring_view::npos);
    std::vector<std::size_t> open;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (quoted) {
            // Skips the escaped character as well, so an escaped quote does not end the quoted
            // part.
            if (c == L'\\')
                ++i;
            else if (c == L'"')
                quoted = false;
        } else if (c == L'"')
            quoted = true;
        else if (c == L'(')
            open.push_back(i);
        else if (c == L')' && !open.empty()) {
            matches[open.back()] = i;
            open.pop_back();
        }
    }
    return matches;
}

// The text of one parenthesis level: where it ends, where the parse goes on after its
// ')', and its own operator stack.
struct Level {
    std::size_t end;
    std::size_t resume;
    // Operators read but not yet written out. Keeping them per level stops an operator inside a
    // group from pulling out one that waits outside it.
    std::vector<UpnpLogicalOperator> operators;
};

// Terms go straight to the output, while operators wait on their level's stack until both operands
// are out. at_ is the read position shared by all methods; those that read take the level's end
// and do not go past it.
class Parser {
public:
    Parser(std::wstring_view text, std::vector<SearchCriterion>& output) : text_(text), output_(output) {}

    HRESULT Run()
    {
        std::vector<std::size_t> matches = MatchParentheses(text_);
        std::vector<Level> levels{Level{text_.size(), text_.size(), {}}};
        std::size_t terms = 0;
        for (;;) {
            // An operand: a parenthesised group or a term.
            std::size_t end = levels.back().end;
            SkipBlanks(end);
            if (at_ == end)
                return E_FAIL;
            if (text_[at_] == L'(') {
                std::size_t close = matches[at_];
                // The outermost level is in levels too, so the limit allows MaxNesting groups open
                // at once. A group has to close within the level that contains it.
                if (close == std::wstring_view::npos || close > end || levels.size() > UpnpSearchCriteria::MaxNesting)
                    return E_FAIL;
                levels.push_back(Level{close, close + 1, {}});
                ++at_;
                continue;
            }
            if (++terms > UpnpSearchCriteria::MaxTerms || FAILED(ReadTerm(end)))
                return E_FAIL;

            // After an operand: the end of the level, or a logical operator.
            for (;;) {
                // Repeats because several groups can end in a row, as in "((a))": each closed
                // level writes its remaining operators, and reading goes on behind its
                // parenthesis.
                Level& level = levels.back();
                SkipBlanks(level.end);
                if (at_ < level.end)
                    break;
                PopAll(level);
                if (levels.size() == 1)
                    return S_OK;
                // The resume position is read before pop_back, which destroys the level it is
                // stored in.
                at_ = level.resume;
                levels.pop_back();
            }
            Level& level = levels.back();
            // The word runs to the next blank, so an operator directly followed by "(" is read
            // together with it as one word.
            UpnpLogicalOperator logical = ParseUpnpLogicalOperator(ReadWord(level.end));
            if (logical == uloNone)
                return E_FAIL;
            SkipBlanks(level.end);
            if (at_ == level.end)
                return E_FAIL;
            // A waiting operator with a lower or equal value binds first and is written before the
            // new one. Equal operators thus group from the left: a and b and c gives a, b, and, c,
            // and.
            while (!level.operators.empty() && level.operators.back() <= logical)
                PopOne(level);
            level.operators.push_back(logical);
        }
    }

private:
    void SkipBlanks(std::size_t end)
    {
        while (at_ < end && IsBlank(text_[at_]))
            ++at_;
    }

    std::wstring_view ReadWord(std::size_t end)
    {
        std::size_t start = at_;
        while (at_ < end && !IsBlank(text_[at_]))
            ++at_;
        return text_.substr(start, at_ - start);
    }

    void PopOne(Level& level)
    {
        SearchCriterion entry;
        entry.link = level.operators.back();
        level.operators.pop_back();
        output_.push_back(std::move(entry));
    }

    void PopAll(Level& level)
    {
        while (!level.operators.empty())
            PopOne(level);
    }

    bool StartsWithKeyword(std::size_t end, std::wstring_view keyword) const
    {
        // at_ has not passed end, so the unsigned difference does not wrap.
        return end - at_ >= keyword.size() && EqualsIgnoringAsciiCase(text_.substr(at_, keyword.size()), keyword);
    }

    // Reads a property, an operator and a value, and adds the term only when all three are valid.
    // Property and operator each run to a blank, so a lone term written as dc:title="x" is one
    // word and fails.
    HRESULT ReadTerm(std::size_t end)
    {
        std::wstring_view property = ReadWord(end);
        if (at_ == end)
            return E_FAIL;
        SkipBlanks(end);
        UpnpSearchOperator op = ParseUpnpSearchOperator(ReadWord(end));
        if (op == usoNone)
            return E_FAIL;
        SearchCriterion term;
        SkipBlanks(end);
        if (op == usoExists) {
            if (StartsWithKeyword(end, L"true"))
                at_ += 4;
            else if (StartsWithKeyword(end, L"false")) {
                // The list has no value for exists; false is kept as an operator of its own, which
                // Format turns back into text.
                op = usoExistsFalse;
                at_ += 5;
            } else
                return E_FAIL;
        } else {
            if (at_ == end || text_[at_] != L'"')
                return E_FAIL;
            term.value = ReadQuotedValue(end);
        }

        std::size_t at = property.find(L'@');
        // Without an "@" the position is npos and the whole word is the property; "@id" gives an
        // empty property and the attribute "id".
        term.property = property.substr(0, at);
        if (at != std::wstring_view::npos)
            term.attribute = property.substr(at + 1);
        if ((term.property.empty() && term.attribute.empty()) || (!term.property.empty() && !IsXmlName(term.property))
            || (!term.attribute.empty() && !IsXmlName(term.attribute)))
            return E_FAIL;
        term.op = op;
        output_.push_back(std::move(term));
        return S_OK;
    }

    // From the opening quote to the next unescaped one (or the end of the level when it
    // is missing); "\\" and "\"" stand for their second character, any other backslash stays.
    std::wstring ReadQuotedValue(std::size_t end)
    {
        std::wstring value;
        for (++at_; at_ < end; ++at_) {
            wchar_t c = text_[at_];
            if (c == L'"') {
                ++at_;
                break;
            }
            // A backslash that is the last character of the level has nothing to escape and is
            // kept as it is.
            if (c == L'\\' && at_ + 1 < end) {
                wchar_t next = text_[++at_];
                if (next != L'\\' && next != L'"')
                    value += c;
                value += next;
                continue;
            }
            value += c;
        }
        return value;
    }

    std::wstring_view text_;
    std::vector<SearchCriterion>& output_;
    std::size_t at_ = 0;
};
}

namespace UpnpSearchCriteria {
HRESULT ParseText(std::wstring_view text, std::vector<SearchCriterion>& list)
{
    // The list is emptied even when the text is then refused. "*" succeeds with no criteria, while
    // an empty text is an error.
    list.clear();
    if (text == L"*")
        return S_OK;
    if (text.empty())
        return E_FAIL;
    return Parse(text, list);
}

// Appends to the list without clearing it. After a failure, the entries read before the error are
// still in it.
HRESULT Parse(std::wstring_view text, std::vector<SearchCriterion>& list)
{
    return Parser(text, list).Run();
}

// Each operator joins the two newest pieces in parentheses, so the result needs no precedence
// rules: a, b, and, c, or gives ((a and b) or c). The text is left unchanged on failure.
HRESULT Format(const std::vector<SearchCriterion>& list, std::wstring& text)
{
    if (list.empty()) {
        text = L"*";
        return S_OK;
    }
    std::vector<std::wstring> stack;
    for (const SearchCriterion& entry : list) {
        if (entry.link == -1) {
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
        // The right operand was pushed last, so it comes off first; the left one is then extended
        // in place as the joined piece.
        std::wstring right = std::move(stack.back());
        stack.pop_back();
        std::wstring& left = stack.back();
        left = L'(' + left + L' ' + std::wstring(word) + L' ' + right + L')';
    }
    // More than one piece left means that operators are missing between terms.
    if (stack.size() != 1)
        return E_INVALIDARG;
    text = std::move(stack.back());
    return S_OK;
}
}
