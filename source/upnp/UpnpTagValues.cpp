/*
 * Converts between the comma list of XML fragments and a list of optional media elements. Parsing
 * splits the list first, then reads each entry with a small hand-written scanner that moves one
 * position through name, attributes and text. Formatting walks the same structure back, with a
 * null slot standing for an empty entry in both directions. Unescaping happens after the pieces
 * are cut out, so an escaped quote or angle bracket cannot end a value or text early.
 */
#include "upnp/UpnpTagValues.h"

#include "avvocab/UpnpCsv.h"
#include "common/IsXmlName.h"
#include "common/TextEncoders.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

std::wstring Unescaped(std::wstring_view text)
{
    std::wstring value(text);
    XmlUnescape(value);
    return value;
}

std::wstring Escaped(std::wstring_view text)
{
    std::wstring value;
    XmlEscape(text, value);
    return value;
}

// Reads the attributes that follow an element name, up to the ">" or "/" that ends
// them, which is left at position.
HRESULT ParseAttributes(std::wstring_view entry, size_t& position, MediaElement& element)
{
    for (;;) {
        while (position < entry.size() && IsBlank(entry[position]))
            ++position;
        if (position >= entry.size())
            return E_FAIL;
        if (entry[position] == L'>' || entry[position] == L'/')
            return S_OK;
        // The quote must follow the equals sign directly, and single quotes are refused.
        const size_t equals = entry.find(L'=', position);
        if (equals == std::wstring_view::npos || equals + 1 >= entry.size() || entry[equals + 1] != L'"')
            return E_FAIL;
        const size_t close = entry.find(L'"', equals + 2);
        if (close == std::wstring_view::npos)
            return E_FAIL;
        const std::wstring_view name = entry.substr(position, equals - position);
        if (!IsXmlName(name))
            return E_FAIL;
        // The value lies between the quotes: in a="xy" with equals at 1 and close at 5, its length
        // is 5 - 1 - 2 = 2.
        const HRESULT hr = element.AddAttribute(name, Unescaped(entry.substr(equals + 2, close - equals - 2)));
        if (FAILED(hr))
            return hr;
        position = close + 1;
    }
}

HRESULT ParseElement(std::wstring_view entry, MediaElement& element)
{
    // The entry must not be empty, because front() needs a character; Parse handles empty entries
    // itself.
    if (entry.front() != L'<')
        return E_FAIL;
    // In "<dc:title>A</dc:title>" the name ends at 9, so it is the 8 characters from 1, and the
    // text is the single character at 10.
    const size_t nameEnd = entry.find_first_of(L" />", 1);
    if (nameEnd == std::wstring_view::npos)
        return E_FAIL;
    const std::wstring_view name = entry.substr(1, nameEnd - 1);
    size_t position = nameEnd;
    if (entry[position] == L' ') {
        const HRESULT hr = ParseAttributes(entry, position, element);
        if (FAILED(hr))
            return hr;
    }
    std::wstring text;
    // When the scan stopped at "/", the element closes itself and the text stays empty.
    if (entry[position] == L'>') {
        const size_t textEnd = entry.find(L'<', position + 1);
        if (textEnd == std::wstring_view::npos)
            return E_FAIL;
        text = Unescaped(entry.substr(position + 1, textEnd - position - 1));
    }
    if (!IsXmlName(name))
        return E_FAIL;
    // Name and value are set last, so an entry that fails leaves them untouched, though attributes
    // read before the failure remain.
    element.name.SetText(name);
    element.value.SetText(text);
    return S_OK;
}

}

namespace UpnpTagValues {

HRESULT Parse(std::wstring_view text, UpnpTagValueList& list)
{
    try {
        for (const std::wstring& entry : UpnpCsv::Split(text)) {
            if (entry.empty()) {
                list.push_back(nullptr);
                continue;
            }
            // The slot is appended before it is filled, so a failing entry leaves its own partly
            // read element at the end of the list.
            list.push_back(std::make_unique<MediaElement>());
            const HRESULT hr = ParseElement(entry, *list.back());
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::wstring Format(const UpnpTagValueList& list)
{
    std::vector<std::wstring> entries;
    entries.reserve(list.size());
    for (const auto& element : list) {
        std::wstring entry;
        if (element) {
            const std::wstring& name = element->name.GetText();
            entry = L"<" + name;
            for (const auto& attribute : element->attributes)
                entry += L" " + std::wstring(attribute->GetName()) + L"=\"" + Escaped(attribute->GetValue()) + L"\"";
            const std::wstring text = Escaped(element->value.GetText());
            // Empty text takes the short form, which ParseElement reads back as empty text.
            entry += text.empty() ? L"/>" : L">" + text + L"</" + name + L">";
        }
        entries.push_back(std::move(entry));
    }
    return UpnpCsv::Join(entries);
}

}
