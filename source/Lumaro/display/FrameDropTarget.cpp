/*
 * Turns a drag over the frame window into drop flags and an effect for the drag source. DragEnter
 * works the flags out once from the data and keeps them in flags_; DragOver lets the host change
 * them for the element under the pointer, and Drop passes on what is left. DragLeave and Drop both
 * reset them for the next drag.
 */
#include "Lumaro/display/FrameDropTarget.h"

#include "common/MediaFileTypes.h"
#include "medialib/art/ImageTypes.h"
#include "platform/shell/DroppedData.h"
#include "platform/window/ClipboardFormats.h"
#include "platform/window/WindowPosition.h"

#include <string>
#include <vector>

namespace {

// ".ext" of the file name, or empty when it has none.
std::wstring_view DroppedFileExtension(std::wstring_view path)
{
    // A dot before the last slash belongs to a folder: "a.b/song" has no extension, while
    // "a.b/song.x.mp3" gives ".mp3".
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.rfind(L'/');
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash))
        return {};
    return path.substr(dot);
}

DWORD DroppedFileFlags(std::wstring_view path)
{
    const std::wstring_view extension = DroppedFileExtension(path);
    if (extension.empty())
        return 0;
    // Tested before the table, so these extensions count as pictures whatever the table holds for
    // them.
    if (IsPictureExtension(extension))
        return kDropPicture;
    switch (MediaFileTypes::Lookup(extension)) {
    case stypePicture:
        return kDropPicture;
    case stypeAudio:
        return kDropAudio;
    case stypeVideo:
        return kDropVideo;
    default:
        return 0;
    }
}

bool OffersDropFormat(IDataObject* data, UINT format)
{
    // The format test covers RegisterClipboardFormatW, which returns 0 when it fails.
    FORMATETC request{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return format != 0 && data->QueryGetData(&request) == S_OK;
}

// An offer of copy and move is narrowed to copy; an offer of move alone leaves no effect even with
// flags set.
DWORD DropEffectFor(DWORD flags, DWORD offered)
{
    return flags != 0 ? offered & DROPEFFECT_COPY : DROPEFFECT_NONE;
}

}

DWORD DropFlagsOf(IDataObject* data)
{
    if (!data)
        return 0;
    DWORD flags = 0;
    std::vector<std::wstring> files;
    // Flags add up over the files, so a song dropped together with a photo sets both kinds.
    if (SUCCEEDED(GetDroppedFiles(data, &files))) {
        for (const std::wstring& file : files)
            flags |= DroppedFileFlags(file);
    }
    if (OffersDropFormat(data, CF_DIB))
        flags |= kDropBitmap;
    if (OffersDropFormat(data, CF_UNICODETEXT) || OffersDropFormat(data, CF_TEXT)
        || OffersDropFormat(data, RegisterClipboardFormatW(kUtf8TextFormat)))
        flags |= kDropText;
    return flags;
}

HRESULT FrameDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    flags_ = DropFlagsOf(data);
    return DragOver(keyState, point, effect);
}

HRESULT FrameDropTarget::DragOver(DWORD, POINTL point, DWORD* effect)
{
    host_.StopDemo();
    RECT window{};
    RECT client{};
    GetWindowRect(frameWindow_, &window);
    GetClientRect(frameWindow_, &client);
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    // A window without width or height yields 0 here instead of a division by zero.
    const float x = width > 0 ? static_cast<float>(point.x - window.left) / static_cast<float>(width) : 0.0f;
    const float y = height > 0 ? static_cast<float>(point.y - window.top) / static_cast<float>(height) : 0.0f;
    host_.DropTargetAt(x, y, &flags_);
    if (effect)
        *effect = DropEffectFor(flags_, *effect);
    return S_OK;
}

HRESULT FrameDropTarget::DragLeave()
{
    flags_ = 0;
    return S_OK;
}

HRESULT FrameDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    host_.StopDemo();
    host_.AcceptDrop(data, flags_);
    if (effect)
        *effect = DropEffectFor(flags_, *effect);
    flags_ = 0;
    return S_OK;
}
