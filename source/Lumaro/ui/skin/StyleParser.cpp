#include "Lumaro/ui/skin/StyleParser.h"

#include "Lumaro/ui/ParseBool.h"
#include "common/IsBlankText.h"
#include "common/UrlScheme.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/TaskMem.h"
#include "platform/fs/CompanionFile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <locale.h>
#include <wchar.h>

namespace {

constexpr std::wstring_view kBlanks = L" \t\n";

std::wstring_view Trim(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Cuts text at its first count - 1 commas; the last part is the rest.
template <size_t count>
std::array<std::wstring_view, count> SplitParts(std::wstring_view text)
{
    std::array<std::wstring_view, count> parts{};
    for (size_t i = 0; i + 1 < count; ++i) {
        const size_t comma = text.find(L',');
        if (comma == std::wstring_view::npos) {
            parts[i] = text;
            return parts;
        }
        parts[i] = text.substr(0, comma);
        text.remove_prefix(comma + 1);
    }
    parts[count - 1] = text;
    return parts;
}

// Reads count integers (or floats) from the parts of text, leaving blank parts alone.
template <size_t count, class T, class Read>
void ParseParts(std::wstring_view text, T* values, Read read)
{
    const auto parts = SplitParts<count>(text);
    for (size_t i = 0; i < count; ++i) {
        const std::wstring_view part = Trim(parts[i]);
        if (!part.empty())
            values[i] = read(part);
    }
}

void ParseMargin(std::wstring_view text, SkinMargin& margin)
{
    LONG* values[] = {&margin.left, &margin.right, &margin.top, &margin.bottom};
    const auto parts = SplitParts<4>(text);
    for (size_t i = 0; i < 4; ++i) {
        std::wstring_view part = Trim(parts[i]);
        if (part.empty())
            continue;
        const LONG bit = LONG(1) << i;
        if (part.front() == L'*') {
            margin.relativeSides |= bit;
            part.remove_prefix(1);
        } else {
            margin.relativeSides &= ~bit;
        }
        *values[i] = StyleParser::ParseInteger(part);
    }
}

void ParseFontStyle(std::wstring_view text, SkinFontStyle& style)
{
    const auto parts = SplitParts<8>(text);
    if (!IsBlankText(parts[0]))
        style.faceName.assign(parts[0]);
    const auto keyword = [&](size_t index, auto apply) {
        const std::wstring_view part = Trim(parts[index]);
        if (!part.empty())
            apply(part);
    };
    keyword(1, [&](std::wstring_view part) { style.italic = EqualsIgnoringAsciiCase(part, L"italic") ? 1 : 0; });
    keyword(2, [&](std::wstring_view part) { style.weight = StyleParser::ParseInteger(part); });
    keyword(3, [&](std::wstring_view part) {
        style.decoration = EqualsIgnoringAsciiCase(part, L"strikeout") ? 1
            : EqualsIgnoringAsciiCase(part, L"underline")              ? 2
                                                                       : 0;
    });
    keyword(4, [&](std::wstring_view part) {
        style.outline = EqualsIgnoringAsciiCase(part, L"outline") ? 1
            : EqualsIgnoringAsciiCase(part, L"shadow")            ? 2
                                                                  : 0;
    });
    keyword(5, [&](std::wstring_view part) { style.size = StyleParser::ParseInteger(part); });
    keyword(6, [&](std::wstring_view part) { style.colour = StyleParser::ParseColour(part); });
    keyword(7, [&](std::wstring_view part) { style.secondColour = StyleParser::ParseColour(part); });
    style.width = 0;
}

LONG Keyword(std::wstring_view text, std::initializer_list<std::wstring_view> words, LONG otherwise)
{
    LONG index = 0;
    for (const std::wstring_view word : words) {
        if (text == word)
            return index;
        ++index;
    }
    return otherwise;
}

// The path of the file when it exists below its folder: the exact name first, else an
// entry of the folder that matches without regard to case.
bool ProbeSkinFile(const std::wstring& path, std::wstring& found)
{
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return false;
    return FindCompanionFile(std::wstring_view(path).substr(0, slash + 1), std::wstring_view(path).substr(slash + 1),
                             found);
}

std::wstring ResolveSoundFile(std::wstring_view text, ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    const std::wstring name = SkinPathName(text);
    const std::wstring defaultPath = ResolverBase(resolverB) + L"sounds/" + name;
    const std::wstring ownPath = ResolverBase(resolverA) + L"sounds/" + name;
    std::wstring found;
    if (HasHttpScheme(ResolverBase(resolverA)))
        return ProbeSkinFile(defaultPath, found) ? found : ownPath;
    if (resolverA && ProbeSkinFile(ownPath, found))
        return found;
    return ProbeSkinFile(defaultPath, found) ? found : defaultPath;
}

std::wstring ResolveSound(std::wstring_view text, ResourceResolver* resolverA)
{
    return ResolverBase(resolverA) + L"sounds/" + SkinPathName(text);
}

template <class T>
T& FieldAs(void* field)
{
    return *static_cast<T*>(field);
}

} // namespace

std::wstring SkinPathName(std::wstring_view name)
{
    std::wstring path(name);
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

std::wstring ResolverBase(ResourceResolver* resolver)
{
    if (!resolver)
        return {};
    const wchar_t* base = resolver->GetBase();
    return base ? std::wstring(base) : std::wstring();
}

void StoreTaskString(wchar_t** field, std::wstring_view text)
{
    CoTaskMemFree(*field);
    *field = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*field)
        return;
    std::wmemcpy(*field, text.data(), text.size());
    (*field)[text.size()] = L'\0';
}

LONG StyleParser::ParseInteger(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<LONG>::max()) + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min(limit, value * 10 + (text[i] - L'0'));
    if (negative)
        return LONG(-value);
    return LONG(std::min<std::int64_t>(value, std::numeric_limits<LONG>::max()));
}

