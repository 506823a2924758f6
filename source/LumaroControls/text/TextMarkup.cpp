/*
 * Turns marked-up text into a flat list of text runs, each with a kind and a font number. Both
 * parsers scan once from left to right, cutting at line feeds and at tags in angle brackets, and
 * decode character escapes only after the tags are found, so an escaped bracket never opens a tag.
 * The multiline parser gathers trimmed paragraphs and separators and produces no links. The
 * single-line parser keeps spaces and marks link text. An opening bracket without a closing one
 * discards the rest of the text.
 */
#include "LumaroControls/text/TextMarkup.h"

#include "common/TextEncoders.h"

#include <climits>
#include <cwctype>
#include <string>

namespace {

struct FontChoice {
    int font = 1;
    LONG sizeDelta = 0;
};

// A number read as _wtol reads it: blanks, a sign, then digits; saturated to LONG.
LONG ReadLong(std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Clamping on each digit keeps value from overflowing however long the number is. The
        // lowest result is -LONG_MAX, so ReadFontTag can negate it.
        if (value > LONG_MAX)
            value = LONG_MAX;
    }
    return static_cast<LONG>(negative ? -value : value);
}

// "f1".."f5" by their first two characters; the third may give a signed size step.
bool ReadFontTag(std::wstring_view tag, FontChoice& choice)
{
    // The letter must be lower case, and choice is left alone when the tag does not match.
    if (tag.size() < 2 || tag[0] != L'f' || tag[1] < L'1' || tag[1] > L'5')
        return false;
    choice.font = tag[1] - L'0';
    choice.sizeDelta = 0;
    if (tag.size() > 2 && (tag[2] == L'+' || tag[2] == L'-')) {
        // For "f3+2" this reads "2" and gives +2; "f3-" reads an empty rest and gives 0. ReadLong
        // takes a sign of its own, so "f3--2" also ends at +2.
        const LONG value = ReadLong(tag.substr(3));
        choice.sizeDelta = tag[2] == L'-' ? -value : value;
    }
    return true;
}

// Only tag is lowered, so name must be passed in lower case.
bool EqualsNoCase(std::wstring_view tag, std::wstring_view name)
{
    if (tag.size() != name.size())
        return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (static_cast<wchar_t>(std::towlower(tag[i])) != name[i])
            return false;
    }
    return true;
}

// The run's text without carriage returns, decoded.
std::wstring RunText(std::wstring_view raw)
{
    std::wstring text;
    text.reserve(raw.size());
    for (const wchar_t c : raw) {
        if (c != L'\r')
            text.push_back(c);
    }
    // Decoding comes last, so only carriage returns present in the raw text are removed.
    XmlUnescape(text);
    return text;
}

// Returns a view into the caller's text, which must outlive it.
std::wstring_view Trimmed(std::wstring_view text)
{
    while (!text.empty() && std::iswspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back()))
        text.remove_suffix(1);
    return text;
}

void AddRun(std::vector<TextRun>& runs, const FontChoice& choice, TextRunKind kind, std::wstring text)
{
    TextRun run;
    run.font = choice.font;
    run.sizeDelta = choice.sizeDelta;
    run.kind = kind;
    run.text = std::move(text);
    runs.push_back(std::move(run));
}

// Good for one Parse call, since the runs are moved out at the end. Raw text gathers in
// paragraph_, across unknown tags too, until EndParagraph makes a run of it.
class MultilineParser {
public:
    std::vector<TextRun> Parse(std::wstring_view text)
    {
        std::size_t start = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == L'\n') {
                paragraph_.append(text.substr(start, i - start));
                EndParagraph(false);
                start = ++i;
                continue;
            }
            if (text[i] != L'<') {
                ++i;
                continue;
            }
            paragraph_.append(text.substr(start, i - start));
            const std::size_t close = text.find(L'>', i + 1);
            if (close == std::wstring_view::npos) {
                // Moves start to the end so that the append after the loop adds nothing; text
                // before the bracket is already in the paragraph.
                start = i = text.size();
                break;
            }
            Tag(text.substr(i + 1, close - i - 1));
            start = i = close + 1;
        }
        paragraph_.append(text.substr(start));
        EndParagraph(false);
        // A member is not moved implicitly on return, so without std::move the whole list would be
        // copied.
        return std::move(runs_);
    }

private:
    void Tag(std::wstring_view tag)
    {
        if (ReadFontTag(tag, choice_)) {
            EndParagraph(false);
        } else if (EqualsNoCase(tag, L"hr")) {
            EndParagraph(false);
            TextRun separator;
            separator.font = 0;
            separator.kind = TextRunKind::Separator;
            runs_.push_back(std::move(separator));
        } else if (EqualsNoCase(tag, L"br")) {
            // Forced, so "a<br><br>b" gives three runs: "a", an empty one and "b".
            EndParagraph(true);
        } else if (EqualsNoCase(tag, L"p")) {
            // Forced only once there are runs, so a leading tag adds no empty paragraph.
            EndParagraph(!runs_.empty());
        }
        // Any other tag is dropped and the paragraph goes on.
    }

    // A forced break keeps an empty paragraph.
    void EndParagraph(bool forced)
    {
        // Trimming precedes decoding, so blanks that come out of an escape are kept.
        std::wstring text = RunText(Trimmed(paragraph_));
        paragraph_.clear();
        if (!text.empty() || forced)
            AddRun(runs_, choice_, TextRunKind::Plain, std::move(text));
    }

    FontChoice choice_;
    std::wstring paragraph_;
    std::vector<TextRun> runs_;
};

std::vector<TextRun> ParseSingleLine(std::wstring_view text)
{
    std::vector<TextRun> runs;
    FontChoice choice;
    bool linkOpen = false;
    // Uses choice and linkOpen as they stand at the call, so it must run before a tag changes
    // either.
    auto endRun = [&](std::wstring_view raw) {
        std::wstring decoded = RunText(raw);
        if (!decoded.empty())
            AddRun(runs, choice, linkOpen ? TextRunKind::Link : TextRunKind::Plain, std::move(decoded));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == L'\n') {
            endRun(text.substr(start, i - start));
            linkOpen = false;
            start = ++i;
            continue;
        }
        if (text[i] != L'<') {
            ++i;
            continue;
        }
        endRun(text.substr(start, i - start));
        const std::size_t close = text.find(L'>', i + 1);
        if (close == std::wstring_view::npos)
            return runs;
        const std::wstring_view tag = text.substr(i + 1, close - i - 1);
        // Any tag other than an exact "a" closes the link, a font tag included. "Go <a>here</a>
        // now" gives plain "Go ", link "here" and plain " now".
        linkOpen = tag == L"a";
        ReadFontTag(tag, choice);
        start = i = close + 1;
    }
    endRun(text.substr(start));
    return runs;
}

} // namespace

std::vector<TextRun> ParseFormattedText(std::wstring_view text, bool multiline)
{
    if (multiline)
        return MultilineParser().Parse(text);
    return ParseSingleLine(text);
}
