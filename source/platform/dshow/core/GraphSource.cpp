// The graph manager's sources: choosing, adding and loading the installed source of a
// path or URL, and rendering a file through it.
#include "platform/com/AsciiCase.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/mediafile/MediaInput.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <optional>

namespace {
// "http" of "http://host/file"; empty for a local path.
std::wstring_view ProtocolOf(std::wstring_view path)
{
    const size_t end = path.find(L"://");
    if (end == std::wstring_view::npos || end < 2)
        return {};
    for (wchar_t c : path.substr(0, end))
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-'
              || c == L'.'))
            return {};
    return path.substr(0, end);
}

// ".avi" of "/media/film.avi"; empty when the last name has no ".".
std::wstring_view ExtensionOf(std::wstring_view path)
{
    const size_t name = path.find_last_of(L'/');
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring_view::npos || (name != std::wstring_view::npos && dot < name))
        return {};
    return path.substr(dot);
}

bool Lists(const std::vector<std::wstring>& names, std::wstring_view name)
{
    return !name.empty() && std::any_of(names.begin(), names.end(), [&](const std::wstring& listed) {
        return EqualsIgnoringAsciiCase(std::wstring_view(listed), name);
    });
}

// The installed source of highest merit that opens the URL's protocol or the local
// file's extension.
std::optional<InstalledFilter> ChooseSource(std::wstring_view path)
{
    const std::wstring_view protocol = ProtocolOf(path);
    for (auto& installed : InstalledFiltersByMerit()) {
        if (protocol.empty() ? Lists(installed.extensions, ExtensionOf(path)) : Lists(installed.protocols, protocol))
            return std::move(installed);
    }
    return std::nullopt;
}

// A local file's type by the "Media Type" rows; null when they do not type it or the
// path names no regular file (a FIFO is never opened for reading: that would wait for
// a writer).
std::optional<CMediaType> LocalFileType(std::wstring_view path)
{
    UniqueFd file;
    if (FAILED(OpenRegularFile(WideToUtf8(path), &file)))
        return std::nullopt;
    const std::vector<MediaTypeRow> rows = ReadMediaTypeRows();
    const MediaTypeRow* row = FindFileMediaTypeRow(rows, path, file.Get());
    if (!row)
        return std::nullopt;
    CMediaType type;
    type.SetType(row->majorType);
    type.SetSubtype(row->subtype);
    return type;
}
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter)
{
    if (!file || !filter)
        return E_POINTER;
    *filter = nullptr;
    std::lock_guard lock(lock_);
    const std::optional<InstalledFilter> installed = ChooseSource(file);
    if (!installed)
        return VFW_E_UNSUPPORTED_STREAM;
    ComPtr<IBaseFilter> source;
    HRESULT hr = CoCreateInstance(installed->clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                                  reinterpret_cast<void**>(source.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSourceFilter> loader;
    hr = source.As(&loader);
    if (FAILED(hr))
        return hr;
    hr = AddFilter(source.Get(), filterName ? filterName : file);
    if (FAILED(hr))
        return hr;
    const std::optional<CMediaType> type = ProtocolOf(file).empty() ? LocalFileType(file) : std::nullopt;
    hr = loader->Load(file, type ? &*type : nullptr);
    if (FAILED(hr)) {
        RemoveFromGraph(source.Get());
        return hr;
    }
    *filter = source.Detach();
    return S_OK;
}

HRESULT CFilterGraph::RenderFile(LPCWSTR file, LPCWSTR)
{
    if (!file)
        return E_POINTER;
    std::lock_guard lock(lock_);
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddSourceFilter(file, file, source.GetAddressOf());
    if (FAILED(hr))
        return hr;
    size_t outputs = 0;
    size_t rendered = 0;
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(source->EnumPins(pins.GetAddressOf()))) {
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            PIN_DIRECTION direction;
            if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
                continue;
            ++outputs;
            rendered += SUCCEEDED(Render(pin.Get()));
        }
    }
    if (outputs > 0 && rendered == outputs)
        return S_OK;
    if (rendered > 0)
        return VFW_S_PARTIAL_RENDER;
    RemoveFromGraph(source.Get());
    return VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::RenderFile(BSTR file)
{
    return RenderFile(file, nullptr);
}
