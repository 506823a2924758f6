/*
 * Checks locale-aware string comparison, the mapping between LCIDs and locale names, and the
 * choice of the default locale from environment variables. Comparisons run through CompareLocale,
 * which answers by sign, and CompareStringW, which answers with the CSTR_ codes. Tests that depend
 * on the default locale first create a LocaleEnvironment, which clears the variables and puts them
 * back at the end of the test. The other tests name their LCID and do not depend on the
 * environment. A last test compares on eight threads at once under two locales that order the same
 * pair of strings in opposite ways.
 */
#include "platform/text/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Accents are not among the ignored differences, so e and é stay unequal under these flags.
constexpr DWORD IgnoreAll = NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;

// Sets the locale variables for one test and restores them afterwards.
class LocaleEnvironment {
public:
    // After this the three variables are unset, so a test starts from the built-in default
    // whatever the machine's own locale is.
    LocaleEnvironment()
    {
        for (const char* name : Names) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, since the pointer from getenv need not stay
            // valid after it. An unset variable is kept as nullopt, apart from one that is set but
            // empty.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~LocaleEnvironment()
    {
        for (std::size_t i = 0; i < std::size(Names); ++i) {
            if (saved_[i])
                setenv(Names[i], saved_[i]->c_str(), 1);
            else
                unsetenv(Names[i]);
        }
    }
    // A copy would restore the variables a second time, possibly over values set since.
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

    static void Set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    // Listed from strongest to weakest, as the default locale lookup ranks them.
    static constexpr const char* Names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    // Holds one entry per name, in the order of Names; the destructor pairs the two by index.
    std::vector<std::optional<std::string>> saved_;
};

TEST(Locale, ComparisonIgnoresCaseWidthAndKanaButNotAccents)
{
    const struct {
        LCID lcid;
        const wchar_t* text1;
        const wchar_t* text2;
        // The sign of the comparison: -1, 0 or 1 for text1 before, equal to or after text2.
        int expected;
    } cases[] = {
        {1033, L"Apple", L"apple", 0},   {1033, L"\uFF21", L"A", 0}, // full-width A
        {1033, L"\u304B", L"\u30AB", 0}, // hiragana ka, katakana ka
        {1041, L"\u304B", L"\u30AB", 0}, {1041, L"\uFF76", L"\u30AB", 0}, // half-width katakana ka
        {1033, L"e", L"\u00E9", -1},     {1033, L"\u00E9", L"e", 1},
        {1053, L"\u00E4", L"z", 1}, // Swedish sorts ä after z
        {1031, L"\u00E4", L"z", -1}, // German sorts it with a
        {1033, L"apple", L"Banana", -1}, {1033, L"", L"a", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lcid << " " << c.text1 << " / " << c.text2);
        EXPECT_EQ(CompareLocale(c.lcid, IgnoreAll, c.text1, c.text2), c.expected);
        // The CSTR_ results are 1, 2 and 3 for less, equal and greater, so adding the sign to
        // CSTR_EQUAL gives the expected code. A length of -1 means the text ends at its
        // terminator.
        EXPECT_EQ(CompareStringW(c.lcid, IgnoreAll, c.text1, -1, c.text2, -1), CSTR_EQUAL + c.expected);
    }
}

TEST(Locale, WithoutIgnoreFlagsCaseCounts)
{
    EXPECT_NE(CompareLocale(1033, 0, L"Apple", L"apple"), 0);
    EXPECT_EQ(CompareLocale(1033, NORM_IGNORECASE, L"Apple", L"apple"), 0);
}

TEST(Locale, CompareStringWTakesLengthsAndRejectsBadArguments)
{
    const wchar_t text[] = L"abcdef";
    // Only "abc" is compared, which equals "ABC" without case. In the next line all six letters
    // count, so the longer text sorts after.
    EXPECT_EQ(CompareStringW(1033, IgnoreAll, text, 3, L"ABC", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(1033, IgnoreAll, text, -1, L"ABC", 3), CSTR_GREATER_THAN);
    // A null text with length 0 counts as empty; with a length above 0 it is an error. Errors
    // return 0, which is none of the CSTR_ results.
    EXPECT_EQ(CompareStringW(1033, IgnoreAll, nullptr, 0, L"", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(1033, IgnoreAll, nullptr, 2, L"a", -1), 0);
    EXPECT_EQ(CompareStringW(1033, 0x4 /* ignore symbols */, L"a", -1, L"a", -1), 0);
}

TEST(Locale, UnknownLanguageComparesByTheRootCollation)
{
    EXPECT_EQ(CompareLocale(0x7C00, IgnoreAll, L"Apple", L"apple"), 0);
    EXPECT_LT(CompareLocale(0x7C00, IgnoreAll, L"apple", L"banana"), 0);
}

TEST(Locale, TableMapsLcidsAndNamesBothWays)
{
    const struct {
        LCID lcid;
        const char* name;
    } cases[] = {
        {1033, "en_US"}, {2057, "en_GB"}, {1031, "de_DE"}, {1036, "fr_FR"}, {3082, "es_ES"},
        {1040, "it_IT"}, {1043, "nl_NL"}, {1046, "pt_BR"}, {2070, "pt_PT"}, {1053, "sv_SE"},
        {1030, "da_DK"}, {1044, "nb_NO"}, {1035, "fi_FI"}, {1045, "pl_PL"}, {1049, "ru_RU"},
        {1041, "ja_JP"}, {2052, "zh_CN"}, {1028, "zh_TW"}, {1042, "ko_KR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pair is checked in both directions, so two entries sharing an LCID or a name would
        // fail.
        EXPECT_EQ(LcidToLocaleName(c.lcid), c.name);
        EXPECT_EQ(LocaleNameToLcid(c.name), c.lcid);
    }
}

TEST(Locale, NamesAndLcidsOutsideTheTableFallBackToTheLanguage)
{
    // The encoding after the dot and the modifier after the @ play no part in the lookup, a hyphen
    // works like an underscore, and a script such as Hant may stand between language and country.
    EXPECT_EQ(LocaleNameToLcid("sv_SE.UTF-8"), 1053u);
    EXPECT_EQ(LocaleNameToLcid("de_DE@euro"), 1031u);
    EXPECT_EQ(LocaleNameToLcid("pt-BR"), 1046u);
    EXPECT_EQ(LocaleNameToLcid("zh_Hant_TW"), 1028u);
    EXPECT_EQ(LocaleNameToLcid("no_NO.UTF-8"), 1044u);
    // There is no entry for English in Denmark, so the language alone decides and gives en_US. An
    // unknown language gives 0.
    EXPECT_EQ(LocaleNameToLcid("en_DK.UTF-8"), 1033u);
    EXPECT_EQ(LocaleNameToLcid("fr"), 1036u);
    EXPECT_EQ(LocaleNameToLcid("xx_YY"), 0u);
    EXPECT_EQ(LocaleNameToLcid("C.UTF-8"), 0u);

    // 1034 is 0x040A and shares its primary language, 0x0A, with 3082, which is 0x0C0A; the two
    // differ in sort order, which the name carries as a keyword.
    EXPECT_EQ(LcidToLocaleName(1034), "es_ES@collation=traditional");
    EXPECT_EQ(LcidToLocaleName(0x4C07), "de_DE"); // unknown German sublanguage
    EXPECT_EQ(LcidToLocaleName(0x10407), "de_DE"); // sort-order bits
    EXPECT_EQ(LcidToLocaleName(0x007F), "");
}

TEST(Locale, ConvertDefaultLocaleReadsTheEnvironment)
{
    const LocaleEnvironment environment;
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 1033u);

    LocaleEnvironment::Set("LANG", "sv_SE.UTF-8");
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 1053u);
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_SYSTEM_DEFAULT), 1053u);
    EXPECT_EQ(GetUserDefaultLCID(), 1053u);
    // A specific LCID passes through unchanged, whatever the environment says.
    EXPECT_EQ(ConvertDefaultLocale(1031), 1031u);

