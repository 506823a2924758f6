#include "upnp/manager/RemoteQuery.h"

#include "common/TextEncoders.h"
#include "idl/LocalResourceClient.h"
#include "medialib/metadata/MediaObjectForFile.h"
#include "medialib/metadata/playlists/PlaylistReader.h"

namespace {

bool IsBelow(std::wstring_view objectClass, std::wstring_view base)
{
    return objectClass.starts_with(base)
        && (objectClass.size() == base.size() || objectClass[base.size()] == L'.');
}

}

RemoteQuery::RemoteQuery() = default;

RemoteQuery::~RemoteQuery()
{
    ProgressWindow::Destroy(window_);
}

HRESULT RemoteQuery::OpenWindow()
{
    return ProgressWindow::Create(this, &window_);
}

HRESULT RemoteQuery::Start(ManagerCore& manager, const std::wstring& url, IQuerySink* sink,
                           ICancelToken* cancel)
{
    GetUrlExtension(url, extension_);
    GetUrlFolder(url, folder_);
    delivery_.SetSink(sink);
    cancel_ = cancel;
    delivery_.BeginPending();

    ComPtr<ILocalResourceClient> fetcher;
    {
        CriticalSectionLock hold(lock_);
        ComPtr<IMediaServerEntry> first;
        if (FAILED(manager.FindServer(L"", ManagerCore::Match::Udn, first.GetAddressOf())) || !first)
            return E_UNEXPECTED;
        ComPtr<IUpnpServiceClient> service;
        first->GetService(usiLocalResource, TRUE, service.GetAddressOf());
        if (service)
            service->QueryInterface(ILocalResourceClient::Iid,
                                    reinterpret_cast<void**>(fetcher.GetAddressOf()));
    }
    if (!fetcher)
        return S_OK;
    return fetcher->OpenResourceStream(url, nullptr, FALSE, this, cancel);
}

HRESULT RemoteQuery::ResourceStreamReady(IUnknown*, IStream* stream, const std::wstring& mimeType)
{
    PlaylistReader::ReadStream(extension_, folder_, stream, mimeType.empty() ? nullptr : mimeType.c_str(),
                               *this);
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
    const std::wstring_view objectClass = object->upnpClass.GetText();
    if (!IsBelow(objectClass, L"object.item.audioItem") && !IsBelow(objectClass, L"object.item.videoItem"))
        return;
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

HRESULT RemoteQuery::SetListener(IUnknown* listener)
{
    delivery_.SetListener(listener);
    return S_OK;
}

HRESULT RemoteQuery::GetTitle(LONG position, BSTR* title)
{
    return delivery_.Title(position, title);
}

HRESULT RemoteQuery::GetProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    return delivery_.Property(position, property, attribute, value);
}

HRESULT RemoteQuery::GetItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin)
{
    return delivery_.Item(position, copy, origin);
}

HRESULT RemoteQuery::Cancel()
{
    delivery_.EndPending();
    return S_OK;
}
