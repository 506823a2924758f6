/*
 * Finds, names and copies the pictures of the art folder. Each public lookup gets a path without
 * extension from BuildArtBase and then tests which picture files exist for it. Where qualified
 * names are searched, they come before the plain name, so an artist's own cover wins over a
 * general one. Nothing is cached: each search asks the file system again, and running out of
 * memory counts as finding nothing.
 */
#include "medialib/art/FolderArt.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/ImageTypes.h"
#include "platform/fs/UniqueDir.h"
#include "platform/text/Utf.h"

namespace {

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::wstring& path)
{
    struct stat status {};
    return ::stat(WideToUtf8(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The stems of the files "<prefix>...).<extension>" in the folder; matched exactly, as
// the names were written by the system.
std::vector<std::wstring> StemsWithPrefix(const std::wstring& folder, std::wstring_view prefix)
{
    std::vector<std::wstring> stems;
    const UniqueDir directory(::opendir(WideToUtf8(folder).c_str()));
    if (!directory)
        return stems;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::wstring name = Utf8ToWide(entry->d_name);
        const size_t dot = name.rfind(L'.');
        // The dot must lie beyond the prefix, so the ")" tested before it cannot be part of the
        // prefix. With the prefix "Album(" of 6 characters, "Album(Artist).jpg" has its last dot
        // at 13 and ")" at 12, and gives the stem "Album(Artist)".
        if (!name.starts_with(prefix) || dot == std::wstring::npos || dot <= prefix.size() || name[dot - 1] != L')'
            || !IsRegularFile(folder + name))
            continue;
        stems.push_back(name.substr(0, dot));
    }
    return stems;
}

} // namespace

bool FolderArt::FindImageFile(std::wstring_view base, bool jpgOnly, std::wstring& path)
{
    const std::wstring jpg = std::wstring(base) + L".jpg";
    if (IsRegularFile(jpg)) {
        path = jpg;
        return true;
    }
    if (!jpgOnly) {
        const std::wstring png = std::wstring(base) + L".png";
        if (IsRegularFile(png)) {
            path = png;
            return true;
        }
    }
    // On a miss the path still names the .jpg candidate, so only the return value tells whether a
    // file exists.
    path = jpg;
    return false;
}

bool FolderArt::FindForFile(std::wstring_view artFolder, int kind, std::wstring_view name,
                            const std::vector<std::wstring>* qualifiers, bool jpgOnly, std::wstring& path)
{
    try {
        // The first qualifier with a picture wins. One that cannot be sanitised is passed over,
        // and the plain name is the last resort.
        if (qualifiers) {
            for (const std::wstring& qualifier : *qualifiers) {
                std::wstring base;
                if (BuildArtBase(artFolder, kind, name, &qualifier, base) && FindImageFile(base, jpgOnly, path))
                    return true;
            }
        }
        std::wstring base;
        return BuildArtBase(artFolder, kind, name, nullptr, base) && FindImageFile(base, jpgOnly, path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool FolderArt::FindAlbumArt(std::wstring_view artFolder, std::wstring_view album, bool jpgOnly, std::wstring& path)
{
    try {
        std::wstring base;
        if (!BuildArtBase(artFolder, artMusicAlbum, album, nullptr, base))
            return false;
        const std::wstring folder = std::wstring(artFolder) + std::wstring(ArtSubfolder(artMusicAlbum)) + L"/";
        // Cuts the sanitised album name out of the base, because the files on disk carry that
        // spelling and not the raw title.
        const std::wstring_view name = std::wstring_view(base).substr(folder.size());
        for (const std::wstring& stem : StemsWithPrefix(folder, std::wstring(name) + L"(")) {
            // A stem may come from a file of another extension, so the wanted ones are tested
            // again: with jpgOnly, a stem found through a .png counts only if its .jpg exists too.
            // Stems come in directory order, which is not sorted.
            if (FindImageFile(folder + stem, jpgOnly, path))
                return true;
        }
        return FindImageFile(base, jpgOnly, path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool FolderArt::BuildArtPath(std::wstring_view artFolder, int kind, std::wstring_view name,
                             const std::vector<std::wstring>* qualifiers, bool jpg, std::wstring& path)
{
    try {
        // Only the first qualifier names the file, the same one FindForFile tries first; a null or
        // empty list gives the plain name.
        const std::wstring* qualifier = qualifiers && !qualifiers->empty() ? &qualifiers->front() : nullptr;
        std::wstring base;
        if (!BuildArtBase(artFolder, kind, name, qualifier, base))
            return false;
        path = base + (jpg ? L".jpg" : L".png");
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void FolderArt::CopyAlbumArt(std::wstring_view source, std::wstring_view artFolder, std::wstring_view album,
                             const std::vector<std::wstring>* artists)
{
    if (!artists)
        return;
    try {
        const std::filesystem::path from(WideToUtf8(source));
        // Makes one copy per artist, so that a later search finds the cover under whichever artist
        // it asks for.
        for (const std::wstring& artist : *artists) {
            std::wstring base;
            if (!BuildArtBase(artFolder, artMusicAlbum, album, &artist, base))
                continue;
            const std::wstring target = base + L".jpg";
            // The source may itself be one of these targets and must not be copied onto itself;
            // the comparison is by text.
            if (target == source)
                continue;
            std::error_code ignored;
            // The error code overload does not throw on a file system error, so a failed copy does
            // not stop the remaining artists.
            std::filesystem::copy_file(from, WideToUtf8(target), std::filesystem::copy_options::overwrite_existing,
                                       ignored);
        }
    } catch (const std::bad_alloc&) {
    }
}

bool FolderArt::FindCategoryImage(std::wstring_view artFolder, int kind, std::wstring_view name, std::wstring& path)
{
    try {
        std::wstring base;
        if (!BuildArtBase(artFolder, kind, name, nullptr, base))
            return false;
        // The order of the extension list decides which picture wins when several exist. Unlike
        // FindImageFile, a miss leaves the path untouched.
        for (std::wstring_view extension : kPictureExtensions) {
            std::wstring candidate = base + std::wstring(extension);
            if (IsRegularFile(candidate)) {
                path = std::move(candidate);
                return true;
            }
        }
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
