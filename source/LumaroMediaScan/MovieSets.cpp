/*
 * Finds numbered film parts by the end of their names, gathers neighbouring matches into groups
 * and writes a group's members as a playlist. GroupMovieSets runs each candidate through
 * MatchMovieSetPattern and holds one open group, which a different pattern, a different set name
 * or an unmatched file closes. WriteMovieSetPlaylist first asks whether the target may be
 * replaced, then fills a temporary file beside it and renames that over the target.
 */
#include "LumaroMediaScan/MovieSets.h"

#include "common/TextEncoders.h"
#include "platform/fs/WriteAll.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr std::string_view kMovieSetLine = "#MOVIESET";

// Compares from the last character backwards; lowerStem must be in lower case already. For "CD#"
// and "alien cd2" the offset is 9 - 3 = 6: "#" meets "2", then "d" and "c" match, and number
// becomes 2. For "Part##" and "part12" number ends as 1.
bool MatchPattern(std::wstring_view pattern, std::wstring_view lowerStem, int* number)
{
    if (pattern.size() > lowerStem.size())
        return false;
    const std::wstring lowerPattern = ToLowerText(pattern);
    const size_t offset = lowerStem.size() - lowerPattern.size();
    int digit = 0;
    for (size_t i = lowerPattern.size(); i-- > 0;) {
        const wchar_t wanted = lowerPattern[i];
        const wchar_t met = lowerStem[offset + i];
        if (wanted == L'#') {
            if (met < L'0' || met > L'9')
                return false;
            // Walking backwards, the last "#" seen is the leftmost.
            digit = met - L'0';
        } else if (wanted != met) {
            return false;
        }
    }
    *number = digit;
    return true;
}

// True when nothing is at the path, or a regular file whose first line is the set
// marker: only then may the scanner write there.
bool MayReplace(const std::string& path8)
{
    // O_NOFOLLOW makes the open fail on a symbolic link with an error other than ENOENT, so a link
    // is not replaced. O_NONBLOCK keeps a FIFO at the path from stalling the scanner.
    const int fd = open(path8.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info {};
    // One byte more than the marker is read to see what follows it: a first line "#MOVIESET2" is
    // refused.
    char head[kMovieSetLine.size() + 1] = {};
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = read(fd, head, sizeof head);
    close(fd);
    if (got < static_cast<ssize_t>(kMovieSetLine.size()))
        return false;
    if (std::string_view(head, kMovieSetLine.size()) != kMovieSetLine)
        return false;
    return got == static_cast<ssize_t>(kMovieSetLine.size()) || head[kMovieSetLine.size()] == '\n'
        || head[kMovieSetLine.size()] == '\r';
}

} // namespace

bool MatchMovieSetPattern(const std::vector<std::wstring>& patterns, std::wstring_view stem, MovieSetMatch* match)
{
    const std::wstring lowerStem = ToLowerText(stem);
    for (size_t i = 0; i < patterns.size(); ++i) {
        int number = 0;
        // An empty pattern would match every stem. The lengths must agree because the match is
        // found in the lower-case copy but the set name is cut from the original.
        if (patterns[i].empty() || lowerStem.size() != stem.size() || !MatchPattern(patterns[i], lowerStem, &number))
            continue;
        match->pattern = static_cast<int>(i);
        match->number = number;
        match->setName.assign(stem.substr(0, stem.size() - patterns[i].size()));
        return true;
    }
    return false;
}

std::vector<MovieSetGroup> GroupMovieSets(const std::vector<std::wstring>& patterns,
                                          const std::vector<MovieSetCandidate>& candidates)
{
    std::vector<MovieSetGroup> kept;
    MovieSetGroup open;
    const auto close = [&kept, &open] {
        if (open.members.size() >= 2)
            kept.push_back(std::move(open));
        open = MovieSetGroup{};
    };
    for (const MovieSetCandidate& candidate : candidates) {
        MovieSetMatch match;
        const bool matched = MatchMovieSetPattern(patterns, candidate.stem, &match);
        if (matched && !open.members.empty() && match.pattern == open.pattern
            && ToLowerText(match.setName) == ToLowerText(open.name)) {
            open.members.push_back(candidate.entry);
            open.numbers.push_back(match.number);
            continue;
        }
        // The file that ends a run may start the next one. With "CD#" and the stems "A CD1", "A
        // CD2", "B CD1", the first two form a kept group and the third, left alone, is dropped by
        // the last close.
        close();
        if (matched) {
            open.pattern = match.pattern;
            open.name = std::move(match.setName);
            open.members.push_back(candidate.entry);
            open.numbers.push_back(match.number);
        }
    }
    close();
    return kept;
}

std::wstring MovieSetPlaylistPath(std::wstring_view folder, std::wstring_view name)
{
    std::wstring path(folder);
    path += L'/';
    path += name;
    path += L".m3u";
    return path;
}

HRESULT WriteMovieSetPlaylist(const std::wstring& playlistPath, const std::vector<std::wstring>& memberNames)
{
    const std::string target = WideToUtf8(playlistPath);
    if (!MayReplace(target))
        return S_FALSE;
    std::string text(kMovieSetLine);
    text += '\n';
    for (const std::wstring& name : memberNames) {
        text += WideToUtf8(name);
        text += '\n';
    }
    const size_t slash = target.rfind('/');
    // The temporary file is in the target's folder because rename cannot cross file systems.
    std::string temporary = target.substr(0, slash + 1) + ".movieset.XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
    // With errno cleared, a step that fails without setting it is reported as EIO and not as some
    // older error.
    errno = 0;
    int error = 0;
    // mkostemp creates the file for its owner alone, so the mode is widened here. The fsync comes
    // before the rename so that the playlist's name does not come to stand for data not yet
    // written out.
    if (!WriteAll(fd, text.data(), text.size()) || fchmod(fd, 0644) != 0 || fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    close(fd);
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error));
    }
    return S_OK;
}
