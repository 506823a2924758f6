// Throughput of the text functions on the library's hot paths: the "localecmp"
// collation runs on every index step, and every text crossing to SQLite, the
// wire or a file is converted between UTF-8 and the wide string.
#include "common/TextEncoders.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Mixes case pairs, accents, digits, punctuation and Japanese. At least one title must start at
// U+3000 or above, or SampleText never ends for Japanese.
const std::vector<std::wstring> Titles = {
    L"Abbey Road",
    L"The Dark Side of the Moon",
    L"the dark side of the moon",
    L"Back in Black",
    L"AC/DC",
    L"Bj\u00F6rk",
    L"Sigur R\u00F3s",
    L"M\u00F6tley Cr\u00FCe",
    L"Beyonc\u00E9",
    L"\u00C5sa Jinder",
    L"Die \u00C4rzte",
    L"Zucchero",
    L"1984",
    L"2001: A Space Odyssey",
    L"100",
    L"007",
    L"Les Mis\u00E9rables",
    L"Am\u00E9lie",
    L"Kind of Blue",
    L"A Love Supreme",
    L"Rumours",
    L"Thriller",
    L"Nevermind",
    L"OK Computer",
    L"Led Zeppelin IV",
    L"\u5343\u3068\u5343\u5C0B\u306E\u795E\u96A0\u3057",
    L"\u30B4\u30B8\u30E9",
    L"\u3054\u3058\u3089",
    L"The Beatles",
    L"Beatles, The",
    L"Symphony No. 9 in D minor, Op. 125",
    L"Symphony No. 5 in C minor, Op. 67",
};

void LocaleCompareTitles(benchmark::State& state)
{
    const auto lcid = static_cast<LCID>(state.range(0));
    std::int64_t comparisons = 0;
    for (auto _ : state) {
        // All ordered pairs, each title with itself included: 32 titles make 1024 comparisons an
        // iteration.
        for (const auto& left : Titles) {
            for (const auto& right : Titles)
                benchmark::DoNotOptimize(LocaleCompareString(lcid, left, right));
        }
        comparisons += static_cast<std::int64_t>(Titles.size() * Titles.size());
    }
    state.SetItemsProcessed(comparisons);
    state.SetLabel("comparisons/s as items/s");
}
// Each argument is a locale identifier, so every locale gets a figure of its own.
BENCHMARK(LocaleCompareTitles)->Arg(1033)->Arg(1053)->Arg(1041);

// About 1 MB of text; the argument picks mostly-Latin titles or Japanese ones.
std::wstring SampleText(bool japanese)
{
    std::wstring text;
    // The Japanese characters here take three UTF-8 bytes each, hence the lower limit. A pass over
    // the three Japanese titles adds 17 characters or 45 bytes, so 20,589 passes give 926,505
    // bytes.
    while (text.size() < (japanese ? 350'000u : 1'000'000u)) {
        for (const auto& title : Titles) {
            const bool isJapanese = title[0] >= 0x3000;
            // The Latin run takes every title, the Japanese ones too; the Japanese run takes only
            // those.
            if (isJapanese == japanese || !japanese) {
                text += title;
                text += L'\n';
            }
        }
    }
    return text;
}

void Utf8ToWideThroughput(benchmark::State& state)
{
    // Made before the loop, so only the conversion back to wide text is timed.
    const std::string text8 = WideToUtf8(SampleText(state.range(0) != 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToWide(std::string_view(text8)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text8.size()));
    state.SetLabel(state.range(0) ? "japanese, MB of UTF-8" : "latin, MB of UTF-8");
}
BENCHMARK(Utf8ToWideThroughput)->Arg(0)->Arg(1);

void WideToUtf8Throughput(benchmark::State& state)
{
    const std::wstring wide = SampleText(state.range(0) != 0);
    // Counted in UTF-8 bytes, as in Utf8ToWideThroughput, so the two directions compare; the wide
    // string's own size would depend on wchar_t.
    const std::size_t bytes8 = WideToUtf8(wide).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(WideToUtf8(std::wstring_view(wide)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes8));
    state.SetLabel(state.range(0) ? "japanese, MB of UTF-8" : "latin, MB of UTF-8");
}
BENCHMARK(WideToUtf8Throughput)->Arg(0)->Arg(1);

} // namespace
