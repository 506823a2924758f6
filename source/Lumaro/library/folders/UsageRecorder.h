#pragma once
// One usage period at a time: what is being played (its kind, genre text, artists and
// albums) from Start until Stop, which records the period's duration in the usage
// database: the music genres of audio (matched by similarity) and internet radio
// (each comma-separated part that is a sub-genre adds its genre), the movie genre of
// video (by similarity), and the artists and albums of audio. A new Start drops an
// unfinished period unrecorded; Stop without a period records nothing.
#include "Lumaro/library/GenreTable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class UsageDb;

enum class UsageKind { None = -1, Audio = 0, Video = 1, InternetRadio = 2 };

// The genre whose keyword is most similar to the lower-cased text: a later genre wins
// only with a strictly higher score, and only a score above 0.5 counts. Null when none.
const GenreTable::Genre* MatchGenreBySimilarity(const GenreTable& table, std::wstring_view text);

// The genre of each comma-separated part (blanks before a part skipped) that is a
// keyword of the table, case ignored; a genre may come more than once.
std::vector<const GenreTable::Genre*> MatchGenresByKeywords(const GenreTable& table, std::wstring_view text);

class UsageRecorder {
public:
    struct Period {
        UsageKind kind = UsageKind::None;
        std::wstring genre;
        std::vector<std::wstring> artists;
        std::vector<std::wstring> albums;
        // Local time, 100-ns units.
        std::int64_t start = 0;
    };

    UsageRecorder(const GenreTable& music, const GenreTable& movies) : music_(music), movies_(movies) {}

    void Start(Period period) { period_ = std::move(period); }
    // Records the period when one is open and a database is given, then closes it.
    void Stop(UsageDb* database, std::int64_t now);
    bool IsOpen() const { return period_.kind != UsageKind::None; }

private:
    const GenreTable& music_;
    const GenreTable& movies_;
    Period period_;
};
