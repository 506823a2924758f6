#pragma once
// The rating grades of parental control and the one decision made with them. Rating
// texts compare without regard to case; the hyphen-less forms ("PG13", "TVY7FV") are
// grades of their own rows.
//
//   movie: G 0, PG 1, PG-13/PG13 2, R 3, NC-17/NC17 4, any other text 5
//   TV:    TV-Y/TVY 0, TV-Y7/TVY7 1, TV-Y7-FV/TVY7FV 2, TV-G/TVG 3, TV-PG/TVPG 4,
//          TV-14/TV14 5, TV-MA/TVMA 6, any other text 7
#include "platform/com/HResult.h"

#include <string_view>

inline constexpr int kUnknownMovieGrade = 5;
inline constexpr int kUnknownTvGrade = 7;

int MovieRatingGrade(std::wstring_view rating);
int TvRatingGrade(std::wstring_view rating);

// The household's configured limits, as the settings give them.
struct RatingLimits {
    std::wstring_view movie; // highest allowed movie rating
    std::wstring_view tv; // highest allowed TV rating
    bool blockMovie = false;
    bool blockTV = false;
};

// Whether a locked control blocks media of this rating. An empty rating is never
// blocked. A movie rating is judged by the movie limit alone, a TV rating by the TV
// limit alone; a text found in neither table is blocked when either block is set. A
// configured limit that is in no table has the unknown grade and blocks no rating.
bool IsRatingBlocked(std::wstring_view rating, const RatingLimits& limits);

// The DVD parental level of a highest allowed movie rating: G 1, PG 3, PG-13 4, R 6,
// NC-17 7, any other text 0.
LONG DvdParentalLevel(std::wstring_view movieRating);
