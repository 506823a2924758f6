#pragma once
// Locale identifiers (LCIDs) and locale-aware text comparison over ICU.
#include "platform/com/HResult.h"

#include <string>
#include <string_view>

using LCID = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr DWORD NORM_IGNOREKANATYPE = 0x00010000;
constexpr DWORD NORM_IGNOREWIDTH = 0x00020000;

constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// The ICU locale id for an LCID ("sv_SE"). An LCID whose sublanguage the table
// does not know gives its language's default locale; the empty text when the
// language is unknown. The sort-order bits above the language id are ignored.
std::string LcidToLocaleName(LCID lcid);

// The LCID for a POSIX or ICU locale name ("sv_SE.UTF-8", "de", "pt-BR"); a
// known language in an unknown territory gives the language's default LCID.
// 0 when the language is unknown.
LCID LocaleNameToLcid(std::string_view name);

// LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT become the LCID of the first
// of LC_ALL, LC_COLLATE and LANG that is set and not empty; "C", "POSIX",
// none set or an unknown locale give 1033 (en-US). Any other LCID is
// returned as it is. The variables are read as text at every call: no system
// locale needs to be installed.
LCID ConvertDefaultLocale(LCID lcid);
// The same for dates and times: the first of LC_ALL, LC_TIME and LANG.
LCID ConvertDefaultTimeLocale(LCID lcid);
LCID GetUserDefaultLCID();

// Compares with the collation of `lcid` (defaults converted first; an LCID of
// an unknown language compares by the root collation).
// ICU ranks case, width and kana type alike as tertiary differences, so any of
// NORM_IGNORECASE, NORM_IGNOREKANATYPE and NORM_IGNOREWIDTH ignores all three
// (secondary strength: accents still count); without them every difference
// counts; other flag bits are ignored. The collator is opened once per
// locale, strength and thread. Returns <0, 0 or >0.
int CompareLocale(LCID lcid, DWORD flags, std::wstring_view text1, std::wstring_view text2);
// The same order over UTF-8 texts, compared in place without conversion or allocation.
int CompareLocaleUtf8(LCID lcid, DWORD flags, std::string_view text1, std::string_view text2);

// The Windows form: a negative length means a NUL-terminated text. Returns
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, or 0 for flags other than
// the three above or a null text with a non-zero length.
int CompareStringW(LCID lcid, DWORD flags, const wchar_t* text1, int length1, const wchar_t* text2, int length2);
