#include "platform/shell/DroppedData.h"

#include "platform/com/ComObject.h"
#include "platform/text/HexFields.h"
#include "platform/text/Utf.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kFileUriScheme = "file://";
constexpr char kUriHexDigits[] = "0123456789ABCDEF";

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
    if (uri.empty() || uri.front() != '/')
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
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
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

class DroppedData final : public ComObject<IDataObject> {
public:
    DroppedData(std::string uriList, std::string text) : uriList_(std::move(uriList)), text_(std::move(text)) {}

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_POINTER;
        const std::string* bytes = Offered(*format);
        if (!bytes)
            return DV_E_FORMATETC;
        const HGLOBAL block = GlobalAllocCopy(bytes->data(), bytes->size(), 1);
        if (!block)
            return E_OUTOFMEMORY;
        *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_POINTER;
        return Offered(*format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    // The bytes of the format asked for, or null when the drop has none of it.
    const std::string* Offered(const FORMATETC& format) const
    {
        if (format.dwAspect != DVASPECT_CONTENT || (format.tymed & TYMED_HGLOBAL) == 0 || format.cfFormat == 0)
            return nullptr;
        if (!uriList_.empty() && format.cfFormat == DropFormatNumber(kUriListFormat))
            return &uriList_;
        if (!text_.empty() && format.cfFormat == DropFormatNumber(kUtf8TextFormat))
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
        ReleaseStgMedium(&medium);
        return DV_E_FORMATETC;
    }
    if (const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
        const size_t size = GlobalSize(medium.hGlobal);
        const void* end = std::memchr(bytes, 0, size);
        std::string_view list(bytes, end ? static_cast<const char*>(end) - bytes : size);
        while (!list.empty()) {
            const size_t lineEnd = list.find('\n');
            std::string_view line = list.substr(0, lineEnd);
            list.remove_prefix(lineEnd == std::string_view::npos ? list.size() : lineEnd + 1);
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
