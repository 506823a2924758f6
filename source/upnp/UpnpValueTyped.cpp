/*
 * Moves argument values between text and typed members, choosing the conversion by type code. The
 * caller passes a variant of pointers, and each case first asks for the pointer type that its code
 * needs; a mismatch ends in E_INVALIDARG before anything is written. The two switches mirror each
 * other, so a new code needs a case in both unless it travels in one direction only, as the
 * CreateObject result does. List grammars, keywords and tag values are delegated, while 64-bit
 * numbers are read by a local parser that saturates.
 */
#include "upnp/UpnpValueTyped.h"

#include "avvocab/UpnpCsv.h"
#include "avvocab/UpnpKeywords.h"
#include "avvocab/UpnpSearchCriteria.h"
#include "common/IsBlankText.h"
#include "common/UpnpValue.h"
#include "medialib/didl/DidlLiteParse.h"

#include <limits>

namespace {
// The member of the alternative T, or null when the reference holds another one.
template <class T>
T* Member(const UpnpArgRef& member)
{
    // The variant holds the pointer itself, so get_if gives a pointer to that pointer. A null
    // pointer stored under the right alternative also comes back as null, and callers treat both
    // cases alike.
    T* const* held = std::get_if<T*>(&member);
    return held ? *held : nullptr;
}

bool IsStar(std::wstring_view text)
{
    return text == L"*";
}

// The 64-bit decimal conversion of the Windows runtime: leading blanks, a sign, the
// digits; beyond the range the largest or smallest value; no digits give 0.
LONGLONG ParseInt64(std::wstring_view text)
{
    std::size_t at = 0;
    // The range from tab to carriage return takes in line feed, vertical tab and form feed as
    // well.
    while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    // The negative range reaches one further: 9223372036854775808 against 9223372036854775807.
    ULONGLONG limit = negative ? static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()) + 1
                               : static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());
    ULONGLONG magnitude = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        ULONGLONG digit = static_cast<ULONGLONG>(text[at] - L'0');
        // The test comes before the multiplication, so the product cannot overflow. With the
        // positive limit and magnitude 922337203685477580, digit 7 still fits and gives the limit
        // exactly, while digit 8 lowers the quotient to 922337203685477579 and saturates. Once at
        // the limit, further digits keep it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic lets the magnitude 9223372036854775808 become the smallest
    // LONGLONG, which a signed negation could not do without overflow.
    return negative ? static_cast<LONGLONG>(0 - magnitude) : static_cast<LONGLONG>(magnitude);
}

// The only failure is a member of the wrong type. An unknown word is no error, since the parse
// functions answer with their vocabulary's default.
template <class Enum>
HRESULT ParseKeyword(const UpnpArgRef& ref, std::wstring_view text, Enum (*parse)(std::wstring_view))
{
    Enum* member = Member<Enum>(ref);
    if (!member)
        return E_INVALIDARG;
    *member = parse(text);
    return S_OK;
}

// The name functions take an int, to which the unscoped enums convert implicitly. A value outside
// the vocabulary gives an empty text and still S_OK.
template <class Enum>
HRESULT FormatKeyword(const UpnpArgRef& ref, std::wstring& text, std::wstring_view (*name)(int))
{
    Enum* member = Member<Enum>(ref);
    if (!member)
        return E_INVALIDARG;
    text = name(*member);
    return S_OK;
}
}

