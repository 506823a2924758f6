#pragma once
// The text of the CD database protocol (level 6) as it travels over HTTP: the "query" and
// "read" command bodies, and the query answer read into matches. Answers come from the
// network and are untrusted: every line is read inside fixed buffers, and a match only
// counts when its category is letters and digits and its disc id is 1 to 8 hexadecimal
// digits, since both go into the next request unescaped.
#include <cstdint>
#include <string>

// What a query needs of an audio CD's table of contents (the CD database summary's first
// part): offsets are track starts in frames, the 150-frame lead-in included.
struct CddbDiscToc {
    static constexpr int kMaxTracks = 99;

    std::uint32_t discId = 0;
    int trackCount = 0;
    int trackOffsets[kMaxTracks] = {};
    int leadOutSeconds = 0;
};

// One entry of a query answer; narrow texts, each NUL-terminated.
struct CddbMatch {
    char category[12];
    char discId[12];
    // 1 for an exact match.
    int exact;
    char artist[81];
    char title[81];
};

// Lines of a query answer are cut to this many characters.
inline constexpr int kCddbLineCharacters = 80;

// "cmd=cddb+query+<id>+<n>+<offsets>+<seconds>&hello=...&proto=6"; empty when the
// table holds no tracks or more than 99.
std::string CddbQueryCommand(const CddbDiscToc& toc);
// "cmd=cddb+read+<category>+<disc id>&hello=...&proto=6"; empty when the match's
// category or disc id could add anything else to the request.
std::string CddbReadCommand(const CddbMatch& match);

// True for 1 to 11 letters and digits.
bool IsCddbCategory(const char* text);
// True for 1 to 8 hexadecimal digits.
bool IsCddbDiscId(const char* text);

// Copies the text up to the next CR LF, cut to 80 characters, into line (81 bytes) and
// moves the cursor past the CR LF. Without a CR LF the rest of the text is skipped and
// the line is empty.
void CddbNextLine(const char*& cursor, char* line);

// "<category> <disc id> <artist> / <title>" into the match (exact untouched); false
// when the line does not have that form or the category or disc id is not acceptable.
bool CddbParseMatch(const char* line, CddbMatch* match);

// The answer's status line decides: 200 gives the one exact match on it; 210 (exact) and
// 211 (inexact) give one match per following line up to a "." line, at most 100 lines
// and at most *count matches. *count is the capacity on the way in and the number of
// matches on the way out.
void CddbParseQueryResponse(const char* answer, CddbMatch* matches, int* count);
