/*
 * Builds the program's own library records and sends them to the server entry that keeps them.
 * CreateInOwnLibrary first gets the container's id from the local store, then SendCreate goes from
 * server to service to client. The object is passed on by unique_ptr, so the caller no longer has
 * it, even when a step fails.
 */
#include "Lumaro/library/playlists/OwnLibraryRecords.h"

#include "idl/ContentDirectoryClient.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"

#include <string>

HRESULT OwnContainerId(PredefinedContainerNumber container, std::wstring* id)
{
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (!store)
        return E_UNEXPECTED;
    const std::int64_t containerId = store->GetPredefinedContainerId(container);
    // The store answers -1 for a container it does not have; without this test the text "-1" would
    // be sent as a container id.
    if (containerId == -1)
        return E_UNEXPECTED;
    *id = std::to_wstring(containerId);
    return S_OK;
}

HRESULT SendCreate(UpnpManager& manager, const std::wstring& containerId, std::unique_ptr<MediaObject> object,
                   IContentDirectorySink* sink)
{
    ComPtr<IMediaServerEntry> server;
    HRESULT hr = manager.FindServerByUdn(L"", server.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IUpnpServiceClient> service;
    hr = server->GetService(usiContentDirectory, TRUE, service.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IContentDirectoryClient> client;
    // A null service after a successful call is treated like a service without the client
    // interface.
    if (!service
        || FAILED(
            service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()))))
        return E_NOINTERFACE;
    return client->CreateObject(containerId, std::move(object), sink);
}

HRESULT CreateInOwnLibrary(UpnpManager& manager, PredefinedContainerNumber container,
                           std::unique_ptr<MediaObject> object, IContentDirectorySink* sink)
{
    std::wstring containerId;
    const HRESULT hr = OwnContainerId(container, &containerId);
    return FAILED(hr) ? hr : SendCreate(manager, containerId, std::move(object), sink);
}

HRESULT SetElementText(MediaObject& object, std::wstring_view name, std::wstring_view text)
{
    // Reusing the element keeps repeated calls from piling up duplicates: setting "dc:title" twice
    // leaves one element with the second text.
    if (MediaElement* element = object.FindElement(name)) {
        element->value.SetText(text);
        return S_OK;
    }
    return object.AddTextElement(name, text);
}

std::unique_ptr<MediaElement> MakeTextElement(std::wstring_view name, std::wstring_view text)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(text);
    return element;
}

std::unique_ptr<MediaObject> MakeLibraryRecord(std::wstring_view objectClass, std::wstring_view title)
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(objectClass);
    object->SetContainer(false);
    // Callers must check for null: a record whose title can't be set is discarded, not returned
    // half made.
    if (FAILED(SetElementText(*object, L"dc:title", title)))
        return nullptr;
    return object;
}
