/*
 * Translates between dropped files or texts and the desktop's clipboard formats. CreateDroppedData
 * encodes paths as file: URIs and joins texts, then wraps both strings in an object that serves
 * them through ByteDataObject. GetDroppedFiles goes the other way for any data object: it requests
 * the URI list, splits it into lines and decodes each local URI into a path. Both directions name
 * the formats through the same registered numbers, so they agree on what is asked for.
 */
#include "platform/shell/DroppedData.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ByteDataObject.h"
#include "platform/text/HexFields.h"
#include "platform/text/Utf.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kFileUriScheme = "file://";
constexpr char kUriHexDigits[] = "0123456789ABCDEF";

// Characters that may stand unescaped in a URI path; the slash is among them so that folder
// separators survive.
bool IsUriPathCharacter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~' || c == '/';
}

std::string DroppedFileUri(std::string_view path)
{
    std::string uri(kFileUriScheme);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUriPathCharacter(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += kUriHexDigits[byte >> 4];
            uri += kUriHexDigits[byte & 0xF];
        }
    }
    return uri;
}

// The path of a file: URI of this machine ("file:///path" or "file://localhost/path").
std::optional<std::string> LocalPathOfUri(std::string_view uri)
{
    if (uri.substr(0, kFileUriScheme.size()) != kFileUriScheme)
        return std::nullopt;
    uri.remove_prefix(kFileUriScheme.size());
    if (uri.substr(0, 9) == "localhost")
        uri.remove_prefix(9);
    // What follows the scheme or "localhost" must start with a slash. This refuses other hosts,
    // including one that merely begins with "localhost", such as "localhost.example/x", where
    // ".example/x" is left.
    if (uri.empty() || uri.front() != '/')
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end is refused. "%20" gives 2 * 16
        // + 0 = 32, a space.
        const int high = i + 2 < uri.size() ? HexDigitValue(static_cast<unsigned char>(uri[i + 1])) : -1;
        const int low = high >= 0 ? HexDigitValue(static_cast<unsigned char>(uri[i + 2])) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

CLIPFORMAT DropFormatNumber(const wchar_t* name)
{
    // Registered numbers fit the 16 bits of CLIPFORMAT; a failed registration stays 0, which both
    // QueryGetData and GetDroppedFiles refuse.
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

class DroppedData final : public ByteDataObject {
public:
    DroppedData(std::string uriList, std::string text) : uriList_(std::move(uriList)), text_(std::move(text)) {}

private:
    bool Offers(CLIPFORMAT format) override { return Bytes(format) != nullptr; }
    // The drop's bytes of the format, or null when it has none of it.
    const std::string* Bytes(CLIPFORMAT format) override
    {
        // An empty string means the drop had nothing of that kind, so its format is not offered.
        // The strings are const, so the returned pointer stays valid as long as the object does.
        if (!uriList_.empty() && format == DropFormatNumber(kUriListFormat))
            return &uriList_;
        if (!text_.empty() && format == DropFormatNumber(kUtf8TextFormat))
            return &text_;
        return nullptr;
    }

    const std::string uriList_;
    const std::string text_;
};

}

ComPtr<IDataObject> CreateDroppedData(const std::vector<std::string>& files, const std::vector<std::string>& texts)
{
    std::string uriList;
    for (const std::string& file : files)
        uriList += DroppedFileUri(file) + "\r\n";
    std::string text;
    for (const std::string& piece : texts)
        text += (text.empty() ? "" : "\n") + piece;
    return MakeComObject<DroppedData>(std::move(uriList), std::move(text));
}

HRESULT GetDroppedFiles(IDataObject* data, std::vector<std::wstring>* paths)
{
    if (!data || !paths)
        return E_POINTER;
    paths->clear();
    FORMATETC request{DropFormatNumber(kUriListFormat), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (request.cfFormat == 0 || FAILED(data->GetData(&request, &medium)) || medium.tymed != TYMED_HGLOBAL) {
        // Also right when GetData was not called or left the medium untouched: the zeroed medium
        // names neither an owner nor a global block, so nothing is freed.
        ReleaseStgMedium(&medium);
        return DV_E_FORMATETC;
    }
    if (const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
        const size_t size = GlobalSize(medium.hGlobal);
        // The list ends at the first NUL, since the block may be larger than its text; without a
        // NUL the whole block is read.
        const void* end = std::memchr(bytes, 0, size);
        std::string_view list(bytes, end ? static_cast<const char*>(end) - bytes : size);
        while (!list.empty()) {
            const size_t lineEnd = list.find('\n');
            std::string_view line = list.substr(0, lineEnd);
            list.remove_prefix(lineEnd == std::string_view::npos ? list.size() : lineEnd + 1);
            // Lines should end with CR LF, but a bare LF is taken too.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty() || line.front() == '#')
                continue;
            if (const std::optional<std::string> path = LocalPathOfUri(line))
                paths->push_back(Utf8ToWide(*path));
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return S_OK;
}
