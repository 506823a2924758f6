#pragma once
// The library that the content-service suites serve, built once per test process on
// the test thread (the services use that thread's store): a storage folder of music
// tracks whose import files them into albums, artists and genres, a playlist, two
// pictures and one unshared track. Every album has its own title, so the expected
// children of each category container are known by title.
//
//   album          artist   date         tracks
//   "Winter 79"    A        1979-12-31   "Snow"
//   "New Year 80"  A        1980-01-01   "Bells", "Frost" (Frost by B)
//   "Late 89"      B        1989-12-31   "Wall"
//   "Open 90"      B        1990-01-01   "Gate"
//   "Nameless"     (none)   (none)       "Quiet", "Still"
//   "Hidden"       A        (none)       "Secret" (unshared)
//
// Pictures "Beach" and "Dunes" (".jpg"), the playlist "Road Trip", and the track
// "Ünïcode Ω 日本" in "Nameless" for text that is not ASCII.
#include "idl/CancelToken.h"
#include "idl/ConnectionManagerService.h"
#include "idl/ContentDirectoryService.h"
#include "medialib/store/MediaStore.h"
#include "platform/com/ComPtr.h"
#include "support/TemporaryFolder.h"
#include "upnp/soap/RecordingSinkHelpers.h"
#include "upnp/soap/SoapTestHelpers.h"
#include "upnp/soap/UpnpAction.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace services_test {

class ContentLibrary {
public:
    // The process's library, made on first use; asserts that it could be made.
    static ContentLibrary& Get();

    IContentDirectoryService* Directory() const { return directory_.Get(); }
    IConnectionManagerService* Manager() const { return manager_.Get(); }
    MediaStore& Store() const;
    // A fixture object by its title; -1 for none.
    std::int64_t Id(const std::wstring& title) const;
    // A category container below a predefined container by its title; -1 for none.
    std::int64_t Category(int predefinedNumber, const std::wstring& title) const;
    std::int64_t Predefined(int number) const;
    // The file of a fixture object.
    std::string MediaPath(const std::string& name) const;
    std::wstring DataFolder() const;

private:
    ContentLibrary() = default;
    bool Build();
    std::int64_t Add(std::int64_t parent, bool container, const std::wstring& className,
                     const std::vector<std::pair<std::wstring, std::wstring>>& properties,
                     const std::string& file = {});

    test_support::TemporaryFolder folder_{"lumaro-services"};
    ComPtr<IContentDirectoryService> directory_;
    ComPtr<IConnectionManagerService> manager_;
    std::map<std::wstring, std::int64_t> ids_;
};

// Browse or Search run on the service directly in the in-process role.
struct Listing {
    HRESULT hr = E_FAIL;
    ULONG total = 0;
    ULONG returned = 0;
    std::vector<std::unique_ptr<MediaObject>> objects;
    std::vector<std::wstring> Titles() const;
};
Listing BrowseChildren(const std::wstring& objectId, BOOL local = TRUE, ULONG start = 0, ULONG count = 0);
Listing SearchLibrary(const std::wstring& criteria, BOOL local = TRUE);

// One action in the server role against the fixture's services: its answer through the
// test responder, then read back by the same action in the client role into a
// recording sink.
struct ServerAnswer {
    HRESULT hr = E_FAIL;
    std::string body;
    std::vector<std::wstring> calls;
};
ServerAnswer RunServerRole(UpnpActionId id, const std::function<void(UpnpAction&)>& fill,
                           const ServerAddressRecord* addresses = nullptr);

// One action in the in-process role, then Deliver or Fail as the in-process server
// does; the sink's calls.
struct InProcessAnswer {
    HRESULT hr = E_FAIL;
    std::vector<std::wstring> calls;
};
InProcessAnswer RunInProcess(UpnpActionId id, const std::function<void(UpnpAction&)>& fill,
                             ICancelToken* cancel = nullptr);

// A DIDL-Lite document of one item with the given inner elements.
std::wstring ItemDidl(const std::wstring& elements);

}
