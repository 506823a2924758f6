#include "serve/ImportRequest.h"

#include "common/FileQueue.h"
#include "common/SystemQueries.h"
#include "idl/MediaScanPathType.h"
#include "medialib/metadata/ImportFolderScan.h"
#include "medialib/store/MediaStoreRegistry.h"

#include <thread>

namespace serve {

namespace {

constexpr DWORD kBusyTimeout = 5000;

HRESULT AddScanEntry(const std::wstring& dataFolder, const std::wstring& folder)
{
    RegisterMediaStorePath(0, dataFolder + L"MediaLibrary.db", dataFolder, GetDatabaseLcid(), kBusyTimeout);
    MediaStore* store = nullptr;
    if (const HRESULT hr = GetMediaStoreByIndex(0, &store); FAILED(hr))
        return hr;
    return AddImportFolderScan(folder, msptMixed, 1, L"", L"", L"", L"", L"", L"", L"", L"", L"");
}

}

HRESULT RequestFolderImport(const std::wstring& dataFolder, const std::wstring& folder)
{
    // The store belongs to the thread that opened it and closes when it ends, so
    // this process keeps no library connection while the services run.
    HRESULT hr = E_FAIL;
    std::thread([&] { hr = AddScanEntry(dataFolder, folder); }).join();
    if (FAILED(hr))
        return hr;
    FileQueuePtr queue;
    if (hr = OpenFileQueue(dataFolder + L"ImportQueue", &queue); FAILED(hr))
        return hr;
    if (hr = queue->Add(folder, L"", fctImport, FileQueueRequest); FAILED(hr))
        return hr;
    return queue->SetMonitorMode(mmFolder);
}

}
