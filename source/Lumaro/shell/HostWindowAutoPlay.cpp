// The host window as the drop target the desktop's AutoPlay hands a new medium's items to.
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/shell/DriveRequest.h"
#include "Lumaro/shell/HostWindow.h"
#include "common/MediaFileTypes.h"
#include "medialib/store/paths/FolderPath.h"
#include "platform/shell/IdListArray.h"

namespace {

// Judged by the suffix alone: the file itself is not opened.
bool IsPlayableMedia(const std::wstring& path)
{
    const SuffixType type = MediaFileTypes::Lookup(FileExtension(path));
    return type == stypeAudio || type == stypeVideo || type == stypePicture;
}

}

HRESULT HostWindow::DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    *effect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT HostWindow::DragOver(DWORD, POINTL, DWORD* effect)
{
    *effect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT HostWindow::Drop(IDataObject* data, DWORD, POINTL, DWORD*)
{
    if (data == nullptr)
        return E_INVALIDARG;
    // Index -1 asks for the whole content, delivered as one global memory block.
    FORMATETC format{autoPlayListFormat_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    const HRESULT hr = data->GetData(&format, &medium);
    if (FAILED(hr))
        return hr;
    std::vector<std::wstring> items;
    const bool read = medium.tymed == TYMED_HGLOBAL
        && ReadIdListArray(static_cast<const BYTE*>(GlobalLock(medium.hGlobal)), GlobalSize(medium.hGlobal), &items);
    GlobalUnlock(medium.hGlobal);
    // The items are strings of their own by now, so the medium can go before the loop uses them.
    ReleaseStgMedium(&medium);
    // An unreadable list or a missing player still reports the data request's success; only
    // nothing plays.
    if (!read || player_ == nullptr)
        return hr;
    // The first item that leads to a drive ends the search. With a text file, a song and a second
    // song on one mounted drive, the text file is skipped, the first song starts that drive's
    // media files and the second is never looked at. A media file for which no holding drive is
    // found does not stop the loop.
    for (const std::wstring& item : items) {
        if (const std::optional<std::wstring> drive = DriveMountPoint(item, driveSources_)) {
            Player::AutoPlay(player_, *drive, 0);
            break;
        }
        if (!IsPlayableMedia(item))
            continue;
        if (const std::optional<std::wstring> drive = HoldingDriveMountPoint(item, driveSources_)) {
            Player::AutoPlay(player_, *drive, 1);
            break;
        }
    }
    return hr;
}
