/*
 * Builds the request bodies of the CD database and parses query answers. CddbParseQueryResponse
 * takes the answer line by line through CddbNextLine and hands the match text to CddbParseMatch.
 * That applies the same category and disc id checks as CddbReadCommand, so a parsed match can
 * always be turned into a read command.
 */
#include "Lumaro/player/cd/CddbProtocol.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kCddbHello[] = "&hello=user+Lumaro+Lumaro+4.x&proto=6";
constexpr int kCddbAnswerLines = 100;

// Appends the part with every '@' and blank from its second character on made '+'.
void AppendCddbPart(std::string& command, std::string part)
{
    for (std::size_t index = 1; index < part.size(); ++index) {
        if (part[index] == '@' || part[index] == ' ')
            part[index] = '+';
    }
    command += part;
}

bool IsCddbNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsCddbHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Copies at most limit characters of [begin, end) into out (limit + 1 bytes), without a
// trailing CR or LF.
void CopyCddbField(const char* begin, const char* end, char* out, std::size_t limit)
{
    std::size_t length = static_cast<std::size_t>(end - begin);
    if (length > limit)
        length = limit;
    std::memcpy(out, begin, length);
    out[length] = '\0';
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n'))
        out[--length] = '\0';
}

} // namespace

// Disc id 0x1234 with tracks at 150 and 20000 and a lead-out at 400 seconds gives
// "cmd=cddb+query+00001234+2+150+20000+400", followed by the hello part.
std::string CddbQueryCommand(const CddbDiscToc& toc)
{
    if (toc.trackCount < 1 || toc.trackCount > CddbDiscToc::kMaxTracks)
        return {};
    char number[32];
    std::snprintf(number, sizeof(number), "%08x+%d+", static_cast<unsigned>(toc.discId), toc.trackCount);
    std::string command = std::string("cmd=cddb+query+") + number;
    for (int track = 0; track < toc.trackCount; ++track) {
        std::snprintf(number, sizeof(number), "%d+", toc.trackOffsets[track]);
        command += number;
    }
    std::snprintf(number, sizeof(number), "%d", toc.leadOutSeconds);
    AppendCddbPart(command, std::string(number) + kCddbHello);
    return command;
}

std::string CddbReadCommand(const CddbMatch& match)
{
    if (!IsCddbCategory(match.category) || !IsCddbDiscId(match.discId))
        return {};
    std::string command = std::string("cmd=cddb+read+") + match.category + "+" + match.discId;
    AppendCddbPart(command, kCddbHello);
    return command;
}

bool IsCddbCategory(const char* text)
{
    std::size_t length = 0;
    for (; text[length] != '\0'; ++length) {
        // The length is tested at the twelfth character, so a 12-byte field without a terminator
        // is not read past its end.
        if (length >= 11 || !IsCddbNameCharacter(text[length]))
            return false;
    }
    return length > 0;
}

bool IsCddbDiscId(const char* text)
{
    std::size_t length = 0;
    for (; text[length] != '\0'; ++length) {
        if (length >= 8 || !IsCddbHexDigit(text[length]))
            return false;
    }
    return length > 0;
}

void CddbNextLine(const char*& cursor, char* line)
{
    line[0] = '\0';
    const char* end = std::strstr(cursor, "\r\n");
    // An unfinished last line, such as one cut off by a full answer buffer, is dropped rather than
    // parsed in part.
    if (end == nullptr) {
        cursor += std::strlen(cursor);
        return;
    }
    std::size_t length = static_cast<std::size_t>(end - cursor);
    // Only the copy is cut; the cursor still moves past the whole line, so the next call starts at
    // a real line start.
    if (length > kCddbLineCharacters)
        length = kCddbLineCharacters;
    std::memcpy(line, cursor, length);
    line[length] = '\0';
    cursor = end + 2;
}

// Writes to the match only after every check has passed, so a refused line leaves it untouched and
// the caller can use the same entry for the next line.
bool CddbParseMatch(const char* line, CddbMatch* match)
{
    const char* blank = std::strchr(line, ' ');
    if (blank == nullptr || blank == line || blank - line > 11)
        return false;
    char category[12];
    CopyCddbField(line, blank, category, 11);
    const char* cursor = blank;
    while (*cursor == ' ')
        ++cursor;
    const char* idStart = cursor;
    // Stops after 8 digits; a ninth one is then found where a blank must stand, and the line is
    // refused.
    while (cursor - idStart < 8 && IsCddbHexDigit(*cursor))
        ++cursor;
    if (cursor == idStart || *cursor != ' ')
        return false;
    char discId[12];
    CopyCddbField(idStart, cursor, discId, 8);
    if (!IsCddbCategory(category) || !IsCddbDiscId(discId))
        return false;
    while (*cursor == ' ')
        ++cursor;
    const char* end = cursor + std::strlen(cursor);
    std::memcpy(match->category, category, sizeof(category));
    std::memcpy(match->discId, discId, sizeof(discId));
    // The first " / " splits, so "A / B / C" gives artist "A" and title "B / C". Without one, both
    // fields get the whole text.
    if (const char* separator = std::strstr(cursor, " / ")) {
        CopyCddbField(cursor, separator, match->artist, 80);
        CopyCddbField(separator + 3, end, match->title, 80);
    } else {
        CopyCddbField(cursor, end, match->artist, 80);
        CopyCddbField(cursor, end, match->title, 80);
    }
    return true;
}

void CddbParseQueryResponse(const char* answer, CddbMatch* matches, int* count)
{
    // Read before anything else, as the same variable carries the result back.
    const int capacity = *count;
    int found = 0;
    const char* cursor = answer;
    char line[kCddbLineCharacters + 1];
    CddbNextLine(cursor, line);
    // Anything but three leading digits gives 0, which matches no branch below and so yields no
    // matches.
    const int status = (std::strlen(line) >= 3 && line[0] >= '0' && line[0] <= '9' && line[1] >= '0' && line[1] <= '9'
                        && line[2] >= '0' && line[2] <= '9')
        ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0')
        : 0;
    if (status == 200) {
        // The match text follows the three digits and one separator; the length test keeps line +
        // 4 inside the text.
        if (capacity > 0 && std::strlen(line) > 4 && CddbParseMatch(line + 4, &matches[0])) {
            matches[0].exact = 1;
            found = 1;
        }
    } else if ((status == 210 || status == 211) && *cursor != '\0') {
        // Lines that do not parse count towards the line limit but use up no match entry.
        for (int lines = 0; lines < kCddbAnswerLines && found < capacity && *cursor != '\0'; ++lines) {
            CddbNextLine(cursor, line);
            if (std::strcmp(line, ".") == 0)
                break;
            if (CddbParseMatch(line, &matches[found])) {
                matches[found].exact = status == 210 ? 1 : 0;
                ++found;
            }
        }
    }
    *count = found;
}
