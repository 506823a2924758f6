/*
 * Writes automation dates as en-US text and reads them back, leaving the calendar rules to
 * SystemTimeToVariantTime and VariantTimeToSystemTime. Formatting splits the date into fields and
 * omits the part that says nothing. Parsing runs a single DateScanner over the text: ParseDatePart
 * and then ParseTimePart move its cursor forward and fill one SYSTEMTIME. That record starts out
 * as day 0 at midnight, so either part may be absent, and text left over at the end is a mismatch.
 */
#include "platform/com/DateText.h"

#include <cwchar>
#include <cwctype>

namespace {
// Day 0 of a DATE: the date assumed for a time alone, and the one left out when formatting.
constexpr WORD EpochYear = 1899;
constexpr WORD EpochMonth = 12;
constexpr WORD EpochDay = 30;

std::wstring TwoDigits(WORD value)
{
    return {static_cast<wchar_t>(L'0' + value / 10 % 10), static_cast<wchar_t>(L'0' + value % 10)};
}

// A forward cursor over text it does not own, so the text must outlive the scanner. A Take, Number
// or Meridiem that fails leaves the cursor where it was, which lets a caller try another form.
class DateScanner {
public:
    explicit DateScanner(std::wstring_view text) : text_(text) {}

    void SkipSpaces()
    {
        while (pos_ < text_.size() && std::iswspace(static_cast<wint_t>(text_[pos_])))
            ++pos_;
    }

    bool AtEnd() const { return pos_ == text_.size(); }

    bool Peek(wchar_t c) const { return pos_ < text_.size() && text_[pos_] == c; }

    bool Take(wchar_t c)
    {
        if (!Peek(c))
            return false;
        ++pos_;
        return true;
    }

    // Up to 4 digits, as no field is longer, so every value fits its WORD field; the
    // number of digits read goes to *digits.
    bool Number(unsigned* value, int* digits = nullptr)
    {
        int count = 0;
        unsigned result = 0;
        // A fifth digit stays at the cursor for the next step: "20071-3-5" finds '1' where a
        // separator is due and is refused.
        while (pos_ < text_.size() && text_[pos_] >= L'0' && text_[pos_] <= L'9' && count < 4) {
            result = result * 10 + static_cast<unsigned>(text_[pos_++] - L'0');
            ++count;
        }
        if (digits)
            *digits = count;
        *value = result;
        return count > 0;
    }

    // "AM"/"PM" in any case: 0 for none, 1 for AM, 2 for PM.
    int Meridiem()
    {
        // The length test comes first, as it covers the reads of both letters.
        if (pos_ + 2 > text_.size() || std::towupper(static_cast<wint_t>(text_[pos_ + 1])) != L'M')
            return 0;
        wint_t first = std::towupper(static_cast<wint_t>(text_[pos_]));
        if (first != L'A' && first != L'P')
            return 0;
        pos_ += 2;
        return first == L'A' ? 1 : 2;
    }

