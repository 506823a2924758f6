#pragma once
// Records that the program keeps in its own library (user playlists, quick-access
// numbers): made in one of the library's predefined data containers through the first
// server entry, which is the in-process server while the application runs (the manager
// lists it before any server found on the network).
#include "idl/ContentDirectorySink.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/PredefinedContainers.h"
#include "upnp/manager/UpnpManager.h"

#include <memory>
#include <string>
#include <string_view>

// The id of a predefined container of the calling thread's store; E_UNEXPECTED without
// the store or the container.
HRESULT OwnContainerId(PredefinedContainerNumber container, std::wstring* id);
// Sends CreateObject for the object into that container through the first server entry;
// the outcome reaches the sink. The manager's failure without a first server,
// E_NOINTERFACE when it has no ContentDirectory client, else the send's result.
HRESULT SendCreate(UpnpManager& manager, const std::wstring& containerId, std::unique_ptr<MediaObject> object,
                   IContentDirectorySink* sink);
// Both in one.
HRESULT CreateInOwnLibrary(UpnpManager& manager, PredefinedContainerNumber container,
                           std::unique_ptr<MediaObject> object, IContentDirectorySink* sink);

// The text of the object's first element of that name, set, or a new element appended.
HRESULT SetElementText(MediaObject& object, std::wstring_view name, std::wstring_view text);
// A new element with that name and text, on its own (the values of an UpdateObject).
std::unique_ptr<MediaElement> MakeTextElement(std::wstring_view name, std::wstring_view text);

// A new object of that class (an item) with a "dc:title".
std::unique_ptr<MediaObject> MakeLibraryRecord(std::wstring_view objectClass, std::wstring_view title);
