#include "platform/text/Locale.h"
#include "platform/text/Utf.h"

#include <unicode/ucol.h>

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
        name = "root";  // an empty name would mean ICU's process default
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(name.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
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
        if (last_ < entries_.size() && entries_[last_].lcid == lcid && entries_[last_].strength == strength)
            return entries_[last_].collator.get();
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.lcid == lcid && entry.strength == strength;
        });
        if (found != entries_.end()) {
            last_ = static_cast<std::size_t>(found - entries_.begin());
        } else {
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

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

}  // namespace

int CompareLocale(LCID lcid, DWORD flags, std::wstring_view text1, std::wstring_view text2)
{
    const UCollationStrength strength = (flags & IgnoreFlags) ? UCOL_SECONDARY : UCOL_TERTIARY;
    UCollator* collator = threadCollators.Get(ConvertDefaultLocale(lcid), strength);
    if (!collator)
        return text1.compare(text2);  // still a consistent order

    auto& buffer1 = threadCollators.text1;
    auto& buffer2 = threadCollators.text2;
    WideToUtf16(text1, buffer1);
    WideToUtf16(text2, buffer2);
    switch (ucol_strcoll(collator, buffer1.data(), static_cast<int32_t>(buffer1.size()), buffer2.data(),
                         static_cast<int32_t>(buffer2.size()))) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

int CompareStringW(LCID lcid, DWORD flags, const wchar_t* text1, int length1, const wchar_t* text2, int length2)
{
    if ((flags & ~IgnoreFlags) != 0 || (!text1 && length1 != 0) || (!text2 && length2 != 0))
        return 0;
    const std::wstring_view view1 = text1 ? (length1 < 0 ? std::wstring_view(text1) : std::wstring_view(text1, length1))
                                          : std::wstring_view();
    const std::wstring_view view2 = text2 ? (length2 < 0 ? std::wstring_view(text2) : std::wstring_view(text2, length2))
                                          : std::wstring_view();
    return CSTR_EQUAL + Sign(CompareLocale(lcid, flags, view1, view2));
}
