#include "LumaroMediaScan/ImagesFolder.h"
#include "LumaroMediaScan/ScanArt.h"
#include "LumaroMediaScan/ScanSession.h"
#include "LumaroMediaScan/SideCarFile.h"
#include "common/TraceLog.h"
#include "medialib/store/MediaStoreRegistry.h"

bool ScanSession::FindAlbumArt(const std::wstring& path, ScanFolderRecord* record)
{
    MediaStore* store = FindThreadMediaStore(kStoreIndex);
    return store && ScanArt(store, imagesFolder_).FindAlbumArt(path, record);
}

void ScanSession::ReadMmdFile(const std::wstring& path, SideCarValues* values, MediaInfo* info)
{
    ::ReadMmdFile(path, values, info);
}

int ScanSession::GetImagesFolderKind(const std::wstring& path)
{
    return ::GetImagesFolderKind(path);
}

void ScanSession::AttachContainerImage(int kind, const std::wstring& path)
{
    MediaStore* store = FindThreadMediaStore(kStoreIndex);
    if (store)
        GetTraceLog().Error1(ScanArt(store, imagesFolder_).AttachContainerImage(kind, path), L"Failed to attach ",
                             path.c_str());
}

HRESULT ScanSession::ScanImagesFolder()
{
    MediaStore* store = FindThreadMediaStore(kStoreIndex);
    return store ? ScanArt(store, imagesFolder_).ScanImagesFolder() : E_UNEXPECTED;
}
