#include "medialib/store/MediaStore.h"

HRESULT MediaStore::BuildFolderArt()
{
    return S_OK;
}
