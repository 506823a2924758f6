#include "Lumaro/player/engine/OnlineRequest.h"

#include "common/Settings.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/http/HttpClient.h"
#include "common/http/HttpWaitLimits.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "medialib/metadata/playlists/PlaylistReader.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "platform/xml/XmlDom.h"

#include <string_view>
#include <vector>

namespace {

constexpr std::wstring_view kVideoPageClass = L"object.item.videoItem.online.youtube";
constexpr std::wstring_view kGrouperClass = L"object.item.videoItem.online.grouper";

// A host ("name" or "name:port") of an online service, a setting of the product key
// so that a service that moved can be followed.
struct OnlineHost {
    const wchar_t* setting;
    const wchar_t* defaultHost;
};

// The video-sharing service's two host forms of its watch pages, the host of its
// video endpoint, and the grouper service's host.
constexpr OnlineHost kWatchPageHosts[] = {{L"YouTubeHost", L"www.youtube.com"}, {L"YouTubeHost2", L"youtube.com"}};
constexpr OnlineHost kVideoEndpointHost{L"YouTubeVideoHost", L"www.youtube.com"};
constexpr OnlineHost kGrouperHost{L"GrouperHost", L"www.grouper.com"};

std::wstring HostAddress(const OnlineHost& host, std::wstring_view path)
{
    wchar_t name[260];
    DWORD size = sizeof name;
    Settings::GetString(host.setting, host.defaultHost, name, &size);
    return L"http://" + std::wstring(name) + std::wstring(path);
}

// The class itself or one derived from it ("class.more").
bool IsOfClass(std::wstring_view mediaClass, std::wstring_view base)
{
    return mediaClass.starts_with(base) && (mediaClass.size() == base.size() || mediaClass[base.size()] == L'.');
}

bool IsWatchPage(std::wstring_view path)
{
    for (const OnlineHost& host : kWatchPageHosts) {
        for (std::wstring_view page : {L"/watch?", L"/?"}) {
            if (StartsWithIgnoringAsciiCase(path, std::wstring_view(HostAddress(host, page))))
                return true;
        }
    }
    return false;
}

// The answer's body as a stream; a cancel while the body arrived counts as a failure,
// so that a part of a page is never read.
HRESULT Fetch(const std::wstring& url, CancelCheck* cancel, ComPtr<IStream>& body, std::wstring* contentType = nullptr)
{
    const HRESULT hr = HttpGetStream(url.c_str(), false, nullptr, 0, nullptr, nullptr, cancel, nullptr,
                                     body.GetAddressOf(), nullptr, contentType, nullptr, kInteractiveWaitLimits);
    if (FAILED(hr))
        return hr;
    return cancel && cancel->ShouldStop() ? E_ABORT : S_OK;
}

// The watch page names the video by the query of the address that follows
// "SWFObject(", up to the next double quote; the page is read as bytes and the scan
// ends where the page does.
HRESULT ResolveWatchPage(std::wstring* path, CancelCheck* cancel)
{
    ComPtr<IStream> page;
    std::vector<BYTE> bytes;
    HRESULT hr = Fetch(*path, cancel, page);
    if (SUCCEEDED(hr))
        hr = ReadWholeStream(page.Get(), &bytes);
    if (FAILED(hr))
        return hr;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    text = text.substr(0, text.find('\0'));
    constexpr std::string_view player = "SWFObject(";
    const std::size_t start = text.find(player);
    const std::size_t question = start == std::string_view::npos ? start : text.find('?', start + player.size());
    const std::size_t quote = question == std::string_view::npos ? question : text.find('"', question + 1);
    if (quote == std::string_view::npos)
        return E_FAIL;
    // The query is URL text: its bytes are taken as Latin-1.
    std::wstring address = HostAddress(kVideoEndpointHost, L"/get_video?");
    for (const char byte : text.substr(question + 1, quote - question - 1))
        address += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    *path = std::move(address);
    return S_OK;
}

// The grouper service answers its FLV endpoint with <gpls><media flvUrl="..."/>; the
// stream of the same name ending in ".asf" is played.
HRESULT ResolveGrouperItem(std::wstring* path, CancelCheck* cancel)
{
    const std::size_t question = path->find(L'?');
    if (question == std::wstring::npos)
        return E_FAIL;
    ComPtr<IStream> answer;
    if (const HRESULT hr = Fetch(HostAddress(kGrouperHost, L"/flv.ashx") + path->substr(question), cancel, answer);
        FAILED(hr))
        return hr;
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(CreateDomDocument(document.GetAddressOf())) || FAILED(document->put_async(VARIANT_FALSE))
        || document->load(Variant(static_cast<IUnknown*>(answer.Get())), &loaded) != S_OK || !loaded)
        return E_FAIL;
    ComPtr<IXMLDOMNode> media;
    ComPtr<IXMLDOMElement> element;
    Variant flvUrl;
    if (document->selectSingleNode(L"/gpls/media", media.GetAddressOf()) != S_OK || FAILED(media.As(&element))
        || element->getAttribute(L"flvUrl", &flvUrl) != S_OK || flvUrl.vt != VT_BSTR)
        return E_FAIL;
    const std::wstring_view url = BstrView(flvUrl.bstrVal);
    const std::size_t dot = url.rfind(L'.');
    if (dot == std::wstring_view::npos)
        return E_FAIL;
    *path = std::wstring(url.substr(0, dot)) + L".asf";
    return S_OK;
}

class LastPlaylistEntry final : public PlaylistEntrySink {
public:
    void AddEntry(std::wstring_view, std::wstring_view path) override { path_ = path; }
    void SetMovieSet(DWORD) override {}

    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

bool IsAsxPath(std::wstring_view path)
{
    std::wstring extension;
    GetUrlExtension(path, extension);
    return EqualsIgnoringAsciiCase(std::wstring_view(extension), std::wstring_view(L".asx"));
}

// The playlist's last entry; an entry given relative to the playlist's folder is made
// absolute against it.
HRESULT ResolveAsxPlaylist(std::wstring* path, CancelCheck* cancel)
{
    ComPtr<IStream> playlist;
    std::wstring contentType;
    if (const HRESULT hr = Fetch(*path, cancel, playlist, &contentType); FAILED(hr))
        return hr;
    std::wstring folder;
    GetUrlFolder(*path, folder);
    LastPlaylistEntry last;
    // The server's type decides the character set when it names one of ASX.
    if (!PlaylistReader::ReadStream(L".asx", folder, playlist.Get(),
                                    IsAsxMimeType(contentType) ? contentType.c_str() : nullptr, last)
        || last.Path().empty())
        return E_FAIL;
    const std::wstring& entry = last.Path();
    *path = HasUrlScheme(entry) || entry.starts_with(L'/') ? entry : folder + entry;
    return S_OK;
}

} // namespace

HRESULT ResolveOnlineRequest(const std::wstring& mediaClass, std::wstring* path, CancelCheck* cancel)
{
    const std::wstring requested = *path;
    HRESULT hr = S_OK;
    if (IsOfClass(mediaClass, kVideoPageClass) || IsWatchPage(*path))
        hr = ResolveWatchPage(path, cancel);
    else if (IsOfClass(mediaClass, kGrouperClass))
        hr = ResolveGrouperItem(path, cancel);
    if (SUCCEEDED(hr) && IsAsxPath(*path))
        hr = ResolveAsxPlaylist(path, cancel);
    if (FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Online item not resolved", requested.c_str());
        *path = requested;
        return E_FAIL;
    }
    return S_OK;
}
