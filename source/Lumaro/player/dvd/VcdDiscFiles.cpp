/*
 * Finds a video CD's files below a root folder and reads or lists them. FindVcdDiscFiles tries the
 * disc kinds in table order and settles on the first whose folder holds an info file; the other
 * paths are then looked up for that kind alone. The reading and listing functions work on any path
 * and report failure only by returning fewer bytes or names, or none.
 */
#include "Lumaro/player/dvd/VcdDiscFiles.h"

#include "platform/com/AsciiCase.h"
#include "platform/fs/CompanionFile.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

struct VcdKindNames {
    const wchar_t* folder;
    // The name in the ".svd" form first where there are two.
    std::array<const wchar_t*, 2> info;
    std::array<const wchar_t*, 2> entries;
    const wchar_t* search;
    std::array<const wchar_t*, 2> psd;
    const wchar_t* tracks;
};

// The position in this table is the kind number given to callers, so reordering the rows changes
// both the numbers and the search priority. A nullptr marks a missing second name.
constexpr std::array<VcdKindNames, 3> kVcdKinds = {{
    {L"VCD", {L"INFO.VCD", nullptr}, {L"ENTRIES.VCD", nullptr}, L"SEARCH.DAT", {L"PSD.VCD", nullptr}, L"MPEGAV"},
    {L"SVCD",
     {L"INFO.SVD", L"INFO.VCD"},
     {L"ENTRIES.SVD", L"ENTRIES.VCD"},
     L"SEARCH.DAT",
     {L"PSD.SVD", L"PSD.VCD"},
     L"MPEG2"},
    {L"HQVCD",
     {L"INFO.SVD", L"INFO.VCD"},
     {L"ENTRIES.SVD", L"ENTRIES.VCD"},
     L"SEARCH.DAT",
     {L"PSD.SVD", L"PSD.VCD"},
     L"MPEG2"},
}};

// The first of the names that exists in folder; empty when none does.
std::wstring VcdFindFirstOf(const std::wstring& folder, std::array<const wchar_t*, 2> names)
{
    std::wstring found;
    for (const wchar_t* name : names) {
        if (name != nullptr && FindCompanionFile(folder, name, found))
            return found;
    }
    return {};
}

} // namespace

VcdDiscFiles FindVcdDiscFiles(const std::wstring& root)
{
    // Avoids a doubled slash when the root is "/" itself.
    const std::wstring base = !root.empty() && root.back() == L'/' ? root : root + L'/';
    VcdDiscFiles files;
    for (std::size_t kind = 0; kind < kVcdKinds.size(); ++kind) {
        const VcdKindNames& names = kVcdKinds[kind];
        std::wstring folder;
        if (!FindCompanionFolder(base, names.folder, folder))
            continue;
        files.info = VcdFindFirstOf(folder, names.info);
        // A folder without an info file does not settle the kind, so the search goes on; nothing
        // but the empty info path has been stored by then.
        if (files.info.empty())
            continue;
        files.kind = static_cast<int>(kind);
        files.entries = VcdFindFirstOf(folder, names.entries);
        files.search = VcdFindFirstOf(folder, {names.search, nullptr});
        files.psd = VcdFindFirstOf(folder, names.psd);
        // The results of these two lookups are ignored because a missing track or segment folder
        // does not rule the disc out.
        FindCompanionFolder(base, names.tracks, files.trackFolder);
        FindCompanionFolder(base, L"SEGMENT", files.segmentFolder);
        return files;
    }
    return {};
}

std::vector<std::uint8_t> ReadVcdFile(const std::wstring& path, std::size_t limit)
{
    std::vector<std::uint8_t> bytes;
    std::ifstream file(std::filesystem::path(WideToUtf8(path)), std::ios::binary);
    if (!file)
        return bytes;
    // The whole limit is allocated before reading, so it should be a sensible bound and not a huge
    // "read everything" value.
    bytes.resize(limit);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    // A file shorter than the limit makes the read fail, but gcount still tells how many bytes
    // arrived, and the buffer is cut to that.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

std::vector<std::wstring> ListVcdFolder(const std::wstring& folder)
{
    std::vector<std::string> names;
    std::vector<std::wstring> paths;
    if (folder.empty())
        return paths;
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing; an error partway ends the
    // loop and keeps the names found so far.
    for (std::filesystem::directory_iterator it(std::filesystem::path(WideToUtf8(folder)), error), end;
         !error && it != end; it.increment(error)) {
        // Kept apart from the loop's error, so an entry whose type cannot be read is skipped
        // without ending the listing.
        std::error_code kindError;
        if (it->is_regular_file(kindError))
            names.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order, so the order of the result comes from this sort
    // alone.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareIgnoringAsciiCase(a, b) < 0; });
    const std::wstring base = folder.back() == L'/' ? folder : folder + L'/';
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(base + Utf8ToWide(name));
    return paths;
}