    LocaleEnvironment::Set("LC_COLLATE", "de_DE.UTF-8");
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 1031u);

    LocaleEnvironment::Set("LC_ALL", "");
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 1031u); // empty counts as unset

    // POSIX is a real setting, not an empty one: it hides the German LC_COLLATE and gives the
    // built-in 1033.
    LocaleEnvironment::Set("LC_ALL", "POSIX");
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 1033u);

    LocaleEnvironment::Set("LC_ALL", "");
    LocaleEnvironment::Set("LC_COLLATE", "");
    LocaleEnvironment::Set("LANG", "C");
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 1033u);

    // A language without an LCID also ends at 1033 and not at 0.
    LocaleEnvironment::Set("LANG", "tlh_QO.UTF-8");
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 1033u);
}

TEST(Locale, UserDefaultComparisonFollowsTheEnvironment)
{
    const LocaleEnvironment environment;
    LocaleEnvironment::Set("LANG", "sv_SE.UTF-8");
    EXPECT_GT(CompareLocale(LOCALE_USER_DEFAULT, IgnoreAll, L"\u00E4", L"z"), 0);
    // Changed between two comparisons on one thread, so a collator kept for the Swedish default
    // must not serve the German one.
    LocaleEnvironment::Set("LANG", "de_DE.UTF-8");
    EXPECT_LT(CompareLocale(LOCALE_USER_DEFAULT, IgnoreAll, L"\u00E4", L"z"), 0);
}

// Each thread has its own collators: threads comparing under different
// locales at once must not see each other's.
TEST(Locale, ThreadsCompareUnderTheirOwnLocales)
{
    // One counter per thread, allocated up front, so the threads share no element; the counts are
    // read only after all have been joined.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        // The index is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([t, &wrong] {
            const bool swedish = t % 2 == 0;
            for (int i = 0; i < 2000; ++i) {
                const int result = CompareLocale(swedish ? 1053 : 1031, IgnoreAll, L"\u00E4", L"z");
                if ((swedish && result <= 0) || (!swedish && result >= 0))
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int count : wrong)
        EXPECT_EQ(count, 0);
}

} // namespace
