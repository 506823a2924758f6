#pragma once
// The genres the usage statistics classify played items into: entries {display name,
// catalogue code, keywords}, found by code (exact) or by keyword (ASCII case ignored).
// Keyword rows point at the entry of their code and are dropped when no entry has it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

class GenreTable {
public:
    struct GenreRow {
        const wchar_t* name;
        const wchar_t* code;
        // An escaped comma list.
        const wchar_t* keywords;
    };
    struct KeywordRow {
        const wchar_t* keyword;
        const wchar_t* code;
    };
    struct Genre {
        std::wstring name;
        std::wstring code;
        std::vector<std::wstring> keywords;
    };

    // Replaces the entries and drops the keyword rows.
    void LoadGenres(std::span<const GenreRow> rows);
    void AddKeywords(std::span<const KeywordRow> rows);

    std::size_t GenreCount() const { return genres_.size(); }
    // In code order.
    const std::vector<Genre>& Genres() const { return genres_; }
    std::size_t KeywordCount() const { return keywords_.size(); }
    // Null when there is none.
    const Genre* FindByCode(std::wstring_view code) const;
    const Genre* FindByKeyword(std::wstring_view keyword) const;

private:
    struct Keyword {
        std::wstring text;
        std::size_t genre;
    };

    // Sorted by code, ordinal.
    std::vector<Genre> genres_;
    // Sorted by text, ASCII case ignored.
    std::vector<Keyword> keywords_;
};

// The 21 music genres with their 201 keyword rows, and the 24 movie genres.
void LoadMusicGenres(GenreTable& table);
void LoadMovieGenres(GenreTable& table);
