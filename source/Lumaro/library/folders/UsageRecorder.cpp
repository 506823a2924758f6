/*
 * Turns a finished playing period into entries of the usage database. Stop takes the period out of
 * the recorder, and its kind decides which genre table is searched, by which matcher, and which
 * entries are added. The matchers return pointers into the table they are given, so the results
 * must not outlive it.
 */
#include "Lumaro/library/folders/UsageRecorder.h"

#include "common/TextEncoders.h"
#include "medialib/store/UsageDb.h"

#include <cwctype>
#include <utility>

const GenreTable::Genre* MatchGenreBySimilarity(const GenreTable& table, std::wstring_view text)
{
    std::wstring lower(text);
    for (wchar_t& character : lower)
        character = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(character)));
    const GenreTable::Genre* best = nullptr;
    float bestScore = 0;
    for (const GenreTable::Genre& genre : table.Genres()) {
        for (const std::wstring& keyword : genre.keywords) {
            // Only the text was lower-cased; the keyword is compared as the table holds it.
            const float score = StringSimilarity(lower, keyword);
            // Scores of 0.6, 0.8 and 0.8 keep the genre that first reached 0.8; a best score of
            // exactly 0.5 gives null in the end.
            if (score > bestScore) {
                bestScore = score;
                best = &genre;
            }
        }
    }
    return bestScore > 0.5f ? best : nullptr;
}

std::vector<const GenreTable::Genre*> MatchGenresByKeywords(const GenreTable& table, std::wstring_view text)
{
    std::vector<const GenreTable::Genre*> genres;
    std::size_t at = 0;
    // For "rock, jazz" the first part is "rock" (0 to 4), at becomes 5, the blank moves it to 6,
    // and the rest is "jazz". The end position is allowed, so empty text or a trailing comma looks
    // up one empty part. A blank before a comma stays in its part.
    while (at <= text.size()) {
        while (at < text.size() && text[at] == L' ')
            ++at;
        const std::size_t comma = text.find(L',', at);
        const std::wstring_view part = text.substr(at, comma == std::wstring_view::npos ? comma : comma - at);
        if (const GenreTable::Genre* genre = table.FindByKeyword(part))
            genres.push_back(genre);
        if (comma == std::wstring_view::npos)
            break;
        at = comma + 1;
    }
    return genres;
}

void UsageRecorder::Stop(UsageDb* database, std::int64_t now)
{
    // The period is closed before the checks, so a call without a database discards it and a
    // second Stop finds nothing to record.
    Period period = std::exchange(period_, Period{});
    if (period.kind == UsageKind::None || !database)
        return;
    // now must come from the same clock and unit as Period::start: 30 seconds are 300,000,000.
    const std::int64_t duration = now - period.start;
    switch (period.kind) {
    case UsageKind::Audio:
        if (const GenreTable::Genre* genre = MatchGenreBySimilarity(music_, period.genre))
            database->AddMusicGenreUsage(genre->name, genre->code, period.start, duration);
        for (const std::wstring& artist : period.artists)
            database->AddMusicArtistUsage(artist, period.start, duration);
        for (const std::wstring& album : period.albums)
            database->AddMusicAlbumUsage(album, period.start, duration);
        break;
    case UsageKind::InternetRadio:
        // The duration is not divided: each matching part adds the whole of it, and a genre
        // matched twice is added twice.
        for (const GenreTable::Genre* genre : MatchGenresByKeywords(music_, period.genre))
            database->AddMusicGenreUsage(genre->name, genre->code, period.start, duration);
        break;
    case UsageKind::Video:
        if (const GenreTable::Genre* genre = MatchGenreBySimilarity(movies_, period.genre))
            database->AddMovieGenreUsage(genre->name, genre->code, period.start, duration);
        break;
    case UsageKind::None:
        break;
    }
}
