/*
 * Builds the two services, registers the library's database and opens the directory service on it,
 * in that order. The caller receives a reference to each service, or to neither.
 */
#include "upnp/services/MediaServerServices.h"

#include "common/SystemQueries.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "upnp/services/LocalConnectionManager.h"
#include "upnp/services/LocalContentDirectory.h"

namespace {

constexpr int kLibraryStoreIndex = 0;
constexpr DWORD kBusyTimeout = 5000;

}

HRESULT MediaServerServices::CreateInstance(const std::wstring& dataFolder, IContentDirectoryService** contentDirectory,
                                            IConnectionManagerService** connectionManager)
{
    if (!contentDirectory || !connectionManager)
        return E_POINTER;
    *contentDirectory = nullptr;
    *connectionManager = nullptr;
    // These pointers own both objects until Detach, so every early return releases them.
    ComPtr<LocalContentDirectory> directory = MakeComObject<LocalContentDirectory>();
    ComPtr<LocalConnectionManager> manager = MakeComObject<LocalConnectionManager>();
    if (!directory || !manager)
        return E_OUTOFMEMORY;
    // Ensures a closing slash: "/data" and "/data/" both give "/data/MediaLibrary.db". An empty
    // folder stays empty.
    std::wstring folder = dataFolder;
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    // Must come before Open, which looks the store up by this index.
    RegisterMediaStorePath(kLibraryStoreIndex, folder + L"MediaLibrary.db", folder, GetDatabaseLcid(), kBusyTimeout);
    const HRESULT hr = directory->Open(kLibraryStoreIndex);
    if (FAILED(hr))
        return hr;
    *contentDirectory = directory.Detach();
    *connectionManager = manager.Detach();
    return S_OK;
}
