/*
 * Turns an art kind and its names into a path without extension, and creates the folders such
 * paths lead to. Names are sanitised before they are joined, so a "/" in an album title cannot
 * lead into another folder. Results are built in local strings and moved out last, and running out
 * of memory is reported as false.
 */
#include "medialib/art/ArtFolderLayout.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <new>

#include "common/TextEncoders.h"
#include "medialib/art/FolderArt.h"
#include "platform/text/Utf.h"

namespace {

// Indexed by the kind less artMusicAlbum, so the order must follow the kinds: 11 takes entry 0,
// MusicAlbum, and 18 takes entry 7, VideoGenre.
constexpr std::array<std::wstring_view, 8> kArtSubfolders = {
    L"MusicAlbum", L"MusicArtist", L"MusicGenre",    L"PictureAlbum",
    L"VideoAlbum", L"VideoActor",  L"VideoDirector", L"VideoGenre",
};

// The characters that the sanitiser replaces, "%" aside: one left over means it
// could not run.
constexpr std::wstring_view kForbiddenInNames = L"<>:\"/\\|?*";

bool MakeFolder(const std::wstring& path)
{
    // A name that exists already counts as success, so the call can be repeated.
    return ::mkdir(WideToUtf8(path).c_str(), 0777) == 0 || errno == EEXIST;
}

} // namespace

std::wstring_view ArtSubfolder(int kind)
{
    if (kind < artMusicAlbum || kind > artVideoGenre)
        return {};
    return kArtSubfolders[static_cast<size_t>(kind - artMusicAlbum)];
}

bool EnsureArtFolders(std::wstring_view artFolder)
{
    try {
        std::wstring root(artFolder);
        // The root comes first because mkdir creates no missing parents.
        if (!MakeFolder(root))
            return false;
        for (std::wstring_view subfolder : kArtSubfolders) {
            if (!MakeFolder(root + std::wstring(subfolder)))
                return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SanitizeArtName(std::wstring_view text, std::wstring& sanitized)
{
    try {
        std::wstring name(text);
        SanitizeFileName(name);
        if (name.find_first_of(kForbiddenInNames) != std::wstring::npos)
            return false;
        sanitized = std::move(name);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool BuildArtBase(std::wstring_view artFolder, int kind, std::wstring_view name, const std::wstring* qualifier,
                  std::wstring& base)
{
    const std::wstring_view subfolder = ArtSubfolder(kind);
    if (artFolder.empty())
        return false;
    std::wstring sanitizedName;
    std::wstring sanitizedQualifier;
    if (subfolder.empty() || !SanitizeArtName(name, sanitizedName)
        || (qualifier && !SanitizeArtName(*qualifier, sanitizedQualifier)))
        return false;
    try {
        // With "/art/", kind 11, "Album" and the qualifier "Artist" this gives
        // "/art/MusicAlbum/Album(Artist)".
        std::wstring path(artFolder);
        path += subfolder;
        path += L'/';
        path += sanitizedName;
        if (qualifier)
            path += L"(" + sanitizedQualifier + L")";
        base = std::move(path);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
