#include "platform/screen/Clipboard.h"

#include "platform/screen/DesktopConnection.h"
#include "platform/screen/SelectionPicture.h"
#include "platform/text/Utf.h"

#include <SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// SDL hints hold the blocks the clipboard owns, as addresses in text: SDL is one per
// process, so every copy of this layer reads the same hints.
constexpr char kPictureHint[] = "LUMARO_CLIPBOARD_DIB";
constexpr char kTextHint[] = "LUMARO_CLIPBOARD_TEXT";
// Another program's picture, handed out until the clipboard is closed.
constexpr char kDesktopPictureHint[] = "LUMARO_CLIPBOARD_DESKTOP_DIB";
// The X window that SDL owns the clipboard with since this program last set it.
constexpr char kOwnerHint[] = "LUMARO_CLIPBOARD_OWNER";

HGLOBAL HintBlock(const char* hint)
{
    const char* text = SDL_GetHint(hint);
    std::uintptr_t address = 0;
    if (!text || std::sscanf(text, "%" SCNxPTR, &address) != 1)
        return nullptr;
    return reinterpret_cast<HGLOBAL>(address);
}

// Keeps block as the hint's, freeing the block kept before.
void ReplaceHintBlock(const char* hint, HGLOBAL block)
{
    HGLOBAL old = HintBlock(hint);
    char text[2 + 2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(block));
    SDL_SetHintWithPriority(hint, block ? text : "0", SDL_HINT_OVERRIDE);
    if (old && old != block)
        GlobalFree(old);
}

bool IsText(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

bool HasVideo()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The text of a block: UTF-8 for CF_TEXT, wide for CF_UNICODETEXT, up to its terminator
// or its end.
std::string BlockText(UINT format, HGLOBAL block)
{
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    const std::size_t size = GlobalSize(block);
    std::string text;
    if (format == CF_TEXT) {
        text.assign(bytes, strnlen(bytes, size));
    } else {
        const auto* wide = reinterpret_cast<const wchar_t*>(bytes);
        const std::size_t count = size / sizeof(wchar_t);
        std::size_t length = 0;
        while (length < count && wide[length])
            ++length;
        text = WideToUtf8(std::wstring_view(wide, length));
    }
    GlobalUnlock(block);
    return text;
}

HGLOBAL TextBlock(UINT format, const std::string& text)
{
    if (format == CF_TEXT) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (block)
            std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        return block;
    }
    const std::wstring wide = Utf8ToWide(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (block)
        std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return block;
}

// Notes the window through which SDL now owns the clipboard, so that a later look can
// tell this program's clipboard from another program's. SDL asks the server who owns
// the clipboard when it is asked whether it has text, which sends its own request to
// own it first.
void NoteOwnClipboard()
{
    DesktopConnection* connection = DesktopConnection::Get();
    if (connection == nullptr)
        return;
    SDL_HasClipboardText();
    char text[2 + 2 * sizeof(unsigned long) + 1];
    std::snprintf(text, sizeof text, "%lx", connection->SelectionOwner(connection->Atom("CLIPBOARD")));
    SDL_SetHintWithPriority(kOwnerHint, text, SDL_HINT_OVERRIDE);
}

// The picture target that another program offers on the clipboard; 0 when the
// clipboard is this program's or offers no picture. This program's own clipboard is
// never asked: SDL answers it on this thread, which waits.
XAtom DesktopPictureTarget(DesktopConnection* connection)
{
    if (connection == nullptr)
        return 0;
    const XAtom clipboard = connection->Atom("CLIPBOARD");
    const XWindowId owner = connection->SelectionOwner(clipboard);
    const char* ours = SDL_GetHint(kOwnerHint);
    if (owner == 0 || (ours != nullptr && std::strtoul(ours, nullptr, 16) == owner))
        return 0;
    return PictureTargetOf(*connection, connection->Targets(clipboard, 0));
}

} // namespace

BOOL OpenClipboard(HWND)
{
    return HasVideo() ? TRUE : FALSE;
}

BOOL CloseClipboard()
{
    if (!HasVideo())
        return FALSE;
    // A text block handed out lives until the clipboard is closed.
    ReplaceHintBlock(kTextHint, nullptr);
    ReplaceHintBlock(kDesktopPictureHint, nullptr);
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!HasVideo())
        return FALSE;
    ReplaceHintBlock(kPictureHint, nullptr);
    if (SDL_SetClipboardText("") != 0)
        return FALSE;
    NoteOwnClipboard();
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (!HasVideo())
        return FALSE;
    if (format == CF_DIB)
        return HintBlock(kPictureHint) || DesktopPictureTarget(DesktopConnection::Get()) != 0 ? TRUE : FALSE;
    return IsText(format) && SDL_HasClipboardText() ? TRUE : FALSE;
}

HGLOBAL GetClipboardData(UINT format)
{
    if (!HasVideo())
        return nullptr;
    if (format == CF_DIB) {
        DesktopConnection* connection = DesktopConnection::Get();
        const XAtom target = DesktopPictureTarget(connection);
        if (target == 0)
            return HintBlock(kPictureHint);
        HGLOBAL picture = ReadSelectionPicture(*connection, connection->Atom("CLIPBOARD"), target, 0);
        if (picture)
            ReplaceHintBlock(kDesktopPictureHint, picture);
        return picture;
    }
    if (!IsText(format) || !SDL_HasClipboardText())
        return nullptr;
    char* text = SDL_GetClipboardText();
    if (!text)
        return nullptr;
    HGLOBAL block = TextBlock(format, text);
    SDL_free(text);
    if (block)
        ReplaceHintBlock(kTextHint, block);
    return block;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data)
{
    if (!HasVideo() || !data)
        return nullptr;
    if (format == CF_DIB) {
        ReplaceHintBlock(kPictureHint, data);
        return data;
    }
    if (!IsText(format) || SDL_SetClipboardText(BlockText(format, data).c_str()) != 0)
        return nullptr;
    NoteOwnClipboard();
    GlobalFree(data);
    return data;
}