float StyleParser::ParseFloat(std::wstring_view text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::wstring copy(text);
    return static_cast<float>(wcstod_l(copy.c_str(), nullptr, cLocale));
}

DWORD StyleParser::ParseColour(std::wstring_view text)
{
    DWORD value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const wchar_t c = text[i];
        DWORD digit = 0;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        value = value * 16 + digit;
    }
    return (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
}

std::wstring StyleParser::ResolveImageSource(std::wstring_view name, ResourceResolver* resolverA,
                                             ResourceResolver* resolverB)
{
    const std::wstring text(name);
    const auto ask = [&](ResourceResolver* resolver) {
        std::wstring path;
        if (wchar_t* resolved = resolver ? resolver->Resolve(text.c_str()) : nullptr) {
            path = resolved;
            CoTaskMemFree(resolved);
        }
        return path;
    };
    const std::wstring baseA = ResolverBase(resolverA);
    if (HasHttpScheme(baseA)) {
        std::wstring path = ask(resolverB);
        return path.empty() ? baseA + L"images/" + SkinPathName(name) : path;
    }
    std::wstring path = ask(resolverA);
    return path.empty() ? ask(resolverB) : path;
}

HRESULT StyleParser::ParseValue(const wchar_t* text, LONG type, ResourceResolver* resolverA,
                                ResourceResolver* resolverB, void* field)
{
    if (type < 0 || type > kLastPropertyType)
        return E_INVALIDARG;
    const std::wstring_view raw = text ? std::wstring_view(text) : std::wstring_view();
    const std::wstring_view trimmed = Trim(raw);

    switch (type) {
    case ptString:
    case ptEvent:
        StoreTaskString(&FieldAs<wchar_t*>(field), raw);
        return S_OK;
    case ptFont:
        StoreTaskString(&FieldAs<NamedHandle>(field).name, raw);
        return S_OK;
    case ptEffect:
        StoreTaskString(&FieldAs<EffectReference>(field).effectText, raw);
        return S_OK;
    case ptImageSource:
    case ptIcon: {
        wchar_t** target = type == ptIcon ? &FieldAs<NamedHandle>(field).name : &FieldAs<wchar_t*>(field);
        if (raw.empty()) {
            StoreTaskString(target, raw);
            return S_OK;
        }
        const std::wstring path = ResolveImageSource(raw, resolverA, resolverB);
        CoTaskMemFree(*target);
        *target = nullptr;
        if (!path.empty())
            StoreTaskString(target, path);
        return S_OK;
    }
    case ptSoundFile:
        StoreTaskString(&FieldAs<wchar_t*>(field),
                        raw.empty() ? std::wstring() : ResolveSoundFile(raw, resolverA, resolverB));
        return S_OK;
    case ptImage: {
        wchar_t** target = &FieldAs<NamedHandle>(field).name;
        if (raw.find(L'.') == std::wstring_view::npos) {
            StoreTaskString(target, raw);
            return S_OK;
        }
        const std::wstring path = ResolveImageSource(raw, resolverA, resolverB);
        CoTaskMemFree(*target);
        *target = nullptr;
        if (!path.empty())
            StoreTaskString(target, path);
        return S_OK;
    }
    case ptSound: {
        const bool isFile = raw.find(L'.') != std::wstring_view::npos;
        StoreTaskString(&FieldAs<NamedHandle>(field).name, isFile ? ResolveSound(raw, resolverA) : std::wstring(raw));
        return S_OK;
    }
    default:
        break;
    }

    if (IsBlankText(raw))
        return S_OK;
    switch (type) {
    case ptInteger:
        FieldAs<LONG>(field) = ParseInteger(trimmed);
        break;
    case ptPosition:
        ParseParts<2>(trimmed, static_cast<LONG*>(field), ParseInteger);
        break;
    case ptVector:
        ParseParts<3>(trimmed, static_cast<LONG*>(field), ParseInteger);
        break;
    case ptFloat:
        FieldAs<float>(field) = ParseFloat(trimmed);
        break;
    case ptFloatTriple:
        ParseParts<3>(trimmed, static_cast<float*>(field), ParseFloat);
        break;
    case ptBoolean:
        FieldAs<BYTE>(field) = ParseBool(std::wstring(trimmed).c_str()) ? 1 : 0;
        break;
    case ptMargin:
        ParseMargin(trimmed, FieldAs<SkinMargin>(field));
        break;
    case ptAlignment:
        FieldAs<LONG>(field) = Keyword(trimmed, {L"near", L"far", L"center"}, 0);
        break;
    case ptReferencePosition:
        FieldAs<LONG>(field) = Keyword(trimmed,
                                       {L"upper-left", L"upper-right", L"upper-center", L"lower-left", L"lower-right",
                                        L"lower-center", L"center-right", L"center-left"},
                                       8);
        break;
    case ptFontStyle:
        ParseFontStyle(raw, FieldAs<SkinFontStyle>(field));
        break;
    case ptTrimming:
        FieldAs<LONG>(field) = Keyword(trimmed, {L"", L"ellipsis", L"fade"}, 0);
        break;
    case ptResize:
        FieldAs<LONG>(field) = Keyword(trimmed, {L"", L"ver", L"hor", L"both"}, 0);
        break;
    case ptDirection:
        FieldAs<BYTE>(field) = trimmed == L"ver" ? 1 : 0;
        break;
    }
    return S_OK;
}
