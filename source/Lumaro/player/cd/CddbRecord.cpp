/*
 * Reads an xmcd record into the disc and track fields. Parse clears the object, cuts the text into
 * lines and gives those starting with '#' to ParseComments and the rest to ParseLine. The two
 * share state, headerPhase and lastIndex, which enforce the order: track offsets, disc length,
 * revision, then keyword lines. Tracks come into being only with their offsets, so a title for any
 * other track is refused. When Parse returns 0, the fields read up to then stay filled until the
 * next Reset.
 */
#include "Lumaro/player/cd/CddbRecord.h"

#include "platform/text/Utf.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A line longer than this (its end included) ends the reading.
constexpr std::size_t kCddbRecordLineBytes = 257;

struct CddbKeyword {
    const char* prefix;
    int kind;
};

// TTITLE and EXTT stand without '=' because a track number comes between them and it.
constexpr CddbKeyword kCddbKeywords[] = {
    {"DISCID=", CddbRecord::kDiscId},     {"DTITLE=", CddbRecord::kDiscTitle},    {"DYEAR=", CddbRecord::kYear},
    {"DGENRE=", CddbRecord::kGenre},      {"TTITLE", CddbRecord::kTrackTitle},    {"EXTD=", CddbRecord::kExtendedDisc},
    {"EXTT", CddbRecord::kExtendedTrack}, {"PLAYORDER=", CddbRecord::kPlayOrder},
};

bool IsCddbBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The decimal number after optional blanks, as an int; false when there is none or it
// does not fit.
bool ReadCddbInt(const char* text, int* value)
{
    while (IsCddbBlank(*text))
        ++text;
    const char* digits = (*text == '-' || *text == '+') ? text + 1 : text;
    if (*digits < '0' || *digits > '9')
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    *value = static_cast<int>(number);
    return true;
}

// The track number right after a keyword; -1 when there is none or it is outside 0..99.
int ReadCddbTrackNumber(const char* text)
{
    // Parsing stops at the first character that is not a digit: "12=Name" gives 12.
    int number = -1;
    if (!ReadCddbInt(text, &number) || number < 0 || number >= CddbRecord::kMaxTracks)
        return -1;
    return number;
}

} // namespace

void CddbRecord::Reset()
{
    artist.clear();
    title.clear();
    discTitle.clear();
    extendedData.clear();
    genre.clear();
    year.clear();
    revision = 0;
    trackCount = 0;
    discLength = 0;
    state = kNone;
    lastIndex = -1;
    headerPhase = 0;
    inputLength = 0;
    discIdCount = 0;
    discIds.fill(0);
    for (auto& track : tracks)
        track.reset();
}

int CddbRecord::Parse(const char* text)
{
    Reset();
    if (text == nullptr || *text == '\0')
        return 0;
    const std::size_t length = std::strlen(text);
    // Counts the terminator as well; the cap keeps the + 1 from overflowing an int.
    inputLength = length >= INT_MAX ? INT_MAX : static_cast<int>(length + 1);
    headerPhase = 1;

    const char* cursor = text;
    const char* end = text + length;
    char line[kCddbRecordLineBytes];
    while (cursor < end) {
        std::size_t size = 0;
        while (cursor + size < end && cursor[size] != '\r' && cursor[size] != '\n')
            ++size;
        // An overlong line is not an error in itself: the rest of the text is ignored, and what
        // was read still goes through the checks after the loop.
        if (size >= kCddbRecordLineBytes)
            break;
        std::memcpy(line, cursor, size);
        line[size] = '\0';
        cursor += size;
        // CR LF, LF CR, CR or LF.
        if (cursor < end) {
            const char first = *cursor++;
            // Only two different characters form one line end. Two LFs are two ends with an empty
            // line between them, which refuses the record.
            if (cursor < end && (*cursor == '\r' || *cursor == '\n') && *cursor != first)
                ++cursor;
        }
        if (size == 0)
            return 0;
        const bool accepted = line[0] == '#' ? ParseComments(line) : ParseLine(line);
        if (!accepted)
            return 0;
    }
    if (requireComplete && !IsComplete())
        return 0;
    SplitDiscTitle();
    return 1;
}

bool CddbRecord::IsComplete() const
{
    // Also keeps trackCount - 1 below from becoming a negative index.
    if (trackCount == 0)
        return false;
    for (int index = 0; index < trackCount; ++index) {
        if (!tracks[index] || tracks[index]->title.empty())
            return false;
    }
    // At 75 frames per second a 400-second disc has 30000 frames: a last track starting at 29999
    // passes, one at 30000 does not. The product is widened so that a large length cannot
    // overflow.
    return static_cast<long long>(discLength) * 75 > tracks[trackCount - 1]->frameOffset;
}

// Runs after all lines are read, since the title may be spread over several DTITLE lines and the
// separator may only appear once they are joined.
void CddbRecord::SplitDiscTitle()
{
    const std::size_t separator = discTitle.find(L" / ");
    if (separator == std::wstring::npos) {
        artist = discTitle;
        title = discTitle;
        return;
    }
    artist = discTitle.substr(0, separator);
    title = discTitle.substr(separator + 3);
}

