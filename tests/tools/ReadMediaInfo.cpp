// Prints what MediaInfo::ReadFromFile reads from each file named on the command
// line, so that the tag and playlist readers can be checked by hand against real
// files. The file types come from the program folder's and the data folder's
// "Suffixes.xml"; no image cache, scan folder, online lookup or import script takes
// part.
#include <cstdio>
#include <string>

#include "common/Folders.h"
#include "common/MediaFileTypes.h"
#include "medialib/metadata/MediaInfo.h"
#include "platform/text/Utf.h"

namespace {

void PrintField(const char* name, const std::wstring& value)
{
    if (!value.empty())
        std::printf("  %-10s %s\n", name, WideToUtf8(value).c_str());
}

void PrintDuration(std::int64_t duration)
{
    if (duration <= 0)
        return;
    const std::int64_t seconds = duration / 10000000;
    std::printf("  %-10s %02lld:%02lld:%02lld\n", "duration", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

void Print(const std::string& path)
{
    MediaInfo info;
    int notMedia = 0;
    const int result =
        MediaInfo::ReadFromFile(L"", Utf8ToWide(path), nullptr, &info, 0, 0, 0, 0, nullptr, 1, &notMedia, nullptr);
    std::printf("%s\n", path.c_str());
    if (!result) {
        std::printf("  %s\n", notMedia ? "busy: another program is writing it" : "not a media file read here");
        return;
    }
    PrintField("class", std::wstring(MediaInfo::ResolveClass(info)));
    PrintField("title", info.title);
    for (const std::wstring& artist : info.artists)
        PrintField("artist", artist);
    PrintField("album", info.album);
    PrintField("genre", info.genre);
    PrintField("track", info.originalTrackNumber);
    PrintField("date", info.date);
    PrintField("rating", info.userRating);
    PrintField("toc", info.toc);
    PrintField("publisher", info.publisher);
    PrintDuration(info.resource.duration);
    const ResourceInfo& art = info.artResource;
    if (!art.path.empty()) {
        std::printf("  %-10s %s (%s, %llu bytes, %ux%u%s)\n", "picture", WideToUtf8(art.path).c_str(),
                    WideToUtf8(art.mimeType).c_str(), static_cast<unsigned long long>(art.size), art.width, art.height,
                    art.pictureStream ? ", embedded" : "");
    }
    if (info.movieSet)
        std::printf("  movie set\n");
    for (const PlaylistEntry& entry : info.playlistEntries)
        std::printf("  %-10s %s -> %s\n", "entry", WideToUtf8(entry.title).c_str(), WideToUtf8(entry.path).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    MediaFileTypes::Init(GetInstallPath() + L"Suffixes.xml", GetCommonDataFolder() + L"Suffixes.xml");
    for (int i = 1; i < argc; ++i)
        Print(argv[i]);
    return 0;
}
