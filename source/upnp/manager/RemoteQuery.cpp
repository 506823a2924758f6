/*
 * Turns a fetched playlist into queued media objects. Start keeps what the reader will need and
 * begins the fetch; ResourceStreamReady runs the reader, which calls back into AddEntry, and
 * OnError skips straight to the end marker. OpenWindow has to come before Start, because results
 * are queued against window_.
 */
#include "upnp/manager/RemoteQuery.h"

#include "common/TextEncoders.h"
#include "medialib/didl/MediaClass.h"
#include "medialib/metadata/MediaObjectForFile.h"
#include "medialib/metadata/playlists/PlaylistReader.h"

RemoteQuery::RemoteQuery() = default;

RemoteQuery::~RemoteQuery()
{
    ProgressWindow::Destroy(window_);
}

HRESULT RemoteQuery::OpenWindow()
{
    return ProgressWindow::Create(this, &window_);
}

HRESULT RemoteQuery::Start(ManagerCore& manager, const std::wstring& url, IQuerySink* sink, ICancelToken* cancel)
{
    // Stored before the fetch begins, because ResourceStreamReady reads both.
    GetUrlExtension(url, extension_);
    GetUrlFolder(url, folder_);
    delivery_.SetSink(sink);
    cancel_ = cancel;
    delivery_.BeginPending();

    ComPtr<ILocalResourceClient> fetcher;
    if (FAILED(FindFetcher(manager, fetcher.GetAddressOf())))
        return E_UNEXPECTED;
    if (!fetcher)
        return S_OK;
    return fetcher->OpenResourceStream(url, nullptr, FALSE, this, cancel);
}

HRESULT RemoteQuery::ResourceStreamReady(IUnknown*, IStream* stream, const std::wstring& mimeType)
{
    // The marker is queued only after the reader returns, so it stands behind the entries that
    // AddEntry queued.
    PlaylistReader::ReadStream(extension_, folder_, stream, mimeType.empty() ? nullptr : mimeType.c_str(), *this);
    delivery_.QueueEnd(window_);
    return S_OK;
}

HRESULT RemoteQuery::OnError(IUnknown*, HRESULT)
{
    delivery_.QueueEnd(window_);
    return S_OK;
}

void RemoteQuery::AddEntry(std::wstring_view title, std::wstring_view url)
{
    std::unique_ptr<MediaObject> object = CreateMediaObjectForFile(url, nullptr, false);
    if (!object)
        return;
    // An entry classed object.item.imageItem, for example, gives no result.
    const std::wstring_view objectClass = object->upnpClass.GetText();
    if (!MediaClass::IsPrefixOf(objectClass, L"object.item.audioItem")
        && !MediaClass::IsPrefixOf(objectClass, L"object.item.videoItem"))
        return;
    // An existing title is overwritten, so the object does not end up with two dc:title elements.
    if (MediaElement* element = object->FindElement(L"dc:title")) {
        element->value.SetText(title);
    } else {
        auto added = std::make_unique<MediaElement>();
        added->name.SetText(L"dc:title");
        added->value.SetText(title);
        object->AddElement(std::move(added));
    }
    delivery_.Queue(window_, std::move(object));
}

HRESULT RemoteQuery::Cancel()
{
    delivery_.EndPending();
    return S_OK;
}