bool CddbRecord::ParseComments(const char* line)
{
    // Comments are accepted only before the first keyword line; a later one refuses the record.
    if (!headerPhase || state == kBadOffsets)
        return false;
    switch (state) {
    case 0:
        if (std::strstr(line, "Track frame offsets:")) {
            state = 1;
            lastIndex = -1;
        }
        return true;
    case 1: {
        if (line[0] != '#') {
            state = kBadOffsets;
            return false;
        }
        int offset = 0;
        if (ReadCddbInt(line + 1, &offset)) {
            const int index = lastIndex + 1;
            if (index >= kMaxTracks)
                return false;
            if (!tracks[index])
                tracks[index].emplace();
            tracks[index]->frameOffset = offset;
            lastIndex = index;
            return true;
        }
        // The first comment without a number ends the list: "# 150", "# 20000", "#" gives 2
        // tracks. That line is then examined again in state 2, as it may already hold the disc
        // length.
        trackCount = static_cast<std::uint8_t>(lastIndex + 1);
        state = 2;
        return ParseComments(line);
    }
    case 2:
        if (const char* found = std::strstr(line, "Disc length:")) {
            // Text after the number is ignored, so "Disc length: 400 seconds" gives 400.
            if (!ReadCddbInt(found + std::strlen("Disc length:"), &discLength))
                return false;
            state = 3;
        }
        return true;
    case 3:
        if (const char* found = std::strstr(line, "Revision:")) {
            if (!ReadCddbInt(found + std::strlen("Revision:"), &revision))
                return false;
            state = 4;
        }
        return true;
    default:
        return true;
    }
}

bool CddbRecord::ParseLine(const char* line)
{
    if (headerPhase) {
        // State 4 means the revision was found. From here on, state holds the kind of the last
        // accepted keyword instead of a header step, so it and lastIndex start afresh.
        if (state != 4)
            return false;
        headerPhase = 0;
        state = kNone;
        lastIndex = -1;
    }
    const CddbKeyword* keyword = nullptr;
    for (const CddbKeyword& candidate : kCddbKeywords) {
        if (std::strncmp(line, candidate.prefix, std::strlen(candidate.prefix)) == 0) {
            keyword = &candidate;
            break;
        }
    }
    // An unknown keyword refuses the whole record, not just its line.
    if (keyword == nullptr)
        return false;
    const char* equals = std::strchr(line, '=');
    const std::wstring value = equals ? Utf8ToWide(std::string_view(equals + 1)) : std::wstring();
    const char* afterKeyword = line + std::strlen(keyword->prefix);
    const int previous = state;

    switch (keyword->kind) {
    // Takes a comma-separated list of hexadecimal ids: "1234abcd,ffff" stores two. Ids beyond
    // kMaxDiscIds are skipped, and a further DISCID line adds to the list. The prefix includes
    // '=', so equals is not null here.
    case kDiscId: {
        const char* cursor = equals + 1;
        for (;;) {
            while (IsCddbBlank(*cursor))
                ++cursor;
            char* end = nullptr;
            const unsigned long id = std::strtoul(cursor, &end, 16);
            if (end != cursor && discIdCount < kMaxDiscIds)
                discIds[discIdCount++] = static_cast<std::uint32_t>(id);
            cursor = std::strchr(cursor, ',');
            if (cursor == nullptr)
                break;
            ++cursor;
        }
        if (discIds[0] == 0)
            return false;
        break;
    }
    case kDiscTitle:
        // A long title may go on in DTITLE lines directly after each other; once another keyword
        // has come between, a second title is refused.
        if (!discTitle.empty() && previous != kDiscTitle)
            return false;
        discTitle += value;
        break;
    case kYear:
        if (orderedHeaderFields && previous != kDiscTitle)
            return false;
        year += value;
        break;
    case kGenre:
        if (orderedHeaderFields && previous != kYear)
            return false;
        genre += value;
        break;
    case kTrackTitle: {
        const int number = ReadCddbTrackNumber(afterKeyword);
        // After TTITLE0 may come TTITLE0 again, which extends the title, or TTITLE1, but not
        // TTITLE2. Once a track title has been read, none may follow a DTITLE line.
        if (number < 0 || (previous == kDiscTitle && lastIndex != -1)
            || (previous == kTrackTitle && number != lastIndex && number != lastIndex + 1) || !tracks[number]
            || value.empty())
            return false;
        tracks[number]->title += value;
        lastIndex = number;
        break;
    }
    case kExtendedDisc:
        if ((previous != kTrackTitle && previous != kExtendedDisc) || equals == nullptr)
            return false;
        extendedData += value;
        break;
    case kExtendedTrack: {
        const int number = ReadCddbTrackNumber(afterKeyword);
        // The first EXTT must follow EXTD; after that, numbers repeat or rise by one as for
        // titles. Unlike a title the value may be empty, but the '=' must be there.
        if (number < 0
            || (previous != kExtendedDisc
                && !(previous == kExtendedTrack && (number == lastIndex || number == lastIndex + 1)))
            || !tracks[number] || equals == nullptr)
            return false;
        tracks[number]->extended += value;
        lastIndex = number;
        break;
    }
    default:
        break;
    }
    // Reached only by accepted lines, so the order checks compare against the last good keyword.
    state = keyword->kind;
    return true;
}

// "1999" becomes "1999-01-01". Only the length is tested: an empty text or one longer than four
// characters, perhaps a full date already, is returned unchanged.
std::wstring CddbYearToDate(const std::wstring& year)
{
    if (year.empty() || year.size() > 4)
        return year;
    return year + L"-01-01";
}
