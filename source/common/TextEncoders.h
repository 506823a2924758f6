#pragma once
// Small stateless text functions shared by every program: UTF-8, URL
// percent-encoding, base64, XML escaping, safe file names, the collation that
// sorts numbers before words, title similarity and the parts of a path or URL.
#include "platform/com/HResult.h"
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Convert zero-terminated texts (a null text is empty); S_OK or E_OUTOFMEMORY.
HRESULT Utf8ToWide(const char* text8, std::wstring& wide);
HRESULT WideToUtf8(const wchar_t* wide, std::string& text8);

// Percent-encodes the UTF-8 bytes of `text`, keeping ASCII letters, digits and
// "$*+-./:;=?@_". On E_OUTOFMEMORY the text is unchanged.
HRESULT UrlEncode(std::wstring& text);
// The same for bytes as they are (a URL path from a peer), with the same set kept.
HRESULT UrlEncode(std::string_view bytes, std::string& encoded);

// Appends the UTF-8 bytes of text percent-encoded for a form query: only ASCII letters,
// digits and "!'()*-._" are kept, every other byte is "%" and two upper-case hex digits.
HRESULT UrlEscapeUtf8(std::string& out, std::wstring_view text);

// Replaces each "%" followed by two more characters by the byte they give
// (a character that is no hexadecimal digit counts as 0), keeps "+" and a "%"
// near the end as they are, and converts the bytes up to the first zero byte
// from UTF-8.
HRESULT UrlDecode(std::string_view text8, std::wstring& wide);
// The decoded bytes of UrlDecode, zero bytes and all, for a caller that must refuse
// them rather than stop at the first.
HRESULT UrlDecodeBytes(std::string_view text8, std::string& bytes);

// Standard alphabet, "=" padding, no line breaks. False, with `text` empty,
// for no bytes or when memory runs out.
bool Base64Encode(const BYTE* bytes, std::size_t length, std::wstring& text);

// Looks at the low 8 bits of each UTF-16 unit and skips everything outside the
// alphabet; a last group of n characters gives n - 1 bytes. False only when
// memory runs out.
bool Base64Decode(std::wstring_view text, std::vector<BYTE>& bytes);

// Decodes as Base64Decode; only when the result fits in `capacity` bytes is it
// copied and `length` set (true). Otherwise false and `buffer` is left alone.
bool Base64DecodeToBuffer(std::wstring_view text, BYTE* buffer, std::size_t capacity, std::size_t& length);

// Writes the five XML special characters as entities; `escaped` is empty when
// memory runs out.
void XmlEscape(std::wstring_view text, std::wstring& escaped);

// Decodes the five named entities (case-sensitive) and numeric references
// ("&#65;", "&#x42;"). A reference runs to the next ";" or to the end of the
// text; one without a number gives a blank, a number that is no character
// (0, a surrogate, above U+10FFFF) gives U+FFFD. Other "&" stay.
void XmlUnescape(std::wstring& text);

// Replaces each of < > : " / \ | ? * % by "%" and its code in two upper-case
// hexadecimal digits ("AC/DC" -> "AC%2FDC"). Unchanged when memory runs out.
void SanitizeFileName(std::wstring& name);

// The "localecmp" collation: -1, 0 or 1. An empty text sorts first, all-digit
// texts sort before the others and by their value ("007" equals "7"), other
// texts by the collation of `lcid` ignoring case, width and kana type.
int LocaleCompareString(LCID lcid, std::wstring_view text1, std::wstring_view text2);
// The same order over UTF-8 texts, without converting them.
int LocaleCompareStringUtf8(LCID lcid, std::string_view text1, std::string_view text2);
int CompareStringUserDefault(std::wstring_view text1, std::wstring_view text2);

// Lower case by the Unicode tables of the C.UTF-8 locale, whatever locale the process
// has chosen; plain ASCII folding where that locale is missing.
std::wstring ToLowerText(std::wstring_view text);

// Similarity of two titles between 0 and 1 from their edit distance, counted in
// UTF-16 units and case-sensitive; 0 when either text is empty.
float StringSimilarity(std::wstring_view text1, std::wstring_view text2);

// The extension with its dot (".mp3") of the part before the first "?";
// `extension` is left unchanged when that part has none in its last segment.
void GetUrlExtension(std::wstring_view pathOrUrl, std::wstring& extension);

// The text up to and including the last "/" or "\" before the last "?" (or the
// end); empty when there is none.
void GetUrlFolder(std::wstring_view pathOrUrl, std::wstring& folder);
