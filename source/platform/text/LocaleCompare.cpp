/*
 * Orders texts by a locale's ICU collation. A comparison converts the default LCIDs, derives a
 * strength from the flags and takes a collator from the calling thread's cache, which opens it on
 * first use. Wide texts are converted to UTF-16 in buffers kept beside that cache, while
 * well-formed UTF-8 goes to ICU in place. CompareLocale is also the fallback of the UTF-8 form,
 * which hands it decoded text, and CompareStringW maps its result to the CSTR values.
 */
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"

#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr DWORD IgnoreFlags = NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

CollatorPtr OpenCollator(LCID lcid, UCollationStrength strength)
{
    std::string name = LcidToLocaleName(lcid);
    if (name.empty())
        name = "root"; // an empty name would mean ICU's process default
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(name.c_str(), &status));
    // Only errors count: when ICU falls back to a parent or root collation it reports a warning,
    // and the collator is still used.
    if (U_FAILURE(status))
        return nullptr;
    // The strength is fixed here and not changed later, which is why it is part of the cache key.
    ucol_setStrength(collator.get(), strength);
    return collator;
}

// Collators are not thread-safe and costly to open, and the database collation
// compares on every index step: each thread keeps one per locale and strength.
class ThreadCollators {
public:
    // Null when ICU cannot open the collator; the failure is remembered too.
    UCollator* Get(LCID lcid, UCollationStrength strength)
    {
        // Repeated comparisons usually ask for the same collator, so the last answer is tried
        // before the search. The size test covers the empty cache, where last_ is 0 but no entry
        // exists.
        if (last_ < entries_.size() && entries_[last_].lcid == lcid && entries_[last_].strength == strength)
            return entries_[last_].collator.get();
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.lcid == lcid && entry.strength == strength;
        });
        if (found != entries_.end()) {
            last_ = static_cast<std::size_t>(found - entries_.begin());
        } else {
            // A null collator is stored as well, so a failing locale is not opened again at each
            // comparison. Growing the vector moves the owning pointers but not the collators, so
            // pointers handed out earlier stay valid until the thread ends.
            entries_.push_back({lcid, strength, OpenCollator(lcid, strength)});
            last_ = entries_.size() - 1;
        }
        return entries_[last_].collator.get();
    }

    // Conversion buffers reused across calls so a comparison does not allocate.
    std::u16string text1;
    std::u16string text2;

private:
    struct Entry {
        LCID lcid;
        UCollationStrength strength;
        CollatorPtr collator;
    };
    std::vector<Entry> entries_;
    std::size_t last_ = 0;
};

thread_local ThreadCollators threadCollators;

// Reduces any int to -1, 0 or 1, since the fallback comparison promises only a sign.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

UCollationStrength StrengthOf(DWORD flags)
{
    return (flags & IgnoreFlags) ? UCOL_SECONDARY : UCOL_TERTIARY;
}

int OrderOf(UCollationResult result)
{
    switch (result) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

// U8_NEXT advances i itself and sets c negative for an ill-formed sequence. An empty text is well
// formed.
bool IsWellFormedUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace

int CompareLocale(LCID lcid, DWORD flags, std::wstring_view text1, std::wstring_view text2)
{
    // The default is converted before the lookup, so a changed environment variable selects
    // another cache entry instead of a stale collator.
    UCollator* collator = threadCollators.Get(ConvertDefaultLocale(lcid), StrengthOf(flags));
    if (!collator)
        return text1.compare(text2); // still a consistent order

    // Both texts are needed at once, hence two buffers. Their contents last only until this
    // thread's next call.
    auto& buffer1 = threadCollators.text1;
    auto& buffer2 = threadCollators.text2;
    WideToUtf16(text1, buffer1);
    WideToUtf16(text2, buffer2);
    return OrderOf(ucol_strcoll(collator, buffer1.data(), static_cast<int32_t>(buffer1.size()), buffer2.data(),
                                static_cast<int32_t>(buffer2.size())));
}

int CompareLocaleUtf8(LCID lcid, DWORD flags, std::string_view text1, std::string_view text2)
{
    // ICU reads well-formed UTF-8 as the same characters as their UTF-16 form; other
    // bytes take the decoding path, so that they give the same U+FFFD as everywhere.
    if (!IsWellFormedUtf8(text1) || !IsWellFormedUtf8(text2))
        return CompareLocale(lcid, flags, Utf8ToWide(text1), Utf8ToWide(text2));
    UCollator* collator = threadCollators.Get(ConvertDefaultLocale(lcid), StrengthOf(flags));
    // CompareLocale finds the same remembered null here and ends in its plain comparison, so both
    // forms agree on the order.
    if (!collator)
        return CompareLocale(lcid, flags, Utf8ToWide(text1), Utf8ToWide(text2));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator, text1.data(), static_cast<int32_t>(text1.size()),
                                                     text2.data(), static_cast<int32_t>(text2.size()), &status);
    if (U_FAILURE(status))
        return CompareLocale(lcid, flags, Utf8ToWide(text1), Utf8ToWide(text2));
    return OrderOf(result);
}

int CompareStringW(LCID lcid, DWORD flags, const wchar_t* text1, int length1, const wchar_t* text2, int length2)
{
    // A null text passes only with length 0 and then counts as empty; a negative length would mean
    // reading it up to its NUL.
    if ((flags & ~IgnoreFlags) != 0 || (!text1 && length1 != 0) || (!text2 && length2 != 0))
        return 0;
    const std::wstring_view view1 =
        text1 ? (length1 < 0 ? std::wstring_view(text1) : std::wstring_view(text1, length1)) : std::wstring_view();
    const std::wstring_view view2 =
        text2 ? (length2 < 0 ? std::wstring_view(text2) : std::wstring_view(text2, length2)) : std::wstring_view();
    // The sign is added to CSTR_EQUAL (2), giving 1, 2 or 3 and leaving 0 for rejected arguments.
    return CSTR_EQUAL + Sign(CompareLocale(lcid, flags, view1, view2));
}
