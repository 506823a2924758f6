/*
 * Cuts the text into tokens and converts them to values on request. Next does all the scanning and
 * moves the one position at_; Peek and the Read methods are built on it. Tokens are views into the
 * text, which must therefore outlive them. A Read method consumes its token even when it fails, so
 * a caller cannot try another kind afterwards.
 */
#include "platform/d3d/XFileLexer.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsSpaceOrSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';';
}

bool EndsWord(char c)
{
    // Lets "Mesh{" split into a name and a brace without a space between them.
    return IsSpaceOrSeparator(c) || c == '{' || c == '}' || c == '"' || c == '<' || c == '#' || c == '/';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}

void XFileLexer::SkipSpaceAndSeparators()
{
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (IsSpaceOrSeparator(c)) {
            ++at_;
        } else if (c == '#' || (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/')) {
            while (at_ < text_.size() && text_[at_] != '\n')
                ++at_;
        } else {
            return;
        }
    }
}

XToken XFileLexer::Next()
{
    SkipSpaceAndSeparators();
    if (at_ >= text_.size())
        return {XTokenKind::End, {}};
    const size_t start = at_;
    const char c = text_[at_];
    if (c == '{' || c == '}') {
        ++at_;
        return {c == '{' ? XTokenKind::Open : XTokenKind::Close, text_.substr(start, 1)};
    }
    if (c == '"' || c == '<') {
        const size_t end = text_.find(c == '"' ? '"' : '>', at_ + 1);
        // Without its closing character the rest of the text is used up, so the following call
        // returns End.
        if (end == std::string_view::npos) {
            at_ = text_.size();
            return {XTokenKind::Bad, {}};
        }
        at_ = end + 1;
        return {c == '"' ? XTokenKind::String : XTokenKind::Guid, text_.substr(start + 1, end - start - 1)};
    }
    while (at_ < text_.size() && !EndsWord(text_[at_]))
        ++at_;
    if (at_ == start) {
        // A lone '/' that starts no comment.
        ++at_;
        return {XTokenKind::Bad, text_.substr(start, 1)};
    }
    const std::string_view word = text_.substr(start, at_ - start);
    // Only the start decides: "-.5" and "1abc" are both numbers here, and the Read methods refuse
    // the second. A lone "-" is a name.
    const bool number = IsDigit(word[0])
        || ((word[0] == '-' || word[0] == '+' || word[0] == '.') && word.size() > 1
            && (IsDigit(word[1]) || word[1] == '.'));
    return {number ? XTokenKind::Number : XTokenKind::Name, word};
}

XToken XFileLexer::Peek()
{
    const size_t at = at_;
    const XToken token = Next();
    at_ = at;
    return token;
}

bool XFileLexer::ReadFloat(float* value)
{
    const XToken token = Next();
    if (token.kind != XTokenKind::Number)
        return false;
    std::string_view text = token.text;
    // from_chars accepts a leading minus but no plus.
    if (text[0] == '+')
        text.remove_prefix(1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole token must be used up, and the range is checked before the narrowing to float,
    // which could not hold a value such as 1e300.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)
        || std::fabs(parsed) > std::numeric_limits<float>::max())
        return false;
    *value = static_cast<float>(parsed);
    return true;
}

bool XFileLexer::ReadWord(DWORD* value)
{
    const XToken token = Next();
    if (token.kind != XTokenKind::Number)
        return false;
    // Signs and fractions fail: "1.5" stops at the dot. *value may have been written even then, so
    // it counts only when the result is true.
    const auto [end, error] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), *value);
    return error == std::errc() && end == token.text.data() + token.text.size();
}

bool XFileLexer::ReadString(std::string* value)
{
    const XToken token = Next();
    if (token.kind != XTokenKind::String)
        return false;
    *value = std::string(token.text);
    return true;
}

bool XFileLexer::ReadCount(size_t numbersPerElement, DWORD* count)
{
    if (!ReadWord(count))
        return false;
    // Each number takes at least one character and one separator.
    const size_t left = text_.size() - at_;
    // Nine numbers need at least 9 digits and 8 separators, 17 characters, and 17 / 2 + 1 = 9 just
    // lets them through. The test is a lower bound; the elements may still turn out to be missing
    // when they are read.
    return *count == 0 || static_cast<size_t>(*count) * numbersPerElement <= left / 2 + 1;
}