    // True when the number at the cursor is followed by ':' (a time, not a date).
    bool NumberFollowedBy(wchar_t separator) const
    {
        // Moves a copy of the cursor, so the number can still be read afterwards.
        std::size_t pos = pos_;
        while (pos < text_.size() && text_[pos] >= L'0' && text_[pos] <= L'9')
            ++pos;
        return pos > pos_ && pos < text_.size() && text_[pos] == separator;
    }

private:
    std::wstring_view text_;
    std::size_t pos_ = 0;
};

// The count of digits decides, not the value: "5" becomes 2005, while "0005" stays the year 5,
// which the range check later refuses.
unsigned WindowYear(unsigned year, int digits)
{
    if (digits > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

bool ParseDatePart(DateScanner& scanner, SYSTEMTIME* time)
{
    unsigned first = 0, second = 0, third = 0;
    int firstDigits = 0, thirdDigits = 0;
    if (!scanner.Number(&first, &firstDigits))
        return false;
    if (scanner.Take(L'-')) {
        // Y-M-D with a full year.
        if (firstDigits != 4 || !scanner.Number(&second) || !scanner.Take(L'-') || !scanner.Number(&third))
            return false;
        // Month and day are stored unchecked; a month of 13 is refused only when ParseDateText
        // converts the fields.
        time->wYear = static_cast<WORD>(first);
        time->wMonth = static_cast<WORD>(second);
        time->wDay = static_cast<WORD>(third);
        return true;
    }
    if (!scanner.Take(L'/') || !scanner.Number(&second) || !scanner.Take(L'/') || !scanner.Number(&third, &thirdDigits))
        return false;
    time->wMonth = static_cast<WORD>(first);
    time->wDay = static_cast<WORD>(second);
    time->wYear = static_cast<WORD>(WindowYear(third, thirdDigits));
    return true;
}

bool ParseTimePart(DateScanner& scanner, SYSTEMTIME* time)
{
    unsigned hour = 0, minute = 0, second = 0;
    if (!scanner.Number(&hour) || !scanner.Take(L':') || !scanner.Number(&minute))
        return false;
    // A second colon commits to seconds, so "9:04:" fails, while "9:04" keeps second 0.
    if (scanner.Take(L':') && !scanner.Number(&second))
        return false;
    scanner.SkipSpaces();
    int meridiem = scanner.Meridiem();
    if (meridiem != 0) {
        if (hour < 1 || hour > 12)
            return false;
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12 and
        // 9 PM is 21.
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    time->wHour = static_cast<WORD>(hour);
    time->wMinute = static_cast<WORD>(minute);
    time->wSecond = static_cast<WORD>(second);
    return true;
}
}

HRESULT FormatDateText(DATE date, std::wstring* text)
{
    SYSTEMTIME time{};
    if (!VariantTimeToSystemTime(date, &time))
        return E_INVALIDARG;
    // Compares the rounded fields, not the DATE: 0.9999999 rounds up to midnight of the next day
    // and so prints as "12/31/1899".
    bool isDayZero = time.wYear == EpochYear && time.wMonth == EpochMonth && time.wDay == EpochDay;
    bool isMidnight = time.wHour == 0 && time.wMinute == 0 && time.wSecond == 0;

    std::wstring result;
    if (!isDayZero) {
        wchar_t year[8];
        std::swprintf(year, 8, L"%04u", static_cast<unsigned>(time.wYear));
        result = std::to_wstring(time.wMonth) + L'/' + std::to_wstring(time.wDay) + L'/' + year;
    }
    // Day 0 prints its time even at midnight, as "12:00:00 AM", so the text is not left empty.
    if (isDayZero || !isMidnight) {
        if (!result.empty())
            result += L' ';
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        unsigned hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
        result += std::to_wstring(hour12) + L':' + TwoDigits(time.wMinute) + L':' + TwoDigits(time.wSecond)
            + (time.wHour < 12 ? L" AM" : L" PM");
    }
    *text = std::move(result);
    return S_OK;
}

HRESULT ParseDateText(std::wstring_view text, DATE* date)
{
    DateScanner scanner(text);
    SYSTEMTIME time{};
    time.wYear = EpochYear;
    time.wMonth = EpochMonth;
    time.wDay = EpochDay;

    scanner.SkipSpaces();
    bool hasDate = false;
    bool hasTime = false;
    // Looks ahead for a colon to tell "9:04" from "3/5/2007". Empty text takes the date branch and
    // fails there for want of a digit.
    if (!scanner.NumberFollowedBy(L':')) {
        if (!ParseDatePart(scanner, &time))
            return DISP_E_TYPEMISMATCH;
        hasDate = true;
        scanner.SkipSpaces();
    }
    if (!scanner.AtEnd()) {
        if (!ParseTimePart(scanner, &time))
            return DISP_E_TYPEMISMATCH;
        hasTime = true;
        scanner.SkipSpaces();
    }
    if (!scanner.AtEnd() || !(hasDate || hasTime))
        return DISP_E_TYPEMISMATCH;
    // Days that do not exist, such as 2/30/2007, are refused here.
    return SystemTimeToVariantTime(&time, date) ? S_OK : DISP_E_TYPEMISMATCH;
}