namespace UpnpValue {
HRESULT ParseTyped(std::wstring_view text, UpnpArgType type, UpnpArgRef ref)
{
    switch (type) {
    case uatObjectId:
    case uatString:
        if (auto* member = Member<std::wstring>(ref)) {
            *member = text;
            return S_OK;
        }
        return E_INVALIDARG;
    case uatElements:
        if (auto* member = Member<UpnpCreateElements>(ref)) {
            // Only the text is replaced; a media object already in the member stays there.
            member->text = text;
            return S_OK;
        }
        return E_INVALIDARG;
    case uatUnsigned32:
        if (auto* member = Member<ULONG>(ref)) {
            // Blank text counts as an argument not given, so a default set beforehand survives. A
            // negative number wraps in the cast: -1 becomes 4294967295.
            if (!IsBlankText(text))
                *member = static_cast<ULONG>(ParseLong(text));
            return S_OK;
        }
        return E_INVALIDARG;
    case uatSigned32:
        if (auto* member = Member<LONG>(ref)) {
            if (!IsBlankText(text))
                *member = ParseLong(text);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatFilter:
        if (auto* member = Member<UpnpFilterList>(ref)) {
            // "*" is stored as a disengaged optional, which keeps it distinct from an engaged but
            // empty list. FormatTyped turns it back into "*".
            if (IsStar(text)) {
                member->reset();
                return S_OK;
            }
            // Parsed into a local list, so a refused filter leaves the member's old entries in
            // place.
            std::vector<UpnpFilterEntry> list;
            HRESULT hr = UpnpFilter::Parse(text, list);
            if (SUCCEEDED(hr))
                *member = std::move(list);
            return hr;
        }
        return E_INVALIDARG;
    case uatSortCriteria:
        if (auto* member = Member<std::vector<SortCriterion>>(ref))
            return UpnpSortCriteria::Parse(text, *member);
        return E_INVALIDARG;
    case uatSearchCriteria:
        if (auto* member = Member<std::vector<SearchCriterion>>(ref)) {
            // As with the filter, the member is replaced only after the whole text has parsed.
            std::vector<SearchCriterion> list;
            HRESULT hr = UpnpSearchCriteria::ParseText(text, list);
            if (SUCCEEDED(hr))
                *member = std::move(list);
            return hr;
        }
        return E_INVALIDARG;
    case uatDirection:
        return ParseKeyword<UpnpDirection>(ref, text, ParseUpnpDirection);
    case uatBrowseFlag:
        return ParseKeyword<UpnpBrowseFlag>(ref, text, ParseUpnpBrowseFlag);
    case uatConnectionStatus:
        return ParseKeyword<UpnpConnectionStatus>(ref, text, ParseUpnpConnectionStatus);
    case uatTransferStatus:
        return ParseKeyword<UpnpTransferStatus>(ref, text, ParseUpnpTransferStatus);
    case uatConnectionIds:
        if (auto* member = Member<std::vector<ULONG>>(ref)) {
            member->clear();
            // Empty text means no ids at all and is settled before Split, so no entry can turn
            // into an id.
            if (text.empty())
                return S_OK;
            for (const std::wstring& entry : UpnpCsv::Split(text))
                member->push_back(static_cast<ULONG>(ParseLong(entry)));
            return S_OK;
        }
        return E_INVALIDARG;
    case uatInt64:
        if (auto* member = Member<LONGLONG>(ref)) {
            if (IsBlankText(text))
                return S_OK;
            // ParseInt64 gives 0 for a text without digits too, so zero has to be recognised by
            // its exact spelling before the conversion.
            if (text == L"0") {
                *member = 0;
                return S_OK;
            }
            LONGLONG value = ParseInt64(text);
            // From here 0 means that no number was found. Other spellings of zero such as "00" are
            // refused as well, while "12x" gives 12 because the parser stops at the first other
            // character.
            if (value == 0)
                return E_INVALIDARG;
            *member = value;
            return S_OK;
        }
        return E_INVALIDARG;
    case uatCapabilities:
        if (auto* member = Member<UpnpCapabilityList>(ref)) {
            if (IsStar(text))
                member->reset();
            else
                *member = UpnpCsv::Split(text);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatProtocolInfoList:
        if (auto* member = Member<std::vector<std::wstring>>(ref)) {
            *member = UpnpCsv::Split(text);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatBoolean:
        // Only the exact text "1" is true; anything else, "true" included, gives false without an
        // error.
        if (auto* member = Member<bool>(ref)) {
            *member = text == L"1";
            return S_OK;
        }
        return E_INVALIDARG;
    case uatTagValues:
        if (auto* member = Member<UpnpTagValueList>(ref)) {
            // Parse appends, so old slots have to go first. A refused text therefore leaves the
            // slots read so far, not the previous list.
            member->clear();
            HRESULT hr = UpnpTagValues::Parse(text, *member);
            // Only the syntax failure is translated; E_OUTOFMEMORY passes through unchanged.
            return hr == E_FAIL ? UPNP_E_BAD_METADATA : hr;
        }
        return E_INVALIDARG;
    case uatCreateResult:
        // The parser gets the member itself, so what it read before a failure remains there.
        if (auto* member = Member<std::unique_ptr<MediaObject>>(ref))
            return ParseDidlLiteObject(text, member);
        return E_INVALIDARG;
    default:
        return E_INVALIDARG;
    }
}

HRESULT FormatTyped(UpnpArgType type, UpnpArgRef ref, std::wstring& text)
{
    switch (type) {
    case uatObjectId:
    case uatString:
        if (auto* member = Member<std::wstring>(ref)) {
            text = *member;
            return S_OK;
        }
        return E_INVALIDARG;
    case uatElements:
        if (auto* member = Member<UpnpCreateElements>(ref)) {
            // Only the text is written; a media object handed over in its place has no part in the
            // result.
            text = member->text;
            return S_OK;
        }
        return E_INVALIDARG;
    case uatUnsigned32:
        if (auto* member = Member<ULONG>(ref)) {
            text = std::to_wstring(*member);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatSigned32:
        if (auto* member = Member<LONG>(ref)) {
            text = std::to_wstring(*member);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatFilter:
        if (auto* member = Member<UpnpFilterList>(ref)) {
            // The first star follows the pointer, the second opens the optional, which is allowed
            // only after the test that it is engaged.
            text = *member ? UpnpFilter::Format(**member) : L"*";
            return S_OK;
        }
        return E_INVALIDARG;
    case uatSortCriteria:
        if (auto* member = Member<std::vector<SortCriterion>>(ref)) {
            text = UpnpSortCriteria::Format(*member);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatSearchCriteria:
        // Unlike the other list formatters used here, this one can fail, so its result is passed
        // on.
        if (auto* member = Member<std::vector<SearchCriterion>>(ref))
            return UpnpSearchCriteria::Format(*member, text);
        return E_INVALIDARG;
    case uatDirection:
        return FormatKeyword<UpnpDirection>(ref, text, UpnpDirectionName);
    case uatBrowseFlag:
        return FormatKeyword<UpnpBrowseFlag>(ref, text, UpnpBrowseFlagName);
    case uatConnectionStatus:
        return FormatKeyword<UpnpConnectionStatus>(ref, text, UpnpConnectionStatusName);
    case uatTransferStatus:
        return FormatKeyword<UpnpTransferStatus>(ref, text, UpnpTransferStatusName);
    case uatConnectionIds:
        if (auto* member = Member<std::vector<ULONG>>(ref)) {
            text = UpnpCsv::JoinUnsigned(*member);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatInt64:
        if (auto* member = Member<LONGLONG>(ref)) {
            FormatInt64(text, *member);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatCapabilities:
        if (auto* member = Member<UpnpCapabilityList>(ref)) {
            text = *member ? UpnpCsv::Join(**member) : L"*";
            return S_OK;
        }
        return E_INVALIDARG;
    case uatProtocolInfoList:
        if (auto* member = Member<std::vector<std::wstring>>(ref)) {
            text = UpnpCsv::Join(*member);
            return S_OK;
        }
        return E_INVALIDARG;
    case uatBoolean:
        if (auto* member = Member<bool>(ref)) {
            text = *member ? L"1" : L"0";
            return S_OK;
        }
        return E_INVALIDARG;
    case uatTagValues:
        if (auto* member = Member<UpnpTagValueList>(ref)) {
            text = UpnpTagValues::Format(*member);
            return S_OK;
        }
        return E_INVALIDARG;
    // uatCreateResult ends here too, since it is read from text but not written.
    default:
        return E_INVALIDARG;
    }
}
}
