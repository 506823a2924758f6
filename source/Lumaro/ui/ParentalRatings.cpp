/*
 * Looks rating texts up in two tables and compares the grades found, where a higher grade is a
 * more restricted rating and a text in no table gets the number after the table's highest grade.
 */
#include "Lumaro/ui/ParentalRatings.h"

#include "platform/com/AsciiCase.h"

#include <iterator>

namespace {

struct RatingRow {
    const wchar_t* text;
    int grade;
};

constexpr RatingRow kMovieRatings[] = {
    {L"G", 0}, {L"PG", 1}, {L"PG-13", 2}, {L"PG13", 2}, {L"R", 3}, {L"NC-17", 4}, {L"NC17", 4},
};

constexpr RatingRow kTvRatings[] = {
    {L"TV-Y", 0}, {L"TVY", 0},   {L"TV-Y7", 1}, {L"TVY7", 1},  {L"TV-Y7-FV", 2}, {L"TVY7FV", 2}, {L"TV-G", 3},
    {L"TVG", 3},  {L"TV-PG", 4}, {L"TVPG", 4},  {L"TV-14", 5}, {L"TV14", 5},     {L"TV-MA", 6},  {L"TVMA", 6},
};

// The DVD parental level of each movie grade, the unknown grade last.
constexpr LONG kDvdLevels[] = {1, 3, 4, 6, 7, 0};
// DvdParentalLevel indexes this array with the grade unchecked, so a new movie grade needs its own
// level here; unknown grade 5 lands on the last entry.
static_assert(std::size(kDvdLevels) == kUnknownMovieGrade + 1);

template <std::size_t N>
int GradeIn(const RatingRow (&table)[N], std::wstring_view rating, int unknown)
{
    for (const RatingRow& row : table) {
        if (EqualsIgnoringAsciiCase(rating, std::wstring_view(row.text)))
            return row.grade;
    }
    return unknown;
}

} // namespace

int MovieRatingGrade(std::wstring_view rating)
{
    return GradeIn(kMovieRatings, rating, kUnknownMovieGrade);
}

int TvRatingGrade(std::wstring_view rating)
{
    return GradeIn(kTvRatings, rating, kUnknownTvGrade);
}

bool IsRatingBlocked(std::wstring_view rating, const RatingLimits& limits)
{
    if (rating.empty())
        return false;
    // The limit itself stays allowed: with PG-13 (2) as the limit, R (3) is blocked because 2 < 3,
    // while PG-13 is not.
    if (const int movie = MovieRatingGrade(rating); movie != kUnknownMovieGrade)
        return limits.blockMovie && MovieRatingGrade(limits.movie) < movie;
    const int tv = TvRatingGrade(rating);
    if (tv == kUnknownTvGrade)
        return limits.blockMovie || limits.blockTV;
    return limits.blockTV && TvRatingGrade(limits.tv) < tv;
}

LONG DvdParentalLevel(std::wstring_view movieRating)
{
    return kDvdLevels[MovieRatingGrade(movieRating)];
}
