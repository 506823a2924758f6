/*
 * Keeps two sorted vectors and answers look-ups by binary search. Keyword entries hold an index
 * into genres_, so genres must be loaded first, and LoadGenres empties the keywords because their
 * indexes would no longer fit the new order. The pointers that both find methods return point into
 * genres_ and are good only until the next LoadGenres.
 */
#include "Lumaro/library/GenreTable.h"

#include "avvocab/UpnpCsv.h"
#include "platform/com/AsciiCase.h"

#include <algorithm>

namespace {

bool LessIgnoringAsciiCase(std::wstring_view a, std::wstring_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return LowerAscii(x) < LowerAscii(y); });
}

} // namespace

void GenreTable::LoadGenres(std::span<const GenreRow> rows)
{
    genres_.clear();
    keywords_.clear();
    for (const GenreRow& row : rows)
        genres_.push_back({row.name, row.code, UpnpCsv::Split(row.keywords)});
    std::sort(genres_.begin(), genres_.end(), [](const Genre& a, const Genre& b) { return a.code < b.code; });
}

void GenreTable::AddKeywords(std::span<const KeywordRow> rows)
{
    for (const KeywordRow& row : rows) {
        auto found = std::lower_bound(genres_.begin(), genres_.end(), std::wstring_view(row.code),
                                      [](const Genre& genre, std::wstring_view code) { return genre.code < code; });
        // lower_bound gives the first code not less than the wanted one, so equality must still be
        // checked; a row with an unknown code is skipped.
        if (found != genres_.end() && found->code == row.code)
            keywords_.push_back({row.keyword, static_cast<std::size_t>(found - genres_.begin())});
    }
    // The stable sort keeps keywords that differ only in case in the order they were added, also
    // over several calls, so FindByKeyword finds the earliest.
    std::stable_sort(keywords_.begin(), keywords_.end(),
                     [](const Keyword& a, const Keyword& b) { return LessIgnoringAsciiCase(a.text, b.text); });
}

const GenreTable::Genre* GenreTable::FindByCode(std::wstring_view code) const
{
    auto found = std::lower_bound(genres_.begin(), genres_.end(), code,
                                  [](const Genre& genre, std::wstring_view wanted) { return genre.code < wanted; });
    return found != genres_.end() && found->code == code ? &*found : nullptr;
}

const GenreTable::Genre* GenreTable::FindByKeyword(std::wstring_view keyword) const
{
    auto found = std::lower_bound(
        keywords_.begin(), keywords_.end(), keyword,
        [](const Keyword& entry, std::wstring_view wanted) { return LessIgnoringAsciiCase(entry.text, wanted); });
    if (found == keywords_.end() || !EqualsIgnoringAsciiCase(std::wstring_view(found->text), keyword))
        return nullptr;
    return &genres_[found->genre];
}
